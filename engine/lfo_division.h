// The tempo-synced LFO speed: the speed knob picks one of eight divisions,
// from "4 bar" (16 beats per cycle) to "1/32" (an eighth of a beat). The
// block update plays the division and the speed label names it, both through
// lfoDivision, so what is shown is what is heard.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/param_spec.h"

namespace brisvane {

constexpr int32_t kNumLfoDivisions = 8;

inline constexpr const char* kLfoDivisionNames[kNumLfoDivisions] = {"4 bar", "2 bar", "1 bar", "1/2",
                                                                    "1/4",   "1/8",   "1/16",  "1/32"};

// Division 0..7 at the normalized speed (0..1, the nearest of eight even
// steps); NaN reads as 0.
inline int32_t lfoDivision(float normalizedSpeed) {
    const int32_t steps = kNumLfoDivisions - 1;
    return std::clamp(zel::roundHalfAway(static_cast<float>(steps) * normalizedSpeed), 0, steps);
}

// Beats per LFO cycle: 16 at division 0, halving with each division.
inline double lfoDivisionBeats(int32_t division) {
    return 16.0 / static_cast<double>(1 << division);
}

}  // namespace brisvane
