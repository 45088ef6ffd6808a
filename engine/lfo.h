// One low-frequency oscillator: settings from the block update, phase and
// smoothed output from the control update.
#pragma once

#include <cstdint>

#include "engine/mod_dest.h"

namespace brisvane {

enum LfoShape : int32_t { kLfoSine = 0, kLfoTriangle = 1, kLfoSaw = 2, kLfoSquare = 3 };

// The LFO mode: bit 0 restarts the LFOs at every note start, bit 1 locks
// their rates to the host tempo.
enum LfoMode : int32_t { kLfoModeFree = 0, kLfoModeNote = 1, kLfoModeSync = 2, kLfoModeSyncNote = 3 };

inline bool lfoModeSynced(LfoMode mode) {
    return mode == kLfoModeSync || mode == kLfoModeSyncNote;
}
inline bool lfoModeRestartsAtNote(LfoMode mode) {
    return mode == kLfoModeNote || mode == kLfoModeSyncNote;
}

struct Lfo {
    ModDest dest = kModOff;
    LfoShape shape = kLfoSine;
    float rateHz = 2.0f;
    float amount = 0.0f;  // depth, -1..+1
    float phase = 0.0f;   // 0..1
    float value = 0.0f;   // smoothed waveform output
};

}  // namespace brisvane
