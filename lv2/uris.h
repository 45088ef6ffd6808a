// The URIs the door reads from its atom input, mapped once per instance.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

namespace lv2door {

// Integer ids the host assigns to URI strings. Atoms carry their type as such an id, so once these
// are mapped an incoming atom can be recognised by comparing integers. Zero is never a valid id,
// so it marks a field not yet mapped.
struct Uris {
    LV2_URID atomSequence = 0;
    LV2_URID atomObject = 0;
    // The deprecated object type, which older hosts still use in place of atom:Object.
    LV2_URID atomBlank = 0;
    LV2_URID atomFloat = 0;
    LV2_URID atomDouble = 0;
    LV2_URID atomInt = 0;
    LV2_URID atomLong = 0;
    LV2_URID midiEvent = 0;
    LV2_URID timePosition = 0;
    LV2_URID timeBar = 0;
    LV2_URID timeBarBeat = 0;
    LV2_URID timeBeatUnit = 0;
    LV2_URID timeBeatsPerBar = 0;
    LV2_URID timeBeatsPerMinute = 0;
    LV2_URID timeSpeed = 0;
};

// Creation only.
inline Uris mapUris(const LV2_URID_Map& map) {
    // The handle is the host's own opaque data and has to go back to it with every call.
    const auto id = [&map](const char* uri) { return map.map(map.handle, uri); };
    Uris u;
    u.atomSequence = id(LV2_ATOM__Sequence);
    u.atomObject = id(LV2_ATOM__Object);
    u.atomBlank = id(LV2_ATOM__Blank);
    u.atomFloat = id(LV2_ATOM__Float);
    u.atomDouble = id(LV2_ATOM__Double);
    u.atomInt = id(LV2_ATOM__Int);
    u.atomLong = id(LV2_ATOM__Long);
    u.midiEvent = id(LV2_MIDI__MidiEvent);
    u.timePosition = id(LV2_TIME__Position);
    u.timeBar = id(LV2_TIME__bar);
    u.timeBarBeat = id(LV2_TIME__barBeat);
    u.timeBeatUnit = id(LV2_TIME__beatUnit);
    u.timeBeatsPerBar = id(LV2_TIME__beatsPerBar);
    u.timeBeatsPerMinute = id(LV2_TIME__beatsPerMinute);
    u.timeSpeed = id(LV2_TIME__speed);
    return u;
}

}  // namespace lv2door
