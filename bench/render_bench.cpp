// Render cost of the instrument for three workloads: the worst case (eight
// held notes of 16 unison oscillators each with both crossfade shapes, FM,
// sub and LFOs, plus eight voices fading in the tail pool), the default
// patch with four notes, and idle. Each iteration is one 256-frame block
// through the block wrapper, as a host calls it.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>

#include "engine/brisvane.h"
#include "engine/param_index.h"

using namespace brisvane;

namespace {

constexpr double kRate = 48000.0;
constexpr int32_t kBlock = 256;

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
};

void report(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * kBlock;
    state.counters["sec_per_sample"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio at 48 kHz per second of CPU.
    state.counters["realtime_x"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

void WorstCase(benchmark::State& state) {
    Rig rig;
    Brisvane& synth = *rig.synth;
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
    rig.block();
    for (uint8_t k = 0; k < kNumMainVoices; ++k) rig.noteOn(static_cast<uint8_t>(48 + 5 * k), 100);
    for (int32_t i = 0; i < 8; ++i) rig.block();  // past the attack
    // The tail pool full of fading copies; a release this slow keeps them
    // fading for the whole run at the cost of a 4 ms fade.
    for (int32_t k = 0; k < kNumMainVoices; ++k) {
        Voice& tail = synth.voices[static_cast<size_t>(kNumMainVoices + k)];
        tail = synth.voices[static_cast<size_t>(k)];
        envFastRelease(tail.env);
        tail.env.releaseStep = 1e-12;
    }
    for (auto _ : state) {
        rig.block();
        benchmark::DoNotOptimize(rig.left.data());
    }
    int32_t active = 0;
    for (const Voice& voice : synth.voices) active += envActive(voice.env) ? 1 : 0;
    if (active != kNumVoices) state.SkipWithError("not every voice sounded");
    report(state);
}

void DefaultPatchFourNotes(benchmark::State& state) {
    Rig rig;
    rig.block();
    for (uint8_t note : {60, 64, 67, 71}) rig.noteOn(note, 100);
    for (auto _ : state) {
        rig.block();
        benchmark::DoNotOptimize(rig.left.data());
    }
    report(state);
}

void Idle(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.block();
        benchmark::DoNotOptimize(rig.left.data());
    }
    report(state);
}

}  // namespace

BENCHMARK(WorstCase);
BENCHMARK(DefaultPatchFourNotes);
BENCHMARK(Idle);

BENCHMARK_MAIN();
