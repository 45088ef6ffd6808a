// The song as the host plays it: every channel message at its sample frame,
// the messages a host sends when its transport stops (sustain off and all
// notes off on every channel, at the song's end), and the song's length.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"
#include "tempo_map.h"

namespace render {

struct ScheduledEvent {
    int64_t frame = 0;
    uint8_t bytes[3] = {0, 0, 0};
};

struct Schedule {
    std::vector<ScheduledEvent> events;  // by frame, stable
    int64_t songFrames = 0;              // where the song ends and the tail begins
};

constexpr double kMaxSongSeconds = 3600.0;

// Throws MidiFileError when the song lasts longer than kMaxSongSeconds
// (usually a damaged delta time).
Schedule scheduleSong(const MidiSong& song, const TempoMap& tempo, int32_t sampleRate);

}  // namespace render
