// Unison tuning and pan tables, recomputed by the control update when their
// inputs change.
#include "engine/unison.h"

#include <algorithm>
#include <cmath>

// The ratio loop calls exp2f through its address in the GOT, loaded once,
// rather than through the PLT stub once per oscillator.
#if defined(__has_attribute)
#if __has_attribute(noplt)
extern "C" float exp2f(float) noexcept __attribute__((noplt));
#endif
#endif

namespace brisvane {

int32_t unisonSemitones(int32_t i, UnisonLayout layout, int32_t octaves) {
    if (layout == kLayoutFifths) return fifthsTable[static_cast<size_t>(i % (2 * octaves))] - 12 * (octaves / 2);
    if (layout == kLayoutOctaves) return ((i % octaves) - octaves / 2) * 12;
    return 0;
}

void unisonPositions(int32_t count, SpreadMode spreadMode, const UnisonLanes& spreadRandom, UnisonLanes& position) {
    if (spreadMode == kSpreadRandom) {
        position = spreadRandom;
    } else if (count < 2) {
        position.fill(0.0f);
    } else {
        // 2 k, exact as a float.
        constexpr UnisonLanes kTwiceLane = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
        const auto last = static_cast<float>(count - 1);
        for (size_t k = 0; k < position.size(); ++k) position[k] = kTwiceLane[k] / last - 1.0f;
    }
}

void unisonRatios(const UnisonTuning& tuning, const UnisonLanes& spreadRandom, const UnisonLanes& driftValue,
                  UnisonLanes& ratio) {
    const int32_t count = std::clamp(tuning.count, 1, kMaxUnison);
    UnisonLanes semitones{};
    if (tuning.layout != kLayoutUnison)
        for (int32_t i = 0; i < count; ++i)
            semitones[static_cast<size_t>(i)] = static_cast<float>(unisonSemitones(i, tuning.layout, tuning.octaves));
    UnisonLanes position;
    unisonPositions(tuning.count, tuning.spreadMode, spreadRandom, position);
    const float spreadCents = 40.0f * tuning.spread;
    const float driftCents = 20.0f * tuning.drift;
    UnisonLanes exponent;
    for (size_t k = 0; k < exponent.size(); ++k) {
        const float cents = spreadCents * position[k] + driftCents * driftValue[k];
        exponent[k] = (semitones[k] + 0.01f * cents) * 0.083333336f;
    }
    for (int32_t i = 0; i < count; ++i) {
        const auto k = static_cast<size_t>(i);
        ratio[k] = exp2f(exponent[k]);
    }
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
    for (size_t k = 0; k < kSignedPair.size(); ++k) {
        const float position = (count < 2 ? 0.0f * kSignedPair[k] : kSignedPair[k] / half) * width;
        const float theta = position < -1.0f ? 0.0f : (std::min(position, 1.0f) + 1.0f) * 0.25f * kPi;
        gainL[k] = g * (std::sqrt(2.0f) * std::cos(theta));
        gainR[k] = g * (std::sqrt(2.0f) * std::sin(theta));
    }
}

}  // namespace brisvane
