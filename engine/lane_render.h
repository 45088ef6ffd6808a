// The lane kernel, written once over a set of vector operations V (see
// lane_ops_*.h) and compiled in each instruction set's own translation unit.
// Everything here has internal linkage, so no copy built with one set of
// flags can stand in for another.
//
// First the parts every lane shares: the FM factors and sub samples of the
// call, read from their tables many frames at a time. Pass one runs each
// vector of lanes through every frame of the call with its phases in
// registers: waveforms with their corrections computed for all lanes and
// selected by masks, no branch per sample, and the products stored per
// frame. Pass two pans and sums them per frame in lane order, as the scalar
// voice does, four frames at a time (eight with AVX2): each block of four
// lanes by that many frames is read as columns, one lane's frames per
// vector.
//
// A voice of one oscillator takes its own path: four frames in the vector
// lanes instead of four oscillators.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/float_bits.h"
#include "engine/fm_sine_table.h"
#include "engine/lane_kernel.h"

namespace brisvane {
namespace {

// Whether V is short of registers and multiplies by a lane of a register
// pair, accumulating without fusing (V::Pair, V::mulPair, V::addMulPair,
// V::addMulLane): 32-bit NEON. There constants share registers or are
// recomputed rather than spilled.
template <class V, class = void>
struct HasMulAdd : std::false_type {};
template <class V>
struct HasMulAdd<V, std::void_t<typename V::Pair>> : std::true_type {};

template <class V>
struct LaneMath {
    using F = typename V::F;
    using M = typename V::M;

    // Where a phase stands relative to a discontinuity at phase 0: `early`
    // within one increment after it, `late` within one increment before it,
    // and z the distance in increments, signed so that both corrections
    // take one formula: -t / dt after the edge, (t - 1) / dt before it. One
    // divide serves both regions.
    struct Edge {
        M early;
        M late;
        F z;
    };

    static Edge edge(F t, F dt, F oneMinusDt) {
        const M early = V::lt(t, dt);
        const F num = V::select(early, V::neg(t), V::sub(t, V::set1(1.0f)));
        return {early, V::gt(t, oneMinusDt), V::div(num, dt)};
    }

    // polyBLEP: 2x - x^2 - 1 after the edge is -(z^2 + 2z + 1) at z = -x.
    static F blep(const Edge& e) {
        const F f = V::add(V::add(V::mul(e.z, e.z), V::add(e.z, e.z)), V::set1(1.0f));
        return V::negatedEarly(e.early, e.late, f);
    }

    // polyBLAMP: -(x - 1)^3 / 3 after the edge is (z + 1)^3 / 3 at z = -x.
    static F blampCube(F z) {
        const F w = V::add(z, V::set1(1.0f));
        return V::div(V::mul(V::mul(w, w), w), V::set1(3.0f));
    }
    static F blamp(const Edge& e) { return V::keep(V::orMask(e.early, e.late), blampCube(e.z)); }

    // t + offset wrapped into 0..1.
    static F wrap(F s) { return V::select(V::ge(s, V::set1(1.0f)), V::sub(s, V::set1(1.0f)), s); }

    static F sine(F t, const LaneBlock& b) {
        alignas(32) float x[V::kWidth];
        alignas(32) float out[V::kWidth];
        V::store(x, V::mul(t, V::set1(static_cast<float>(b.cosTableSize))));
        for (int32_t l = 0; l < V::kWidth; ++l) {
            const auto idx = static_cast<int32_t>(x[l]);
            const float* p = b.cosTable + idx;
            out[l] = p[0] + (p[1] - p[0]) * (x[l] - static_cast<float>(idx));
        }
        return V::load(out);
    }

    // The triangle from its corrections at phase 0 and at 0.5.
    static F triangle(F t, F dt, F blampAtZero, F blampAtHalf) {
        const F four = V::set1(4.0f);
        const F ramp = V::select(V::lt(t, V::set1(0.5f)), V::sub(V::mul(four, t), V::set1(1.0f)),
                                 V::sub(V::set1(3.0f), V::mul(four, t)));
        const F fourDt = V::mul(four, dt);
        return V::sub(V::add(ramp, V::mul(fourDt, blampAtZero)), V::mul(fourDt, blampAtHalf));
    }
    static F triangle(F t, F dt, F oneMinusDt, const Edge& e) {
        return triangle(t, dt, blamp(e), blamp(edge(wrap(V::add(t, V::set1(0.5f))), dt, oneMinusDt)));
    }

    // The triangle for increments below a quarter and phases in 0..1: a
    // phase within one increment of 0 or 1 is then more than one increment
    // away from 0.5, so no lane is in both correction regions of a frame, and
    // one divide and one cube serve both, each region's z taken where it
    // acts. e gets that z, which is its own wherever its masks are set.
    static F triangleApart(F t, F dt, F oneMinusDt, Edge& e) {
        const F one = V::set1(1.0f);
        const F h = wrap(V::add(t, V::set1(0.5f)));
        const M halfEarly = V::lt(h, dt);
        const M halfLate = V::gt(h, oneMinusDt);
        const M atHalf = V::orMask(halfEarly, halfLate);
        const M early = V::lt(t, dt);
        const F num = V::select(early, V::neg(t), V::sub(t, one));
        const F halfNum = V::select(halfEarly, V::neg(h), V::sub(h, one));
        e = {early, V::gt(t, oneMinusDt), V::div(V::select(atHalf, halfNum, num), dt)};
        const F cube = blampCube(e.z);
        return triangle(t, dt, V::keep(V::orMask(e.early, e.late), cube), V::keep(atHalf, cube));
    }

    // 2 t is exactly t + t, which needs no register for the 2.
    static F twice(F t) {
        if constexpr (HasMulAdd<V>::value)
            return V::add(t, t);
        else
            return V::mul(V::set1(2.0f), t);
    }
    static F saw(F t, const Edge& e) { return V::sub(V::sub(twice(t), V::set1(1.0f)), blep(e)); }

    // pwOffset is 2 pw - 1, the pulse's mean.
    static F pulse(F t, F dt, F oneMinusDt, const Edge& e, F pw, F pwOffset) {
        const F square = V::select(V::lt(t, pw), V::set1(1.0f), V::set1(-1.0f));
        // The falling edge sits at t = pw; (t + 1) - pw puts it at phase 0.
        const Edge fall = edge(wrap(V::sub(V::add(t, V::set1(1.0f)), pw)), dt, oneMinusDt);
        return V::sub(V::sub(V::add(square, blep(e)), blep(fall)), pwOffset);
    }

    // Waveform `shape` (0 sine, 1 triangle, 2 saw, 3 pulse).
    template <int32_t Shape>
    static F wave(F t, F dt, F oneMinusDt, const Edge& e, F pw, F pwOffset, const LaneBlock& b) {
        if constexpr (Shape == 0) return sine(t, b);
        if constexpr (Shape == 1) return triangle(t, dt, oneMinusDt, e);
        if constexpr (Shape == 2) return saw(t, e);
        if constexpr (Shape == 3) return pulse(t, dt, oneMinusDt, e, pw, pwOffset);
    }

    // What every vector of a call reads, set up once per call, in values
    // that no store of the call can alias.
    struct Call {
        const LaneSegment* segments;
        int32_t numSegments;
        const float* fm;
        float* phase;
        const float* step;  // the increments of a call without segments
        const float* resetPhase;
        const int32_t* resyncAt;
        int32_t numResyncs;
        int32_t count;
        // The call's one segment, where it has no others (its base step and
        // ratios unused: step holds the increments).
        LaneSegment whole;
    };
    static Call call(const LaneBlock& b) {
        return {b.segments, b.numSegments,
                b.fm,       b.phase,
                b.step,     b.resetPhase,
                b.resyncAt, b.numResyncs,
                b.count,    {b.n, 0.0f, nullptr, b.gainL, b.gainR, b.gainA, b.gainB, b.pulseWidth, false}};
    }

    // A segment's increments of the lanes lane0..: cappedStep of the base
    // step times each ratio.
    static F segmentSteps(const LaneSegment& seg, int32_t lane0) {
        const F product = V::mul(V::set1(seg.baseStep), V::load(seg.ratio + lane0));
        return V::keep(V::ge(product, V::zero()), V::minCap(product, V::set1(kMaxStep)));
    }

    // The lanes lane0.. of every frame into the products; Full when every
    // lane of the vector sounds, Resync when the call restarts the phases,
    // Segmented for a call of several segments (never with Resync). The
    // phases stay in registers from one segment to the next.
    template <int32_t ShapeA, bool Blend, bool Full, bool Apart, bool Resync, bool Segmented>
    static void renderVector(const LaneBlock& b, const Call& c, int32_t lane0, LaneValues& out) {
        const M live =
            V::lt(V::add(V::laneIndex(), V::set1(static_cast<float>(lane0))), V::set1(static_cast<float>(c.count)));
        const F start = V::load(c.phase + lane0);
        F t = start;
        if constexpr (Segmented) {
            int32_t i = 0;
            for (int32_t s = 0; s < c.numSegments; ++s) {
                const LaneSegment& seg = c.segments[s];
                t = renderSegment<ShapeA, Blend, Full, Apart, false>(b, c, seg, segmentSteps(seg, lane0), live, lane0,
                                                                     i, t, out);
                i = seg.end;
            }
        } else {
            t = renderSegment<ShapeA, Blend, Full, Apart, Resync>(b, c, c.whole, V::load(c.step + lane0), live, lane0,
                                                                  0, t, out);
        }
        // Lanes past the sounding ones keep their phase, or take the restart.
        if constexpr (Full) {
            V::store(c.phase + lane0, t);
        } else {
            const F idle = Resync ? V::load(c.resetPhase + lane0) : start;
            V::store(c.phase + lane0, V::select(live, t, idle));
        }
    }

    // Frames from..seg.end of the lanes lane0.., with their increments
    // before FM, from the phases t; answers the phases after them.
    template <int32_t ShapeA, bool Blend, bool Full, bool Apart, bool Resync>
    [[gnu::always_inline]] static F renderSegment(const LaneBlock& b, const Call& c, const LaneSegment& seg, F step,
                                                  [[maybe_unused]] M live, int32_t lane0, int32_t from, F t,
                                                  LaneValues& out) {
        constexpr bool kEdge = ShapeA != 0 || Blend;  // every shape but the sine corrects at phase 0
        const F one = V::set1(1.0f);
        const F cap = V::set1(kMaxStepWithFm);
        const F gainA = V::set1(seg.gainA);
        const F gainB = V::set1(seg.gainB);
        const F pw = V::set1(seg.pulseWidth);
        const F pwOffset = V::set1(2.0f * seg.pulseWidth - 1.0f);
        // Both gains in one register pair where V multiplies by its lanes.
        [[maybe_unused]] const auto gains = [&] {
            if constexpr (HasMulAdd<V>::value)
                return V::pair(seg.gainA, seg.gainB);
            else
                return 0;
        }();
        float* values = out.v + lane0 * kLaneMaxFrames;  // at<V::kWidth>(lane0, 0), as lane0 starts a vector
        const float* const fm = c.fm;
        const int32_t n = seg.end;

        const auto frame = [&](int32_t i) __attribute__((always_inline)) {
            const F dt = V::minCap(V::mul(V::set1(fm[i]), step), cap);
            const F oneMinusDt = V::sub(one, dt);
            Edge e{};
            F a;
            if constexpr (Apart) {
                a = triangleApart(t, dt, oneMinusDt, e);
            } else {
                if constexpr (kEdge) e = edge(t, dt, oneMinusDt);
                a = wave<ShapeA>(t, dt, oneMinusDt, e, pw, pwOffset, b);
            }
            F v;
            if constexpr (HasMulAdd<V>::value) {
                v = V::template mulPair<0>(a, gains);
                if constexpr (Blend)
                    v = V::template addMulPair<1>(v, wave<ShapeA + 1>(t, dt, oneMinusDt, e, pw, pwOffset, b), gains);
            } else {
                v = V::mul(gainA, a);
                if constexpr (Blend)
                    v = V::add(v, V::mul(gainB, wave<ShapeA + 1>(t, dt, oneMinusDt, e, pw, pwOffset, b)));
            }
            if constexpr (!Full) v = V::keep(live, v);
            V::storeRow(values + V::kWidth * i, v);
            t = wrap(V::add(t, dt));
        };
        int32_t i = from;
        if constexpr (Resync) {
            for (int32_t r = 0; r <= c.numResyncs; ++r) {
                const int32_t end = r < c.numResyncs ? c.resyncAt[r] : n;
                for (; i < end; ++i) frame(i);
                if (r < c.numResyncs) t = V::load(c.resetPhase + lane0);
            }
        } else {
            // Four frames a turn where that takes fewer instructions: on
            // arm64 (32 vector registers) as written out here, with AVX2 as
            // the compiler unrolls it; each is the cheaper of the two there.
            // With SSE2 or 32-bit NEON an unrolled loop costs more than it
            // saves.
#if defined(__aarch64__)
            for (; i + 4 <= n; i += 4) {
                frame(i);
                frame(i + 1);
                frame(i + 2);
                frame(i + 3);
            }
#elif defined(__AVX2__)
#pragma GCC unroll 4
#endif
            for (; i < n; ++i) frame(i);
        }
        return t;
    }
};

// sum + v * lane L of gains.
template <class S, int32_t L>
typename S::F addPanned(typename S::F sum, typename S::F v, typename S::Gains gains) {
    if constexpr (HasMulAdd<S>::value)
        return S::template addMulLane<L>(sum, v, gains);
    else
        return S::add(sum, S::template mulLane<L>(v, gains));
}

// Frames f..f+S::kWidth-1 of the voice: the lane sums with the sub, times
// the gain, added into the output. With the sub off (Sub false) its samples
// would be +0, and a lane sum is never -0: it starts at +0, and a rounded
// sum is -0 only when both terms are. So the sum itself stands for sum + 0.
// B is the call's LaneBlock or a copy of the fields read here (Sums).
template <class S, bool Sub, class B>
[[gnu::always_inline]] inline void addToOutput(const B& b, int32_t f, typename S::F sumL, typename S::F sumR) {
    using F = typename S::F;
    constexpr int32_t kFrames = S::kWidth;
    const F gain = S::load(b.gain + f);
    F outL;
    F outR;
    if constexpr (Sub) {
        const F sub = S::load(b.sub + f);
        outL = S::mul(S::add(sumL, sub), gain);
        outR = S::mul(S::add(sumR, sub), gain);
    } else {
        outL = S::mul(sumL, gain);
        outR = S::mul(sumR, gain);
    }
    if (f + kFrames <= b.n) {
        S::store(b.left + f, S::add(S::load(b.left + f), outL));
        if (b.stereo) S::store(b.right + f, S::add(S::load(b.right + f), outR));
    } else {
        S::addFirst(b.left + f, outL, b.n - f);
        if (b.stereo) S::addFirst(b.right + f, outR, b.n - f);
    }
}

// What the sums read of a call, in values that the output stores cannot
// alias: the pointers and the count stay in registers from one group of
// frames to the next.
struct Sums {
    const float* gainL;
    const float* gainR;
    const float* gain;
    const float* sub;
    float* left;
    float* right;
    int32_t n;
    bool stereo;
};

// Frames f..f+S::kWidth-1: the panned lanes in lane order, the sub, the
// gain, into the output; the values in rows of Row lanes, in Blocks blocks
// of four lanes, or `blocks` where Blocks is 0.
template <class S, int32_t Row, bool Sub, int32_t Blocks, class B>
[[gnu::always_inline]] inline void sumFrames(const B& b, const LaneValues& values, int32_t blocks, int32_t f) {
    using F = typename S::F;
    F sumL = S::zero();
    F sumR = S::zero();
    const int32_t count = Blocks > 0 ? Blocks : blocks;
#if !defined(__AVX2__)  // see sumAllLanes
#pragma GCC unroll 4
#endif
    for (int32_t k = 0; k < count; ++k) {
        F c[4];
        S::template loadColumns<Row>(values.at<Row>(4 * k, f), c);
        const typename S::Gains gainL = S::loadGains(b.gainL + 4 * k);
        const typename S::Gains gainR = S::loadGains(b.gainR + 4 * k);
        sumL = addPanned<S, 3>(
            addPanned<S, 2>(addPanned<S, 1>(addPanned<S, 0>(sumL, c[0], gainL), c[1], gainL), c[2], gainL), c[3],
            gainL);
        sumR = addPanned<S, 3>(
            addPanned<S, 2>(addPanned<S, 1>(addPanned<S, 0>(sumR, c[0], gainR), c[1], gainR), c[2], gainR), c[3],
            gainR);
    }
    addToOutput<S, Sub>(b, f, sumL, sumR);
}

// Frames f to b.n, per frame: the panned lanes in lane order, the sub, the
// gain, into the output; S::kWidth frames at a time, the last four narrower
// where S is wider.
template <class S, int32_t Row, bool Sub, int32_t Blocks, class B>
[[gnu::always_inline]] inline void sumFramesFrom(const B& b, const LaneValues& values, int32_t blocks, int32_t f) {
    if constexpr (S::kWidth == 4) {
        for (; f < b.n; f += 4) sumFrames<S, Row, Sub, Blocks>(b, values, blocks, f);
    } else {
        for (; f + S::kWidth <= b.n + 3; f += S::kWidth) sumFrames<S, Row, Sub, Blocks>(b, values, blocks, f);
        if (f < b.n) sumFrames<typename S::Narrow, Row, Sub, Blocks>(b, values, blocks, f);
    }
}

// A call of several segments: each run of segments with the same pan gains
// over its own frames, its groups of frames starting at its first.
template <class S, int32_t Row, bool Sub, int32_t Blocks>
[[gnu::noinline]] void sumSegments(const LaneBlock& block, const LaneValues& values, int32_t blocks) {
    const LaneSegment* const segments = block.segments;
    const int32_t numSegments = block.numSegments;
    int32_t f = 0;
    for (int32_t s = 0; s < numSegments;) {
        const LaneSegment& seg = segments[s++];
        while (s < numSegments && segments[s].gainsHold) ++s;
        const int32_t end = segments[s - 1].end;
        const Sums b{seg.gainL, seg.gainR, block.gain, block.sub, block.left, block.right, end, block.stereo};
        sumFramesFrom<S, Row, Sub, Blocks>(b, values, blocks, f);
        f = end;
    }
}

// The sums of a call's frames.
template <class S, int32_t Row, bool Sub, int32_t Blocks>
void sumLanes(const LaneBlock& block, const LaneValues& values, int32_t blocks) {
    if (block.numSegments > 0) return sumSegments<S, Row, Sub, Blocks>(block, values, blocks);
#if defined(__arm__)
    const LaneBlock& b = block;  // 32-bit ARM has too few registers to keep them
#else
    const Sums b{block.gainL, block.gainR, block.gain, block.sub, block.left, block.right, block.n, block.stereo};
#endif
    sumFramesFrom<S, Row, Sub, Blocks>(b, values, blocks, 0);
}

// The sums of the lanes rendered.
template <class V, bool Sub>
void sumAllLanes(const LaneBlock& b, const LaneValues& values, int32_t lanes) {
    // Unrolled over the four blocks of sixteen lanes, the sums take fewer
    // instructions on every path, but with AVX2 they ran 5 to 7 % slower on
    // x86_64 (the steal storm, side by side): there the loop stays.
#if defined(__AVX2__)
    constexpr bool kUnrolled = false;
#else
    constexpr bool kUnrolled = true;
#endif
    if (kUnrolled && lanes == kLaneCount)
        sumLanes<typename V::Columns, V::kWidth, Sub, kLaneCount / 4>(b, values, kLaneCount / 4);
    else
        sumLanes<typename V::Columns, V::kWidth, Sub, 0>(b, values, lanes / 4);
}

// Linear interpolation in a table at the phases t, as tableLookup does it
// for one: x = t size, the point below x, and the step to the next point
// times the fraction.
template <class V>
[[gnu::always_inline]] inline typename V::F tableLookups(const float* table, typename V::F size, typename V::F t) {
    using F = typename V::F;
    const F x = V::mul(t, size);
    const typename V::I idx = V::truncate(x);
    F lo;
    F hi;
    V::gatherPairs(table, idx, lo, hi);
    return V::add(lo, V::mul(V::sub(hi, lo), V::sub(x, V::toFloat(idx))));
}

// One vector of FM factors, 1 + scale x the sine at the phases, and of the
// sub's samples, amp x its table at the phases.
template <class V>
[[gnu::always_inline]] inline typename V::F fmFactors(const float* table, typename V::F size, typename V::F scale,
                                                      const float* phase) {
    return V::add(V::set1(1.0f), V::mul(scale, tableLookups<V>(table, size, V::load(phase))));
}
template <class V>
[[gnu::always_inline]] inline typename V::F subSamples(const float* table, typename V::F size, typename V::F amp,
                                                       const float* phase) {
    return V::mul(amp, tableLookups<V>(table, size, V::load(phase)));
}

// The FM factors (1 + depth / 2 x the modulator's sine) and the sub's
// samples with their level, V::kWidth frames at a time from the phases the
// engine ticked; 1 where FM is off, and nothing where the sub is (the sums
// then leave it out). Frames past the call's read
// the tables at phase 0, and nothing of theirs reaches the output.
template <class V>
[[gnu::always_inline]] inline void sharedFrames(const LaneBlock& b) {
    using F = typename V::F;
    static_assert(V::kWidth <= kLanePadFrames && kLaneMaxFrames % V::kWidth == 0, "whole vectors");
    const int32_t frames = (b.n + V::kWidth - 1) & -V::kWidth;
    // Locals, which the stores cannot alias.
    float* const fm = b.fm;
    float* const sub = b.sub;
#if defined(__aarch64__)
    // Both in one loop where both are on, where 32 vector registers hold
    // both lookups (elsewhere it costs more than the loop it saves).
    if (b.fmPhase != nullptr && b.subPhase != nullptr) {
        const float* const fmPhase = b.fmPhase;
        const float* const subPhase = b.subPhase;
        const float* const fmTable = b.fmTable;
        const float* const subTable = b.cosTable;
        const F fmSize = V::set1(static_cast<float>(kFmTableSize));
        const F fmScale = V::set1(b.fmScale);
        const F subSize = V::set1(static_cast<float>(b.cosTableSize));
        const F subAmp = V::set1(b.subAmp);
        for (int32_t f = 0; f < frames; f += V::kWidth) {
            V::store(fm + f, fmFactors<V>(fmTable, fmSize, fmScale, fmPhase + f));
            V::store(sub + f, subSamples<V>(subTable, subSize, subAmp, subPhase + f));
        }
        return;
    }
#endif
    if (const float* phase = b.fmPhase; phase != nullptr) {
        const float* const table = b.fmTable;
        const F size = V::set1(static_cast<float>(kFmTableSize));
        const F scale = V::set1(b.fmScale);
        for (int32_t f = 0; f < frames; f += V::kWidth) V::store(fm + f, fmFactors<V>(table, size, scale, phase + f));
    } else {
#pragma GCC unroll 8
        for (int32_t f = 0; f < kLaneMaxFrames; f += V::kWidth) V::store(fm + f, V::set1(1.0f));
    }
    if (const float* phase = b.subPhase; phase != nullptr) {
        const float* const table = b.cosTable;
        const F size = V::set1(static_cast<float>(b.cosTableSize));
        const F amp = V::set1(b.subAmp);
        for (int32_t f = 0; f < frames; f += V::kWidth) V::store(sub + f, subSamples<V>(table, size, amp, phase + f));
    }
}

// One sounding oscillator: its phases step one frame after the other, and
// the waveforms of four frames at a time take the vector lanes instead of
// four oscillators. Each value sees the same operations as in
// renderVector, and the sum is the first lane's panned value, as there:
// the other lanes add zeros.
template <class S, int32_t ShapeA, bool Blend>
void renderOneLane(const LaneBlock& block) {
    using F = typename S::F;
    using Math = LaneMath<S>;
    using Bits = uint32_t __attribute__((vector_size(16)));
    // A copy that the output stores cannot alias, so that its fields stay in
    // registers.
    const LaneBlock b = block;
    const float step = b.step[0];
    const auto cappedStep = [step](float fm) {
        const float scaled = fm * step;
        return kMaxStepWithFm < scaled ? kMaxStepWithFm : scaled;
    };
    // An FM factor with the same bits in every frame gives one increment for
    // the whole call; with FM off every factor is 1.
    uint32_t fmChanges = 0;
    if (b.fmPhase != nullptr) {
        uint32_t firstFm;
        std::memcpy(&firstFm, b.fm, sizeof firstFm);
        Bits fmChanges4 = {};
        int32_t i = 0;
        for (; i + 4 <= b.n; i += 4) {
            Bits fm;
            std::memcpy(&fm, b.fm + i, sizeof fm);
            fmChanges4 |= fm ^ firstFm;
        }
        fmChanges = fmChanges4[0] | fmChanges4[1] | fmChanges4[2] | fmChanges4[3];
        for (; i < b.n; ++i) {
            uint32_t fm;
            std::memcpy(&fm, b.fm + i, sizeof fm);
            fmChanges |= fm ^ firstFm;
        }
    }
    const float steadyDt = cappedStep(b.fm[0]);
    // An oscillator with the same bits in both pan gains gives the same sum
    // for both channels: the right one takes the left one's.
    uint32_t panL;
    uint32_t panR;
    std::memcpy(&panL, b.gainL, sizeof panL);
    std::memcpy(&panR, b.gainR, sizeof panR);

    const auto render = [&](auto steadyTag, auto subTag, auto centredTag) __attribute__((always_inline)) {
        constexpr bool kSteady = decltype(steadyTag)::value;
        constexpr bool kSub = decltype(subTag)::value;
        constexpr bool kCentred = decltype(centredTag)::value;
        alignas(16) float phases[kLaneMaxFrames];
        alignas(16) float steps[kLaneMaxFrames];
        float t = b.phase[0];
        int32_t f = 0;
        for (int32_t r = 0; r <= b.numResyncs; ++r) {
            const int32_t end = r < b.numResyncs ? b.resyncAt[r] : b.n;
#pragma GCC unroll 4
            for (; f < end; ++f) {
                float dt = steadyDt;
                if constexpr (!kSteady) {
                    dt = cappedStep(b.fm[f]);
                    steps[f] = dt;
                }
                phases[f] = t;
                const float next = t + dt;
                t = next >= 1.0f ? next - 1.0f : next;
            }
            if (r < b.numResyncs) t = b.resetPhase[0];
        }
        // Frames up to the next multiple of four are computed but not written.
        for (; (f & 3) != 0; ++f) {
            phases[f] = 0.0f;
            steps[f] = 0.0f;
        }
        block.phase[0] = t;
        if (b.numResyncs > 0)
            for (int32_t k = 1; k < kLaneCount; ++k) block.phase[k] = b.resetPhase[k];

        const F one = S::set1(1.0f);
        const F gainA = S::set1(b.gainA);
        const F gainB = S::set1(b.gainB);
        const F pw = S::set1(b.pulseWidth);
        const F pwOffset = S::set1(2.0f * b.pulseWidth - 1.0f);
        const F gainL = S::set1(b.gainL[0]);
        const F gainR = S::set1(b.gainR[0]);
        const auto frames = [&](int32_t f4) __attribute__((always_inline)) {
            const F tf = S::load(phases + f4);
            const F dt = kSteady ? S::set1(steadyDt) : S::load(steps + f4);
            const F oneMinusDt = S::sub(one, dt);
            typename Math::Edge e{};
            if constexpr (ShapeA != 0 || Blend) e = Math::edge(tf, dt, oneMinusDt);
            F v = S::mul(gainA, Math::template wave<ShapeA>(tf, dt, oneMinusDt, e, pw, pwOffset, b));
            if constexpr (Blend)
                v = S::add(v, S::mul(gainB, Math::template wave<ShapeA + 1>(tf, dt, oneMinusDt, e, pw, pwOffset, b)));
            const F sumL = S::add(S::zero(), S::mul(v, gainL));
            addToOutput<S, kSub>(b, f4, sumL, kCentred ? sumL : S::add(S::zero(), S::mul(v, gainR)));
        };
        // Whole groups of four, then the rest of the call.
        int32_t f4 = 0;
        for (; f4 + 4 <= b.n; f4 += 4) frames(f4);
        if (f4 < b.n) frames(f4);
    };
    const auto choose = [](bool c, auto next) __attribute__((always_inline)) {
        if (c)
            next(std::true_type{});
        else
            next(std::false_type{});
    };
    choose(
        fmChanges == 0, [&](auto steady) __attribute__((always_inline)) {
            choose(
                b.subPhase != nullptr, [&](auto sub) __attribute__((always_inline)) {
                    choose(
                        panL == panR, [&](auto centred)
                                          __attribute__((always_inline)) { render(steady, sub, centred); });
                });
        });
}

// Increments up to this keep the triangle's corrections apart (see
// triangleApart): FM factors lie within 0.5..1.5 for a depth up to 1, so
// every increment stays below 0.16 x 1.5, a quarter with room to spare.
constexpr float kApartMaxStep = 0.16f;

// True when the triangle's two corrections cannot meet in any lane of the
// call: each increment 0..kApartMaxStep and each phase, and restart phase,
// in 0..1, as the additions and the wrap then keep it. A float's bits, read
// unsigned, order as the float from +0 up and put every negative value
// and NaN above those ranges.
inline bool cornersApart(const LaneBlock& b) {
    if (b.fmPhase != nullptr && !(b.fmScale <= 0.5f)) return false;
    uint32_t step = 0;
    uint32_t phase = 0;
    for (int32_t k = 0; k < kLaneCount; ++k) phase = std::max(phase, floatBits(b.phase[k]));
    if (b.numSegments > 0)
        step = floatBits(b.segmentStepBound);
    else
        for (int32_t k = 0; k < kLaneCount; ++k) step = std::max(step, floatBits(b.step[k]));
    if (b.numResyncs > 0)
        for (int32_t k = 0; k < kLaneCount; ++k) phase = std::max(phase, floatBits(b.resetPhase[k]));
    return step <= floatBits(kApartMaxStep) && phase < floatBits(1.0f);
}

// Every vector of sounding lanes into the values; the lanes rendered.
template <class V, int32_t ShapeA, bool Blend, bool Apart, bool Resync, bool Segmented = false>
int32_t renderVectors(const LaneBlock& b, LaneValues& values) {
    using Math = LaneMath<V>;
    const typename Math::Call c = Math::call(b);
    int32_t lanes = 0;
    for (; lanes + V::kWidth <= c.count; lanes += V::kWidth)
        Math::template renderVector<ShapeA, Blend, true, Apart, Resync, Segmented>(b, c, lanes, values);
    if (lanes < c.count) {
        Math::template renderVector<ShapeA, Blend, false, Apart, Resync, Segmented>(b, c, lanes, values);
        lanes += V::kWidth;
    }
    return lanes;
}

template <class V, int32_t ShapeA, bool Blend, bool Apart>
int32_t renderVectors(const LaneBlock& b, LaneValues& values) {
    return b.numResyncs > 0 ? renderVectors<V, ShapeA, Blend, Apart, true>(b, values)
                            : renderVectors<V, ShapeA, Blend, Apart, false>(b, values);
}

// A call of several segments, in a function of its own, so that the loops
// of a call of one keep their registers.
template <class V, int32_t ShapeA, bool Blend>
[[gnu::noinline]] void renderLaneSegments(const LaneBlock& b) {
    LaneValues& values = *b.values;
    const int32_t lanes = ShapeA == 1 && cornersApart(b)
                              ? renderVectors<V, ShapeA, Blend, ShapeA == 1, false, true>(b, values)
                              : renderVectors<V, ShapeA, Blend, false, false, true>(b, values);
    if (b.subPhase != nullptr)
        sumAllLanes<V, true>(b, values, lanes);
    else
        sumAllLanes<V, false>(b, values, lanes);
}

// Each pair out of line, whatever its size: its loops keep their registers.
template <class V, int32_t ShapeA, bool Blend>
[[gnu::noinline]] void renderLanes(const LaneBlock& b) {
    if (b.numSegments > 0) return renderLaneSegments<V, ShapeA, Blend>(b);
    LaneValues& values = *b.values;
    const int32_t lanes = ShapeA == 1 && cornersApart(b) ? renderVectors<V, ShapeA, Blend, ShapeA == 1>(b, values)
                                                         : renderVectors<V, ShapeA, Blend, false>(b, values);
    if (b.numResyncs > 0)
        for (int32_t k = lanes; k < kLaneCount; ++k) b.phase[k] = b.resetPhase[k];
    if (b.subPhase != nullptr)
        sumAllLanes<V, true>(b, values, lanes);
    else
        sumAllLanes<V, false>(b, values, lanes);
}

// The waveform pair, and the path for one oscillator, are chosen once per
// call.
template <class V, template <class, int32_t, bool> class Render>
void renderPair(const LaneBlock& b) {
    switch (b.waveA * 2 + (b.blend ? 1 : 0)) {
        case 0:
            return Render<V, 0, false>::run(b);
        case 1:
            return Render<V, 0, true>::run(b);
        case 2:
            return Render<V, 1, false>::run(b);
        case 3:
            return Render<V, 1, true>::run(b);
        case 4:
            return Render<V, 2, false>::run(b);
        default:
            return Render<V, 2, true>::run(b);
    }
}

template <class V, int32_t ShapeA, bool Blend>
struct AllLanes {
    static void run(const LaneBlock& b) { renderLanes<V, ShapeA, Blend>(b); }
};
template <class V, int32_t ShapeA, bool Blend>
struct OneLane {
    static void run(const LaneBlock& b) { renderOneLane<typename V::Sum, ShapeA, Blend>(b); }
};

// The shared parts with the operations of Shared, the oscillators with
// those of V.
template <class V, class Shared = V>
void renderLaneBlock(const LaneBlock& b) {
    sharedFrames<Shared>(b);
    if (b.count == 1) return renderPair<V, OneLane>(b);
    renderPair<V, AllLanes>(b);
}

}  // namespace
}  // namespace brisvane
