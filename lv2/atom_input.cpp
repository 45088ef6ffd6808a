// Walking an atom sequence with every size checked. Host bytes are copied
// out with memcpy: 32-bit ARM faults on misaligned loads.
#include "lv2/atom_input.h"

#include <lv2/atom/util.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace lv2door {

namespace {

// Turns one run's atom sequence into queued MIDI messages and an updated host position.
// readAtomInput walks the events in order and hands MIDI bodies to readMidi and object bodies to
// readPosition, which walks the object's properties the same way. Both walks keep the offset at or
// below the body's size, so the unsigned subtraction in their loop conditions cannot wrap.
// HostPosition belongs to the caller and is only added to here.
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;

// Checks no length itself: the caller must know that sizeof(T) bytes are there.
template <typename T>
T readAt(const uint8_t* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A sequence or object body: `size` bytes at `bytes`, walked record by
// record, each record padded to 8 bytes.
struct Body {
    const uint8_t* bytes;
    uint32_t size;
};

// A number atom of any of the four numeric types; false for anything else.
bool readNumber(const Uris& uris, const LV2_Atom& atom, const uint8_t* body, double& out) {
    // A body larger than its type is accepted and only its leading bytes are read; a shorter one
    // is no number.
    if (atom.type == uris.atomFloat && atom.size >= sizeof(float)) {
        out = readAt<float>(body);
    } else if (atom.type == uris.atomDouble && atom.size >= sizeof(double)) {
        out = readAt<double>(body);
    } else if (atom.type == uris.atomInt && atom.size >= sizeof(int32_t)) {
        out = readAt<int32_t>(body);
    } else if (atom.type == uris.atomLong && atom.size >= sizeof(int64_t)) {
        out = static_cast<double>(readAt<int64_t>(body));
    } else {
        return false;
    }
    return true;
}

void readPosition(const Uris& uris, Body object, HostPosition& position) {
    // Also keeps the first subtraction in the loop below from wrapping.
    if (object.size < sizeof(LV2_Atom_Object_Body)) return;
    const auto head = readAt<LV2_Atom_Object_Body>(object.bytes);
    if (head.otype != uris.timePosition) return;
    // Set before the properties are read, so an object without usable ones still counts as a
    // position. Fields whose keys are absent keep what an earlier object gave them.
    position.known = true;
    uint32_t offset = sizeof(LV2_Atom_Object_Body);
    while (object.size - offset >= sizeof(LV2_Atom_Property_Body)) {
        const auto property = readAt<LV2_Atom_Property_Body>(object.bytes + offset);
        const uint32_t valueAt = offset + sizeof(LV2_Atom_Property_Body);
        // A value reaching past the object ends the walk; properties already read stay applied.
        if (property.value.size > object.size - valueAt) return;
        double value = 0.0;
        if (readNumber(uris, property.value, object.bytes + valueAt, value)) {
            if (property.key == uris.timeBeatsPerMinute) {
                position.beatsPerMinute = value;
                position.tempoKnown = true;
            } else if (property.key == uris.timeBar) {
                position.bar = value;
                position.beatKnown = true;
            } else if (property.key == uris.timeBarBeat) {
                position.barBeat = value;
                position.beatKnown = true;
            } else if (property.key == uris.timeBeatsPerBar) {
                position.beatsPerBar = value;
                position.signatureKnown = true;
            } else if (property.key == uris.timeBeatUnit) {
                position.beatUnit = value;
                position.signatureKnown = true;
            } else if (property.key == uris.timeSpeed) {
                position.speed = value;
            }
        }
        // Summed in 64 bits, since a padded size near the 32-bit limit would wrap and send the
        // walk backwards. A float at offset 24 pads from 4 to 8 bytes, so the next property starts
        // at 32. If the object ends at 28, the walk stops here with that float already applied.
        const uint64_t next = valueAt + uint64_t{lv2_atom_pad_size(property.value.size)};
        if (next > object.size) return;
        offset = static_cast<uint32_t>(next);
    }
}

void readMidi(const uint8_t* body, uint32_t size, int64_t frames, zel::Plugin& plugin, bool& full) {
    // Once the queue has refused a message, the rest of the run's MIDI is skipped, while position
    // objects are still read.
    if (size == 0 || full) return;
    const uint8_t status = body[0];
    if (status == kSysExStart || status == kSysExEnd) return;  // system exclusive is not played
    // Data bytes the message does not carry are queued as 0.
    const uint8_t data1 = size > 1 ? body[1] : 0;
    const uint8_t data2 = size > 2 ? body[2] : 0;
    const int64_t limit = std::numeric_limits<int32_t>::max();
    // Clamped before narrowing, because a 64-bit time cast directly could turn into an unrelated
    // frame.
    const auto frame = static_cast<int32_t>(frames < 0 ? 0 : (frames > limit ? limit : frames));
    full = !plugin.queueEvent(frame, status, data1, data2);
}

}  // namespace

void readAtomInput(const LV2_Atom_Sequence& sequence, const Uris& uris, zel::Plugin& plugin, HostPosition& position) {
    if (sequence.atom.type != uris.atomSequence || sequence.atom.size < sizeof(LV2_Atom_Sequence_Body)) return;
    const Body events{reinterpret_cast<const uint8_t*>(&sequence.body), sequence.atom.size};
    bool full = false;
    uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
    while (events.size - offset >= sizeof(LV2_Atom_Event)) {
        const auto event = readAt<LV2_Atom_Event>(events.bytes + offset);
        const uint32_t bodyAt = offset + sizeof(LV2_Atom_Event);
        // Checked before the body pointer is used, so both readers can rely on the size they are
        // given.
        if (event.body.size > events.size - bodyAt) return;
        const uint8_t* body = events.bytes + bodyAt;
        if (event.body.type == uris.midiEvent) {
            readMidi(body, event.body.size, event.time.frames, plugin, full);
        } else if (event.body.type == uris.atomObject || event.body.type == uris.atomBlank) {
            readPosition(uris, Body{body, event.body.size}, position);
        }
        const uint64_t next = bodyAt + uint64_t{lv2_atom_pad_size(event.body.size)};
        if (next > events.size) return;
        offset = static_cast<uint32_t>(next);
    }
}

}  // namespace lv2door
