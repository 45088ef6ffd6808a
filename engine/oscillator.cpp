// Band-limited voice waveforms. The correction polynomials act only within
// one increment of a discontinuity, so a step below 0.5 keeps the two
// correction regions of one period apart.
#include "engine/oscillator.h"

#include "engine/brisvane.h"

namespace brisvane {

float polyBlep(float p, float dt) {
    if (p < dt) {
        const float x = p / dt;
        return 2.0f * x - x * x - 1.0f;
    }
    if (p > 1.0f - dt) {
        const float x = (p - 1.0f) / dt;
        return x * x + 2.0f * x + 1.0f;
    }
    return 0.0f;
}

float polyBlamp(float p, float dt) {
    if (p < dt) {
        const float y = p / dt - 1.0f;
        return -(y * y * y) / 3.0f;
    }
    if (p > 1.0f - dt) {
        const float y = (p - 1.0f) / dt + 1.0f;
        return y * y * y / 3.0f;
    }
    return 0.0f;
}

namespace {

// Phase shifted by `offset` (0..1), wrapped back into 0..1.
float shifted(float t, float offset) {
    const float s = t + offset;
    return s >= 1.0f ? s - 1.0f : s;
}

}  // namespace

float oscWave(int32_t shape, const float* cosTable, float t, float dt, float pw) {
    switch (shape) {
        case kOscSine:
            return tableLookup(cosTable, kCosTableSize, t);
        case kOscTriangle: {
            const float ramp = t < 0.5f ? 4.0f * t - 1.0f : 3.0f - 4.0f * t;
            return ramp + 4.0f * dt * polyBlamp(t, dt) - 4.0f * dt * polyBlamp(shifted(t, 0.5f), dt);
        }
        case kOscSaw:
            return (2.0f * t - 1.0f) - polyBlep(t, dt);
        default: {
            const float square = t < pw ? 1.0f : -1.0f;
            // The falling edge sits at t = pw; (t + 1) - pw puts it at phase 0.
            const float s = (t + 1.0f) - pw;
            const float fall = s >= 1.0f ? s - 1.0f : s;
            return square + polyBlep(t, dt) - polyBlep(fall, dt) - (2.0f * pw - 1.0f);
        }
    }
}

}  // namespace brisvane
