// Unison tuning and pan tables, recomputed by the control update when their
// inputs change.
#include "engine/unison.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/float_exp.h"
#include "engine/float_sin_cos.h"

namespace brisvane {

int32_t unisonSemitones(int32_t i, UnisonLayout layout, int32_t octaves) {
    if (layout == kLayoutFifths) return fifthsTable[static_cast<size_t>(i % (2 * octaves))] - 12 * (octaves / 2);
    if (layout == kLayoutOctaves) return ((i % octaves) - octaves / 2) * 12;
    return 0;
}

namespace {

// Oscillators per step of the loops below: four where the baseline has
// vector registers, which the compiler then fills with one vector step each.
#if defined(__aarch64__) || defined(__SSE2__)
constexpr int32_t kLaneStep = 4;
#else
constexpr int32_t kLaneStep = 1;
#endif

// 2 k for oscillator k, exact as a float.
constexpr UnisonLanes kTwiceLane = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
// No layout offsets, or the detune positions of a single oscillator.
constexpr UnisonLanes kZeros{};

// Detune positions -1..+1 of the oscillators below `lanes` in an even
// spread over count >= 2 sounding ones.
void evenPositions(int32_t count, int32_t lanes, UnisonLanes& position) {
    const auto last = static_cast<float>(count - 1);
    for (int32_t k = 0; k < lanes; k += kLaneStep) {
#pragma GCC unroll 4
        for (int32_t j = k; j < k + kLaneStep; ++j) {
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

}  // namespace

// Each oscillator's exponent and its exp2, four oscillators at a time where
// there are vector registers; only the sounding oscillators' ratios are
// written.
void unisonRatios(const UnisonTuning& tuning, const UnisonLanes& spreadRandom, const UnisonLanes& driftValue,
                  UnisonLanes& ratio) {
    const int32_t count = std::clamp(tuning.count, 1, kMaxUnison);
    const int32_t lanes = (count + kLaneStep - 1) / kLaneStep * kLaneStep;
    UnisonLanes offsets;
    if (tuning.layout != kLayoutUnison)
        for (int32_t i = 0; i < lanes; ++i)
            offsets[static_cast<size_t>(i)] = static_cast<float>(unisonSemitones(i, tuning.layout, tuning.octaves));
    const UnisonLanes& semitones = tuning.layout != kLayoutUnison ? offsets : kZeros;
    UnisonLanes even;
    const bool spreadEvenly = tuning.spreadMode != kSpreadRandom && tuning.count >= 2;
    const bool tabled = tuning.count <= kMaxUnison;
    if (spreadEvenly && !tabled) evenPositions(tuning.count, lanes, even);
    const UnisonLanes& evenly = tabled ? kEvenPositions[static_cast<size_t>(std::max(tuning.count, 0))] : even;
    const UnisonLanes& position = tuning.spreadMode == kSpreadRandom ? spreadRandom : spreadEvenly ? evenly : kZeros;
    const float spreadCents = 40.0f * tuning.spread;
    const float driftCents = 20.0f * tuning.drift;
#if defined(__aarch64__) || defined(__SSE2__)
    const auto exponentsAt = [&](size_t l) {
        Float4 at;
        Float4 drifted;
        Float4 offset;
        std::memcpy(&at, &position[l], sizeof at);
        std::memcpy(&drifted, &driftValue[l], sizeof drifted);
        std::memcpy(&offset, &semitones[l], sizeof offset);
        const Float4 cents = spreadCents * at + driftCents * drifted;
        return (offset + 0.01f * cents) * 0.083333336f;
    };
    // A single oscillator takes one exp2 (the bits of a lane).
    if (count == 1) {
        ratio[0] = exp2Float(exponentsAt(0)[0]);
        return;
    }
    int32_t k = 0;
#pragma GCC unroll 4
    for (; k + 4 <= count; k += 4) {
        const auto l = static_cast<size_t>(k);
        const Float4 powers = exp2Float4(exponentsAt(l));
        std::memcpy(&ratio[l], &powers, sizeof powers);
    }
    if (k < count) {
        const auto l = static_cast<size_t>(k);
        const Float4 powers = exp2Float4(exponentsAt(l));
        for (int32_t j = 0; j < count - k; ++j) ratio[l + static_cast<size_t>(j)] = powers[j];
    }
#else
    for (int32_t i = 0; i < count; ++i) {
        const auto l = static_cast<size_t>(i);
        const float cents = spreadCents * position[l] + driftCents * driftValue[l];
        ratio[l] = exp2Float((semitones[l] + 0.01f * cents) * 0.083333336f);
    }
#endif
}

void unisonPanGains(int32_t count, float width, UnisonLanes& gainL, UnisonLanes& gainR) {
    constexpr float kPi = 3.14159265358979f;
    const float g = 0.5f / std::sqrt(static_cast<float>(count));
    const int32_t h = (count + 1) / 2;
    // Lane k is the left (even k) or the right oscillator of pair k / 2 + 1
    // from the middle: p of the left one is negated before the width (with
    // one oscillator p is a zero of that sign).
    constexpr UnisonLanes kSignedPair = {-1, 1, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7, -8, 8};
    const auto half = static_cast<float>(h);
    // The sine and cosine with the library's bits (engine/float_sin_cos.h) of
    // angles that lie in 0..pi/2 (NaN for a width that is not a number);
    // where there are vector registers four oscillators at a time (the same
    // operations, lane by lane).
#if defined(__aarch64__) || defined(__SSE2__)
    const Float4 one{1.0f, 1.0f, 1.0f, 1.0f};
    const Float4 minusOne = -one;
    const Float4 zero{};
    for (size_t k = 0; k < kSignedPair.size(); k += 4) {
        Float4 pair;
        std::memcpy(&pair, &kSignedPair[k], sizeof pair);
        const Float4 position = (count < 2 ? 0.0f * pair : pair / half) * width;
        const Float4 clipped = one < position ? one : position;
        const Float4 angle = position < minusOne ? zero : (clipped + 1.0f) * 0.25f * kPi;
        Float4 s;
        Float4 c;
        panSinCos4(angle, s, c);
        const Float4 left = g * (std::sqrt(2.0f) * c);
        const Float4 right = g * (std::sqrt(2.0f) * s);
        std::memcpy(&gainL[k], &left, sizeof left);
        std::memcpy(&gainR[k], &right, sizeof right);
    }
#else
    for (size_t k = 0; k < kSignedPair.size(); ++k) {
        const float position = (count < 2 ? 0.0f * kSignedPair[k] : kSignedPair[k] / half) * width;
        const float theta = position < -1.0f ? 0.0f : (std::min(position, 1.0f) + 1.0f) * 0.25f * kPi;
        float sine;
        float cosine;
        panSinCosInside(theta, sine, cosine);
        gainL[k] = g * (std::sqrt(2.0f) * cosine);
        gainR[k] = g * (std::sqrt(2.0f) * sine);
    }
#endif
}

}  // namespace brisvane
