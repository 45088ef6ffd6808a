// A note slot: one held, sustained or releasing note bound to main voice k.
#pragma once

#include <cstdint>

namespace brisvane {

constexpr int32_t kNumNoteSlots = 8;

struct NoteSlot {
    int32_t note = -1;  // -1 while free
    int32_t velocity = 0;
    int32_t tag = 0;
    uint8_t active = 0;     // from note start until the slot is freed
    uint8_t keyDown = 0;    // until note-off or all-notes-off
    uint8_t sustained = 0;  // note-off came while the pedal was down
    uint32_t order = 0;     // start stamp; smaller is older (unsigned compare)
};

inline void freeSlot(NoteSlot& slot) {
    slot = NoteSlot{};
}

}  // namespace brisvane
