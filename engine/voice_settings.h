// Choice settings the voices read while they render: how the unison phases
// start and restart, and how far below the note the sub-oscillator plays.
#pragma once

#include <cstdint>

namespace brisvane {

// Free: random start phases at every note. Note: phases fanned out by the
// sync skew at every note. Loop: as Note, and again every sync-rate period.
enum SyncMode : int32_t { kSyncFree = 0, kSyncNote = 1, kSyncLoop = 2 };

enum SubOctave : int32_t { kSubOneOctaveDown = 0, kSubTwoOctavesDown = 1 };

// Frequency ratio of the sub-oscillator to the note.
constexpr float subOctaveRatio(SubOctave octave) {
    return octave == kSubOneOctaveDown ? 0.5f : 0.25f;
}

}  // namespace brisvane
