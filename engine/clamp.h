// Small range helpers for control values. They map NaN to the lower bound,
// so a value derived from them always indexes inside its table.
#pragma once

#include <cmath>

namespace brisvane {

inline float clampTo(float x, float lo, float hi) {
    return x > lo ? (x < hi ? x : hi) : lo;
}
inline float clamp01(float x) {
    return clampTo(x, 0.0f, 1.0f);
}

// x - floor(x): the fractional part, 0..1 for any finite x.
inline float frac(float x) {
    return x - std::floor(x);
}

}  // namespace brisvane
