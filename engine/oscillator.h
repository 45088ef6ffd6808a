// One sample of the voice waveforms: a table sine and triangle, saw and pulse
// with polynomial band-limiting (polyBLEP on steps, polyBLAMP on corners).
#pragma once

#include <cstdint>

namespace brisvane {

enum OscShape : int32_t { kOscSine = 0, kOscTriangle = 1, kOscSaw = 2, kOscPulse = 3 };

// Step correction around a unit jump at phase 0, for phase p and increment dt.
float polyBlep(float p, float dt);
// Corner correction around a slope change at phase 0.
float polyBlamp(float p, float dt);

// Linear interpolation in a table of one cycle (`size` points plus one guard
// entry) at phase t in 0..1.
inline float tableLookup(const float* table, int32_t size, float t) {
    const float x = t * static_cast<float>(size);
    const int32_t idx = static_cast<int32_t>(x);
    return table[idx] + (table[idx + 1] - table[idx]) * (x - static_cast<float>(idx));
}

// Waveform `shape` at phase t (0 <= t < 1) with increment dt (0 <= dt < 0.5)
// and pulse width pw. `cosTable` (2048 points of -cos plus guards) is read only
// by the sine; any code above 2 renders the pulse.
float oscWave(int32_t shape, const float* cosTable, float t, float dt, float pw);

}  // namespace brisvane
