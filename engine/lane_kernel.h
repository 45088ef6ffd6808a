// The unison lane kernel: renders the oscillators of one voice several at a
// time with SIMD instructions, branch-free, giving the same bits as the
// scalar voice. The engine prepares a LaneBlock (the per-sample phases of
// the FM modulator and the sub, the gain, the re-sync points) and the kernel
// does the rest: the FM factors and sub samples from their tables, waveforms
// with their corrections, phase updates, panning and the sum into the
// output, lane by lane in lane order.
//
// Each instruction set has its own translation unit, compiled with the flags
// it needs; a kernel that is not built for this processor is null.
#pragma once

#include <cstdint>

namespace brisvane {

constexpr int32_t kLaneCount = 16;       // unison oscillators
constexpr int32_t kLaneMaxFrames = 32;   // frames per kernel call
constexpr int32_t kLanePadFrames = 8;    // zero phases after the last frame, for whole vectors
constexpr float kMaxStep = 0.45f;        // an oscillator increment before FM, at most
constexpr float kMaxStepWithFm = 0.49f;  // keeps the two correction regions apart

// The oscillator values of one call: [vector][frame][lane in the vector],
// for vectors of Row lanes; one aligned store per vector and frame. Kept
// from call to call, so that frames past a call's last one, which the sums
// read in whole vectors but never write out, hold values an earlier call
// rendered (or the zeros it starts with), never stale stack contents.
struct alignas(32) LaneValues {
    float v[kLaneCount * kLaneMaxFrames];
    // The sums of a segment that starts inside a group of frames read up to
    // three frames past the call's last one; for the last vector of lanes
    // they are here.
    float tail[3 * 8];

    // Frame f of the vector holding lane0.
    template <int32_t Row>
    float* at(int32_t lane0, int32_t f) {
        return v + lane0 / Row * (kLaneMaxFrames * Row) + f * Row + lane0 % Row;
    }
    template <int32_t Row>
    const float* at(int32_t lane0, int32_t f) const {
        return v + lane0 / Row * (kLaneMaxFrames * Row) + f * Row + lane0 % Row;
    }
};

// A stretch of a call with its own increments, pan gains, waveform levels
// and pulse width: the chunks of a voice whose inputs change from chunk to
// chunk (under modulation) share one call, each chunk a segment of it. The
// kernel derives the increments before FM from the base step and the
// ratios, as cappedStep does: base step times ratio, at most kMaxStep, and
// +0 where that product is negative or NaN.
struct LaneSegment {
    int32_t end;         // the frame after the segment's last
    float baseStep;      // the voice's increment at unison ratio 1
    const float* ratio;  // kLaneCount unison ratios
    const float* gainL;  // kLaneCount pan gains
    const float* gainR;
    float gainA;
    float gainB;
    float pulseWidth;
    bool gainsHold;  // the pan gains are those of the segment before
};

constexpr int32_t kLaneMaxSegments = kLaneMaxFrames;  // one frame each, at most

struct LaneBlock {
    float* phase;        // kLaneCount phases, updated
    const float* step;   // kLaneCount increments before FM
    const float* gainL;  // kLaneCount pan gains
    const float* gainR;
    // The modulator's table phases, or null with FM off; n of them, then
    // zeros up to the next multiple of kLanePadFrames, the last frame a
    // vector of the kernel reads.
    const float* fmPhase;
    const float* fmTable;  // kFmTableSize points plus the closing one
    float fmScale;         // half the FM depth
    // The sub's table phases (in cosTable), or null with the sub off; padded
    // as fmPhase.
    const float* subPhase;
    float subAmp;
    float* fm;                // kLaneMaxFrames FM factors, filled by the kernel (1 with FM off)
    float* sub;               // kLaneMaxFrames sub samples with their level, filled by the kernel with the sub on
    LaneValues* values;       // the kernel's own, for voices of more than one oscillator
    const float* gain;        // n envelope x velocity x polyphony gains, then zeros to a multiple of 4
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
    // 0: the call is one segment, with step, gainL, gainR, gainA, gainB and
    // pulseWidth above over all n frames. Else numSegments segments back to
    // back over the n frames, which then replace those fields; only for
    // more than one sounding lane and without re-sync.
    int32_t numSegments;
    const LaneSegment* segments;
    // With segments: at least every segment's every increment, or a value
    // whose bits lie above those of infinity where that is not known.
    float segmentStepBound;
};

using LaneKernel = void (*)(const LaneBlock&);

// Null where the instruction set is not part of this build.
LaneKernel sse2LaneKernel();
LaneKernel avx2LaneKernel();
LaneKernel neonLaneKernel();

}  // namespace brisvane
