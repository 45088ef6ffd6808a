// Small range helpers for control values. They map NaN to the lower bound,
// so a value derived from them always indexes inside its table.
#pragma once

#include <cmath>
#include <cstdint>

namespace brisvane {

inline float clampTo(float x, float lo, float hi) {
    return x > lo ? (x < hi ? x : hi) : lo;
}
inline float clamp01(float x) {
    return clampTo(x, 0.0f, 1.0f);
}

// floor and trunc with the library's results. 32-bit ARM before ARMv8 has
// no rounding instruction, and there the library calls cost more than the
// oscillator they serve; below 2^23 an integer conversion gives the same
// value, sign of zero included.
#if defined(__arm__) && !defined(__ARM_FEATURE_DIRECTED_ROUNDING)
inline float truncExact(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return std::trunc(x);  // integral already, or not finite
    return std::copysign(static_cast<float>(static_cast<int32_t>(x)), x);
}
inline float floorExact(float x) {
    if (!(std::fabs(x) < 8388608.0f)) return std::floor(x);
    const float t = static_cast<float>(static_cast<int32_t>(x));
    return std::copysign(t > x ? t - 1.0f : t, x);
}
#else
inline float truncExact(float x) {
    return std::trunc(x);
}
inline float floorExact(float x) {
    return std::floor(x);
}
#endif

// x - floor(x): the fractional part, 0..1 for any finite x.
inline float frac(float x) {
    return x - floorExact(x);
}

}  // namespace brisvane
