// The unison ratios and pan gains several oscillators at a time, written
// once over a lane policy L and compiled in each translation unit that
// takes them: the baseline's (four lanes where it has vector registers, one
// where it has not) and, on x86_64, the AVX2 one (eight). L gives F, a
// float or a vector of L::kWidth floats, with L::exp2, L::exp2One (of one
// float), L::panSinCos and L::lane; lane by lane they give the bits of
// exp2Float and of the library's sine and cosine, so every width gives the
// same tables. Everything here has internal linkage, so no copy built with
// one set of flags can stand in for another.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/float_exp.h"
#include "engine/unison.h"

namespace brisvane {
namespace {

// 2 k for oscillator k, exact as a float.
constexpr UnisonLanes kTwiceLane = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
// No layout offsets, or the detune positions of a single oscillator.
constexpr UnisonLanes kZeros{};

// Detune positions -1..+1 of the oscillators below `lanes` in an even
// spread over count >= 2 sounding ones, Step at a time.
template <int32_t Step>
void evenPositions(int32_t count, int32_t lanes, UnisonLanes& position) {
    const auto last = static_cast<float>(count - 1);
    for (int32_t k = 0; k < lanes; k += Step) {
#pragma GCC unroll 8
        for (int32_t j = k; j < k + Step; ++j) {
            const auto l = static_cast<size_t>(j);
            position[l] = kTwiceLane[l] / last - 1.0f;
        }
    }
}

// The same positions of all 16 oscillators, by count up to kMaxUnison (the
// compiler's float division rounds as the processor's does).
constexpr std::array<UnisonLanes, kMaxUnison + 1> evenPositionTable() {
    std::array<UnisonLanes, kMaxUnison + 1> table{};
    for (size_t count = 2; count < table.size(); ++count)
        for (size_t l = 0; l < kTwiceLane.size(); ++l)
            table[count][l] = kTwiceLane[l] / static_cast<float>(count - 1) - 1.0f;
    return table;
}
constexpr std::array<UnisonLanes, kMaxUnison + 1> kEvenPositions = evenPositionTable();

// L::kWidth floats of a table from lane l on.
template <class L>
typename L::F lanesAt(const UnisonLanes& table, size_t l) {
    typename L::F v;
    std::memcpy(&v, &table[l], sizeof v);
    return v;
}

// Each oscillator's exponent and its exp2, L::kWidth oscillators at a time;
// only the sounding oscillators' ratios are written.
template <class L>
void ratiosWith(const UnisonTuning& tuning, const UnisonLanes& spreadRandom, const UnisonLanes& driftValue,
                UnisonLanes& ratio) {
    using F = typename L::F;
    constexpr int32_t kWidth = L::kWidth;
    const int32_t count = std::clamp(tuning.count, 1, kMaxUnison);
    const int32_t lanes = (count + kWidth - 1) / kWidth * kWidth;
    UnisonLanes offsets;
    if (tuning.layout != kLayoutUnison)
        for (int32_t i = 0; i < lanes; ++i)
            offsets[static_cast<size_t>(i)] = static_cast<float>(unisonSemitones(i, tuning.layout, tuning.octaves));
    const UnisonLanes& semitones = tuning.layout != kLayoutUnison ? offsets : kZeros;
    UnisonLanes even;
    const bool spreadEvenly = tuning.spreadMode != kSpreadRandom && tuning.count >= 2;
    const bool tabled = tuning.count <= kMaxUnison;
    if (spreadEvenly && !tabled) evenPositions<kWidth>(tuning.count, lanes, even);
    const UnisonLanes& evenly = tabled ? kEvenPositions[static_cast<size_t>(std::max(tuning.count, 0))] : even;
    const UnisonLanes& position = tuning.spreadMode == kSpreadRandom ? spreadRandom : spreadEvenly ? evenly : kZeros;
    const float spreadCents = 40.0f * tuning.spread;
    const float driftCents = 20.0f * tuning.drift;
    const auto exponentsAt = [&](size_t l) {
        const F cents = spreadCents * lanesAt<L>(position, l) + driftCents * lanesAt<L>(driftValue, l);
        return (lanesAt<L>(semitones, l) + 0.01f * cents) * 0.083333336f;
    };
    // A single oscillator takes one exp2 (the bits of a lane).
    if (kWidth > 1 && count == 1) {
        ratio[0] = L::exp2One(L::lane(exponentsAt(0), 0));
        return;
    }
    int32_t k = 0;
#pragma GCC unroll 4
    for (; k + kWidth <= count; k += kWidth) {
        const auto l = static_cast<size_t>(k);
        const F powers = L::exp2(exponentsAt(l));
        std::memcpy(&ratio[l], &powers, sizeof powers);
    }
    if (k < count) {
        const auto l = static_cast<size_t>(k);
        const F powers = L::exp2(exponentsAt(l));
        for (int32_t j = 0; j < count - k; ++j) ratio[l + static_cast<size_t>(j)] = L::lane(powers, j);
    }
}

// Lane k is the left (even k) or the right oscillator of pair k / 2 + 1
// from the middle: p of the left one is negated before the width (with one
// oscillator p is a zero of that sign).
constexpr UnisonLanes kSignedPair = {-1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7, -8, 8};

// The pan law's gains of all 16 oscillators, L::kWidth at a time: the sine
// and cosine of angles that lie in 0..pi/2 (NaN for a width that is not a
// number).
template <class L>
void panGainsWith(int32_t count, float width, UnisonLanes& gainL, UnisonLanes& gainR) {
    using F = typename L::F;
    constexpr float kPi = 3.14159265358979f;
    const float g = 0.5f / std::sqrt(static_cast<float>(count));
    const auto half = static_cast<float>((count + 1) / 2);
    const F one = F{} + 1.0f;
    const F minusOne = -one;
    const F zero{};
    for (size_t k = 0; k < kSignedPair.size(); k += L::kWidth) {
        const F pair = lanesAt<L>(kSignedPair, k);
        const F position = (count < 2 ? 0.0f * pair : pair / half) * width;
        const F clipped = one < position ? one : position;  // std::min(position, 1)
        const F angle = position < minusOne ? zero : (clipped + 1.0f) * 0.25f * kPi;
        F s;
        F c;
        L::panSinCos(angle, s, c);
        const F left = g * (std::sqrt(2.0f) * c);
        const F right = g * (std::sqrt(2.0f) * s);
        std::memcpy(&gainL[k], &left, sizeof left);
        std::memcpy(&gainR[k], &right, sizeof right);
    }
}

}  // namespace
}  // namespace brisvane
