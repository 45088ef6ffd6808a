// Render cost of the instrument for three workloads: the worst case (eight
// held notes of 16 unison oscillators each with both crossfade shapes, FM,
// sub and LFOs, plus eight voices fading in the tail pool), the default
// patch with four notes, and idle. Each iteration is one 256-frame block
// through the block wrapper, as a host calls it.
#include <benchmark/benchmark.h>

#include "bench/bench_rig.h"

using namespace brisvane;

namespace {

constexpr int32_t kBlock = 256;
using Rig = benchrig::Rig<kBlock>;

void report(benchmark::State& state) {
    benchrig::report(state, kBlock);
}

void WorstCase(benchmark::State& state) {
    Rig rig;
    benchrig::holdWorstCase(rig);
    for (auto _ : state) {
        rig.block();
        benchmark::DoNotOptimize(rig.left.data());
    }
    if (benchrig::activeVoices(*rig.synth) != kNumVoices) state.SkipWithError("not every voice sounded");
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
