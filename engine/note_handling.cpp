// MIDI input of the instrument: note start and end, voice stealing with the
// 4 ms tail hand-off, sustain pedal, all-notes-off and the controller values
// (mod wheel, pressure, pitch bend) that the modulation reads. The channel is
// ignored: all sixteen address the same notes and controllers.
#include <algorithm>
#include <cmath>

#include "engine/brisvane.h"
#include "engine/clamp.h"

namespace brisvane {

namespace {

constexpr int32_t kControllerModWheel = 1;
constexpr int32_t kControllerSustain = 64;
constexpr int32_t kControllerAllSoundOff = 120;
constexpr int32_t kControllerResetAll = 121;
constexpr int32_t kControllerAllNotesOff = 123;
constexpr int32_t kPedalDownFrom = 64;
constexpr int32_t kBendCentre = 8192;
constexpr float kTailHandOffLevel = 1e-4f;  // quieter voices are cut, not faded

// A 7-bit controller value as 0..1. Hosts pass the data bytes as they got
// them; a byte above 127 is not valid MIDI and reads as full scale, so the
// wheel and pressure never exceed 1 (the Volume route relies on that to only
// ever lower the level).
float midiUnit(uint8_t value) {
    return std::min(static_cast<float>(value) / 127.0f, 1.0f);
}

}  // namespace

// Audio thread. Only status and the two data bytes are read.
void Brisvane::handleMidiEvent(const zel::TimedEvent& event) {
    const uint8_t data1 = event.data1;
    const uint8_t data2 = event.data2;
    switch (event.status & 0xF0) {
        case 0x90:
            if (data2 != 0)
                startNote(data1, data2);
            else
                endNote(data1);
            break;
        case 0x80:
            endNote(data1);
            break;
        case 0xA0:
            notePressure[data1 & 0x7F] = midiUnit(data2);
            pressureStale = true;
            break;
        case 0xB0:
            switch (data1) {
                case kControllerModWheel:
                    modWheel = midiUnit(data2);
                    break;
                case kControllerSustain:
                    setSustainPedal(data2 >= kPedalDownFrom);
                    break;
                case kControllerAllSoundOff:
                case kControllerAllNotesOff:
                    channelPressure = 0.0f;
                    notePressure.fill(0.0f);
                    pressureStale = true;
                    releaseAllNotes();
                    break;
                case kControllerResetAll:
                    modWheel = 0.0f;
                    channelPressure = 0.0f;
                    notePressure.fill(0.0f);
                    pressureStale = true;
                    break;
                default:
                    break;
            }
            break;
        case 0xD0:
            channelPressure = midiUnit(data1);
            pressureStale = true;
            break;
        case 0xE0: {
            // 14-bit position around the centre, scaled exactly by 2^-13.
            const int32_t position = static_cast<int32_t>(data2) * 128 + static_cast<int32_t>(data1) - kBendCentre;
            bendValue = static_cast<float>(position) * 0x1p-13f;
            bendFactor = std::exp2(bendRange * bendValue / 12.0f);
            break;
        }
        default:
            break;  // program change, system messages, stray data bytes
    }
}

int32_t Brisvane::activeSlotCount() const {
    int32_t count = 0;
    for (const NoteSlot& slot : noteSlots) count += slot.active != 0 ? 1 : 0;
    return count;
}

// Audio thread; velocity is not 0.
void Brisvane::startNote(int32_t note, int32_t velocity) {
    if (lfoModeRestartsAtNote(lfoMode))
        for (Lfo& lfo : lfos) lfo.phase = 0.0f;

    // The limit never exceeds the number of slots, so a slot is free after
    // at most eight steals.
    const int32_t limit = std::min(maxNotes, kNumNoteSlots);
    for (int32_t i = 0; i < kNumNoteSlots && activeSlotCount() >= limit; ++i) stealNote();

    int32_t k = 0;
    while (k < kNumNoteSlots && noteSlots[static_cast<size_t>(k)].active != 0) ++k;
    if (k == kNumNoteSlots) return;

    renderPending(k);  // the voice's last note renders before it changes
    NoteSlot& slot = noteSlots[static_cast<size_t>(k)];
    slot.note = note;
    slot.velocity = velocity;
    slot.tag = 0;
    slot.active = 1;
    slot.keyDown = 1;
    slot.sustained = 0;
    slot.order = ++noteCounter;
    lastNote = note;

    Voice& voice = voices[static_cast<size_t>(k)];
    voice.note = note;
    voice.syncPhase = 0.0f;
    voice.subPhase = 0.0f;
    voice.velocityGain = 0.25f + 0.75f * (static_cast<float>(velocity) / 127.0f);
    if (syncMode != kSyncFree) {
        // Phases fanned out by the skew across the stack; the slots above
        // unisonCount follow the same pattern.
        for (int32_t i = 0; i < kMaxUnison; ++i) {
            const float x = static_cast<float>(i) * syncSkew / static_cast<float>(unisonCount);
            voice.phase[static_cast<size_t>(i)] = frac(x);
        }
    } else {
        for (float& phase : voice.phase) phase = static_cast<float>(xorshift32(rngState) >> 8) * 0x1p-24f;
    }
    envStart(voice.env);
    clearNotePressure(note);
}

// Audio thread. A key's pressure ends with its note; the loudest pressure
// needs no new look unless it was held.
void Brisvane::clearNotePressure(int32_t note) {
    float& pressure = notePressure[static_cast<size_t>(note & 0x7F)];
    if (pressure == 0.0f) return;
    pressure = 0.0f;
    pressureStale = true;
}

// Audio thread. A note-off that finds no held slot for the note is ignored.
void Brisvane::endNote(int32_t note) {
    clearNotePressure(note);
    const int32_t k = findNoteSlot(note, -1);
    if (k < 0) return;
    NoteSlot& slot = noteSlots[static_cast<size_t>(k)];
    slot.keyDown = 0;
    if (sustainPedal) {
        slot.sustained = 1;
        return;
    }
    envRelease(voices[static_cast<size_t>(k)].env);
}

// The oldest held slot playing `note` (any tag when `tag` is negative), or -1.
int32_t Brisvane::findNoteSlot(int32_t note, int32_t tag) const {
    int32_t found = -1;
    for (int32_t k = 0; k < kNumNoteSlots; ++k) {
        const NoteSlot& slot = noteSlots[static_cast<size_t>(k)];
        if (slot.active == 0 || slot.keyDown == 0 || slot.note != note) continue;
        if (tag >= 0 && slot.tag != tag) continue;
        if (found < 0 || slot.order < noteSlots[static_cast<size_t>(found)].order) found = k;
    }
    return found;
}

// Audio thread. Frees the oldest released note, or the oldest note when all
// are held; a still audible voice fades out in the tail pool.
void Brisvane::stealNote() {
    int32_t victim = -1;
    for (const bool releasedOnly : {true, false}) {
        for (int32_t k = 0; k < kNumNoteSlots; ++k) {
            const NoteSlot& slot = noteSlots[static_cast<size_t>(k)];
            if (slot.active == 0 || (releasedOnly && slot.keyDown != 0)) continue;
            if (victim < 0 || slot.order < noteSlots[static_cast<size_t>(victim)].order) victim = k;
        }
        if (victim >= 0) break;
    }
    if (victim < 0) return;

    renderPending(victim);  // the tail goes on from the frame of the steal
    Voice& voice = voices[static_cast<size_t>(victim)];
    handOffToTail(voice);
    voice.env.state = EnvStage::Idle;
    voice.env.pos = 0.0;
    voice.env.startLevel = 0.0f;
    voice.env.level = 0.0f;
    freeSlot(noteSlots[static_cast<size_t>(victim)]);
}

// Audio thread. With all eight tail voices busy the stolen note is cut.
void Brisvane::handOffToTail(const Voice& voice) {
    if (voice.env.level < kTailHandOffLevel) return;
    for (int32_t k = kNumMainVoices; k < kNumVoices; ++k) {
        Voice& tail = voices[static_cast<size_t>(k)];
        if (envActive(tail.env)) continue;
        renderPending(k);  // a tail that ended in this span
        tail = voice;
        if (envActive(tail.env)) envFastRelease(tail.env);
        return;
    }
}

// Audio thread. Held and sustained notes go to their release; the pedal
// state and notes already releasing are left as they are.
void Brisvane::releaseAllNotes() {
    for (int32_t k = 0; k < kNumNoteSlots; ++k) {
        NoteSlot& slot = noteSlots[static_cast<size_t>(k)];
        if (slot.active == 0 || (slot.keyDown == 0 && slot.sustained == 0)) continue;
        slot.keyDown = 0;
        slot.sustained = 0;
        envRelease(voices[static_cast<size_t>(k)].env);
    }
}

// Audio thread. Pedal-up releases exactly the notes it was holding.
void Brisvane::setSustainPedal(bool down) {
    sustainPedal = down;
    if (down) return;
    for (int32_t k = 0; k < kNumNoteSlots; ++k) {
        NoteSlot& slot = noteSlots[static_cast<size_t>(k)];
        if (slot.active == 0 || slot.sustained == 0) continue;
        slot.sustained = 0;
        envRelease(voices[static_cast<size_t>(k)].env);
    }
}

}  // namespace brisvane
