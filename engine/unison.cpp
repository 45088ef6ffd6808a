// Unison tuning and pan tables, recomputed by the control update when their
// inputs change.
#include "engine/unison.h"

#include <algorithm>
#include <cmath>

namespace brisvane {

int32_t unisonSemitones(int32_t i, UnisonLayout layout, int32_t octaves) {
    if (layout == kLayoutFifths) return fifthsTable[static_cast<size_t>(i % (2 * octaves))] - 12 * (octaves / 2);
    if (layout == kLayoutOctaves) return ((i % octaves) - octaves / 2) * 12;
    return 0;
}

float unisonPosition(int32_t i, int32_t count, SpreadMode spreadMode, const UnisonLanes& spreadRandom) {
    if (spreadMode == kSpreadRandom) return spreadRandom[static_cast<size_t>(i)];
    if (count < 2) return 0.0f;
    return static_cast<float>(2 * i) / static_cast<float>(count - 1) - 1.0f;
}

void unisonRatios(const UnisonTuning& tuning, const UnisonLanes& spreadRandom, const UnisonLanes& driftValue,
                  UnisonLanes& ratio) {
    const int32_t count = std::clamp(tuning.count, 1, kMaxUnison);
    for (int32_t i = 0; i < count; ++i) {
        const auto k = static_cast<size_t>(i);
        const float semitones = static_cast<float>(unisonSemitones(i, tuning.layout, tuning.octaves));
        const float position = unisonPosition(i, tuning.count, tuning.spreadMode, spreadRandom);
        const float cents = 40.0f * tuning.spread * position + 20.0f * tuning.drift * driftValue[k];
        ratio[k] = std::exp2((semitones + 0.01f * cents) * 0.083333336f);
    }
}

void unisonPanGains(int32_t count, float width, UnisonLanes& gainL, UnisonLanes& gainR) {
    constexpr float kPi = 3.14159265358979f;
    const float g = 0.5f / std::sqrt(static_cast<float>(count));
    const int32_t h = (count + 1) / 2;
    for (int32_t i = 0; i < kMaxUnison; ++i) {
        const auto k = static_cast<size_t>(i);
        const float p = count < 2 ? 0.0f : static_cast<float>(i / 2 + 1) / static_cast<float>(h);
        const float position = (i % 2 == 0) ? -p * width : p * width;
        const float theta = position < -1.0f ? 0.0f : (std::min(position, 1.0f) + 1.0f) * 0.25f * kPi;
        gainL[k] = g * (std::sqrt(2.0f) * std::cos(theta));
        gainR[k] = g * (std::sqrt(2.0f) * std::sin(theta));
    }
}

}  // namespace brisvane
