// Modulation destinations shared by the mod wheel, pressure and the LFOs, and
// the per-chunk accumulator they add into.
#pragma once

#include <cstdint>

namespace brisvane {

enum ModDest : int32_t {
    kModOff = 0,
    kModPitch = 1,
    kModWave = 2,
    kModPwm = 3,
    kModSpread = 4,
    kModFmDepth = 5,
    kModDrive = 6,
    kModSubLevel = 7,
    kModWidth = 8,
    kModVolume = 9,
    kModLfoDepth = 10,  // wheel and pressure only: scales every LFO depth
};

struct ModTargets {
    float pitch = 0.0f;  // semitones
    float wave = 0.0f;
    float spread = 0.0f;
    float fmDepth = 0.0f;
    float drive = 0.0f;
    float subLevel = 0.0f;
    float width = 0.0f;
    float pwm = 0.0f;
    float amp = 1.0f;
};

}  // namespace brisvane
