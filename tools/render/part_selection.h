// Which part of a song plays: the channels and tracks chosen on the command
// line. An event plays when both its channel and its track are chosen; a
// choice left empty takes every channel or every track. Tempo, meter and the
// song's length stay the whole song's, so parts rendered one at a time line
// up with each other.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi_file.h"

namespace render {

struct PartSelection {
    uint16_t channels = 0;        // bit c: MIDI channel c + 1; none set: every channel
    std::vector<int32_t> tracks;  // track numbers from 1; empty: every track

    bool everything() const { return channels == 0 && tracks.empty(); }
};

class SelectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The song with only the chosen events (stable order). Throws SelectionError when a chosen
// track is not in the song, or when the chosen events hold no note;
// `songName` names the song in the message.
MidiSong selectPart(MidiSong song, const PartSelection& selection, const std::string& songName);

}  // namespace render
