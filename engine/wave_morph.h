// The wave knob's morph: sine -> triangle -> saw -> pulse over 0..1, flat
// within 12 % of each pure waveform and a smoothstep between. The engine
// crossfades with it and the knob's label reads it, so what is shown is what
// is heard.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/clamp.h"
#include "engine/oscillator.h"

namespace brisvane {

struct WaveMorph {
    OscShape lower;  // sine, triangle or saw; the upper one is lower + 1
    float blend;     // share of the upper waveform, 0..1
};

// Crossfade factor for the position f (0..1) inside one third of the knob.
inline float morphBlend(float f) {
    if (f <= 0.12f) return 0.0f;
    if (f >= 0.88f) return 1.0f;
    const float x = (f - 0.12f) / 0.76f;
    return x * x * (3.0f - 2.0f * x);
}

// `position` is the knob as 0..1; NaN reads as 0.
inline WaveMorph waveMorph(float position) {
    const float w = clamp01(position) * 3.0f;
    const int32_t lower = std::min(static_cast<int32_t>(w), 2);
    return {static_cast<OscShape>(lower), morphBlend(w - static_cast<float>(lower))};
}

}  // namespace brisvane
