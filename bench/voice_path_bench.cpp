// The unison voice on the scalar path and on this processor's fastest lane
// kernel, side by side in one run, for the heavy workloads: the held worst
// case, the steal storm (eight held notes while new notes keep the eight
// tail voices busy), the storm modulated (curved envelopes, LFOs on spread,
// wave, pitch and pulse width, the wheel on width moving every 8 frames),
// the storm above C7, one held 16-unison note and one plain saw note.
// Blocks of 128 frames at 48 kHz through the block wrapper. The argument
// names the path: 0 scalar, 1 the fastest lane kernel.
#include <benchmark/benchmark.h>

#include "bench/bench_rig.h"

using namespace brisvane;

namespace {

constexpr int32_t kBlock = 128;
using Rig = benchrig::Rig<kBlock>;

// The rig on the path named by the benchmark's argument.
bool choosePath(benchmark::State& state, Rig& rig) {
    const VoicePath path = state.range(0) == 0 ? VoicePath::Scalar : defaultVoicePath();
    state.SetLabel(voicePathName(path));
    state.counters["instance_bytes"] = static_cast<double>(sizeof(Brisvane));
    if (rig.synth->setVoicePath(path) && (state.range(0) == 0) == (path == VoicePath::Scalar)) return true;
    state.SkipWithError("no lane kernel on this processor");
    return false;
}

void run(benchmark::State& state, Rig& rig, void (*perBlock)(Rig&, int64_t)) {
    int64_t block = 0;
    for (auto _ : state) {
        if (perBlock != nullptr) perBlock(rig, block++);
        rig.block();
        benchmark::DoNotOptimize(rig.left.data());
    }
    benchrig::report(state, kBlock);
}

void HeldWorstCase(benchmark::State& state) {
    Rig rig;
    if (!choosePath(state, rig)) return;
    benchrig::holdWorstCase(rig);
    run(state, rig, nullptr);
    if (benchrig::activeVoices(*rig.synth) != kNumVoices) state.SkipWithError("not every voice sounded");
}

// Eight notes held from `lowest` up; every 16 frames a new note steals the
// oldest, whose 4 ms fade keeps a tail voice busy.
void startStorm(Rig& rig, uint8_t lowest) {
    benchrig::worstCasePatch(*rig.synth);
    rig.block();
    for (uint8_t k = 0; k < kNumMainVoices; ++k) rig.noteOn(static_cast<uint8_t>(lowest + 3 * k), 100);
    for (int32_t i = 0; i < 8; ++i) rig.block();
}
template <uint8_t kLowest>
void stormBlock(Rig& rig, int64_t block) {
    for (int32_t f = 0; f < kBlock; f += 16) {
        const auto step = static_cast<uint8_t>((block * 8 + f / 16) % 24);
        rig.queue(f, 0x90, static_cast<uint8_t>(kLowest + step), 100);
    }
}

void StealStorm(benchmark::State& state) {
    Rig rig;
    if (!choosePath(state, rig)) return;
    startStorm(rig, 48);
    run(state, rig, stormBlock<48>);
}

void StealStormModulated(benchmark::State& state) {
    Rig rig;
    if (!choosePath(state, rig)) return;
    Brisvane& synth = *rig.synth;
    synth.setParameterPlain(kAttackCurve, 60.0f);
    synth.setParameterPlain(kDecayCurve, -40.0f);
    synth.setParameterPlain(kReleaseCurve, 50.0f);
    synth.setParameterPlain(kSustain, 70.0f);
    synth.setParameterPlain(kWheelDest, static_cast<float>(kModWidth));
    synth.setParameterPlain(kWheelAmount, 100.0f);
    const float dests[kNumLfos] = {kModSpread, kModWave, kModPitch, kModPwm};
    startStorm(rig, 48);
    for (int32_t i = 0; i < kNumLfos; ++i) {
        synth.setParameterPlain(lfoParam(i, kLfoDest), dests[i]);
        synth.setParameterPlain(lfoParam(i, kLfoDepth), 30.0f);
    }
    run(state, rig, [](Rig& r, int64_t block) {
        stormBlock<48>(r, block);
        for (int32_t f = 4; f < kBlock; f += 8) r.queue(f, 0xB0, 1, static_cast<uint8_t>((block * 16 + f / 8) % 128));
    });
}

void StealStormHighNotes(benchmark::State& state) {
    Rig rig;
    if (!choosePath(state, rig)) return;
    startStorm(rig, 97);
    run(state, rig, stormBlock<97>);
}

void OneNoteUnison16(benchmark::State& state) {
    Rig rig;
    if (!choosePath(state, rig)) return;
    benchrig::worstCasePatch(*rig.synth);
    rig.block();
    rig.noteOn(60, 100);
    run(state, rig, nullptr);
}

void OneNoteSaw(benchmark::State& state) {
    Rig rig;
    if (!choosePath(state, rig)) return;
    rig.synth->setParameterPlain(kVoices, 1.0f);
    rig.synth->setNormalized(kWave, 2.0f / 3.0f);  // the pure saw
    rig.block();
    rig.noteOn(60, 100);
    run(state, rig, nullptr);
}

}  // namespace

BENCHMARK(HeldWorstCase)->Arg(0)->Arg(1);
BENCHMARK(StealStorm)->Arg(0)->Arg(1);
BENCHMARK(StealStormModulated)->Arg(0)->Arg(1);
BENCHMARK(StealStormHighNotes)->Arg(0)->Arg(1);
BENCHMARK(OneNoteUnison16)->Arg(0)->Arg(1);
BENCHMARK(OneNoteSaw)->Arg(0)->Arg(1);
