// What the render benchmarks share: an instance with its output buffers, run
// block by block the way a host calls it, and the worst-case patch.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "engine/brisvane.h"
#include "engine/param_index.h"

namespace benchrig {

using namespace brisvane;

constexpr double kRate = 48000.0;

template <int32_t kBlock>
struct Rig {
    std::unique_ptr<Brisvane> synth = std::make_unique<Brisvane>();
    std::array<float, kBlock> left{}, right{};
    float* outputs[2] = {left.data(), right.data()};

    Rig() {
        synth->setSampleRate(kRate);
        synth->setBlockSize(kBlock);
        synth->resume();
    }
    void block() { synth->processBlock(nullptr, outputs, kBlock); }
    void noteOn(uint8_t note, uint8_t velocity) { synth->handleMidiEvent(zel::TimedEvent{0, 0x90, note, velocity, 3}); }
    // Queued for the next block, at `frame` inside it.
    void queue(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
        synth->inEvents[static_cast<size_t>(synth->inEventCount++)] = zel::TimedEvent{frame, status, data1, data2, 3};
    }
};

// Nanoseconds of CPU per frame and the realtime factor at 48 kHz.
inline void report(benchmark::State& state, int32_t blockFrames) {
    const double frames = static_cast<double>(state.iterations()) * blockFrames;
    state.counters["sec_per_sample"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio at 48 kHz per second of CPU.
    state.counters["realtime_x"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

// Sixteen unison oscillators with both crossfade shapes (saw and pulse) per
// sample, FM, sub and the four LFOs on pitch, wave, pulse width and spread;
// eight notes at a time.
inline void worstCasePatch(Brisvane& synth) {
    synth.setParameterPlain(kVoices, 16.0f);
    synth.setParameterPlain(kNotes, 8.0f);
    synth.setParameterPlain(kWave, 80.0f);  // between saw and pulse: both shapes per sample
    synth.setParameterPlain(kFmDepth, 40.0f);
    synth.setParameterPlain(kSubLevel, 50.0f);
    synth.setParameterPlain(kSustain, 100.0f);
    for (int32_t i = 0; i < kNumLfos; ++i) {
        synth.setParameterPlain(lfoParam(i, kLfoDest), static_cast<float>(kModPitch + i));
        synth.setParameterPlain(lfoParam(i, kLfoDepth), 20.0f);
    }
}

// The worst-case patch with eight held notes past their attack and the tail
// pool full of fading copies; a release this slow keeps them fading for the
// whole run at the cost of a 4 ms fade.
template <int32_t kBlock>
void holdWorstCase(Rig<kBlock>& rig) {
    Brisvane& synth = *rig.synth;
    worstCasePatch(synth);
    rig.block();
    for (uint8_t k = 0; k < kNumMainVoices; ++k) rig.noteOn(static_cast<uint8_t>(48 + 5 * k), 100);
    for (int32_t i = 0; i < 8; ++i) rig.block();  // past the attack
    for (int32_t k = 0; k < kNumMainVoices; ++k) {
        Voice& tail = synth.voices[static_cast<size_t>(kNumMainVoices + k)];
        tail = synth.voices[static_cast<size_t>(k)];
        envFastRelease(tail.env);
        tail.env.releaseStep = 1e-12;
    }
}

inline int32_t activeVoices(const Brisvane& synth) {
    int32_t active = 0;
    for (const Voice& voice : synth.voices) active += envActive(voice.env) ? 1 : 0;
    return active;
}

}  // namespace benchrig
