// The output stage's law for a chunk whose gains stay put: drive into the
// saturator, make-up gain, then the chunk's gain. One sample at a time, or a
// lane type's width at a time with the same operations in the same order as
// saturate, lane by lane, so the same bits; the limits are chosen by mask
// instead of by branch. The lane types are those of the lane kernel.
#pragma once

#include <cstdint>

#include "engine/output_stage.h"

namespace brisvane {

// Local to each file that includes this: the NEON file's copies hold NEON
// instructions and must never stand in for the others'.
namespace {

// On one channel or, with Stereo, on both in the same pass.
template <bool Stereo>
void shapeSteadySamples(float* left, float* right, int32_t n, float gain, float pre, float post) {
    for (int32_t i = 0; i < n; ++i) {
        left[i] = gain * (post * saturate(pre * left[i]));
        if constexpr (Stereo) right[i] = gain * (post * saturate(pre * right[i]));
    }
}

template <class Lanes>
[[gnu::always_inline]] inline typename Lanes::F saturateLanes(typename Lanes::F x) {
    using L = Lanes;
    const auto c = [](float v) { return L::set1(v); };
    const typename L::F y = L::mul(x, x);
    const typename L::F num =
        L::mul(x, L::add(c(135135.0f), L::mul(y, L::add(c(17325.0f), L::mul(y, L::add(c(378.0f), y))))));
    const typename L::F den =
        L::add(c(135135.0f), L::mul(y, L::add(c(62370.0f), L::mul(y, L::add(c(3150.0f), L::mul(c(28.0f), y))))));
    return L::select(L::gt(x, c(4.97f)), c(1.0f), L::select(L::lt(x, c(-4.97f)), c(-1.0f), L::div(num, den)));
}

template <class Lanes, bool Stereo>
void shapeSteadyLanes(float* left, float* right, int32_t n, float gain, float pre, float post) {
    using L = Lanes;
    constexpr int32_t w = L::kWidth;
    const typename L::F gainLanes = L::set1(gain);
    const typename L::F preLanes = L::set1(pre);
    const typename L::F postLanes = L::set1(post);
    const auto shape = [&](float* samples) {
        L::store(samples, L::mul(gainLanes, L::mul(postLanes, saturateLanes<L>(L::mul(preLanes, L::load(samples))))));
    };
    int32_t i = 0;
    // Two vectors a turn where there are: half the loop's own instructions.
    for (; i + 2 * w <= n; i += 2 * w) {
        shape(left + i);
        shape(left + i + w);
        if constexpr (Stereo) {
            shape(right + i);
            shape(right + i + w);
        }
    }
    for (; i + w <= n; i += w) {
        shape(left + i);
        if constexpr (Stereo) shape(right + i);
    }
    shapeSteadySamples<Stereo>(left + i, right + i, n - i, gain, pre, post);
}

}  // namespace

#if defined(__arm__)
// The lanes in NEON, for processors that have it (its own translation unit,
// the only one of the stage built with NEON). NEON flushes denormals whatever
// the control register says, so a caller takes it only while flush-to-zero
// is on, where the scalar unit flushes the same values.
void shapeSteadyNeon(bool stereo, float* left, float* right, int32_t n, float gain, float pre, float post);
#endif

}  // namespace brisvane
