// The soft saturator and the volume law of the output stage; the stage
// itself is Brisvane::outputStage.
#pragma once

#include <cmath>

namespace brisvane {

// The master volume in dB as a gain factor.
inline float decibelsToGain(float dB) {
    return std::pow(10.0f, dB * 0.05f);
}

// tanh by its [7/6] Pade form, exactly +-1 beyond +-4.97 where tanh is 1 to
// float precision. |saturate(x)| <= 1 for every x that is not NaN.
inline float saturate(float x) {
    if (x > 4.97f) return 1.0f;
    if (x < -4.97f) return -1.0f;
    const float y = x * x;
    return x * (135135.0f + y * (17325.0f + y * (378.0f + y))) /
           (135135.0f + y * (62370.0f + y * (3150.0f + 28.0f * y)));
}

}  // namespace brisvane
