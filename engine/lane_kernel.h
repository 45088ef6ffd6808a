// The unison lane kernel: renders the oscillators of one voice several at a
// time with SIMD instructions, branch-free, giving the same bits as the
// scalar voice. The engine prepares a LaneBlock (the per-sample FM factor,
// sub sample and gain, the re-sync points) and the kernel does the rest:
// waveforms with their corrections, phase updates, panning and the sum into
// the output, lane by lane in lane order.
//
// Each instruction set has its own translation unit, compiled with the flags
// it needs; a kernel that is not built for this processor is null.
#pragma once

#include <cstdint>

namespace brisvane {

constexpr int32_t kLaneCount = 16;       // unison oscillators
constexpr int32_t kLaneMaxFrames = 32;   // frames per kernel call
constexpr float kMaxStepWithFm = 0.49f;  // keeps the two correction regions apart

struct LaneBlock {
    float* phase;        // kLaneCount phases, updated
    const float* step;   // kLaneCount increments before FM
    const float* gainL;  // kLaneCount pan gains
    const float* gainR;
    const float* fm;          // n FM factors
    const float* sub;         // n sub samples with their level (0 when off)
    const float* gain;        // n envelope x velocity x polyphony gains
    const int32_t* resyncAt;  // frames at which every phase restarts, ascending
    int32_t numResyncs;
    const float* resetPhase;  // kLaneCount restart phases
    const float* cosTable;    // the sine waveform's table: cosTableSize points plus a guard
    int32_t cosTableSize;
    float* left;
    float* right;
    int32_t n;      // 1..kLaneMaxFrames
    int32_t count;  // sounding lanes, 0..kLaneCount
    bool stereo;
    int32_t waveA;  // lower waveform (sine, triangle or saw); the upper one is waveA + 1
    bool blend;
    float gainA;
    float gainB;
    float pulseWidth;
};

using LaneKernel = void (*)(const LaneBlock&);

// Null where the instruction set is not part of this build.
LaneKernel sse2LaneKernel();
LaneKernel avx2LaneKernel();
LaneKernel neonLaneKernel();

}  // namespace brisvane
