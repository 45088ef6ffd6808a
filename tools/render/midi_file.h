// Standard MIDI File reader: formats 0 and 1, every track merged into one
// time-ordered list of channel messages (each keeping the track it came
// from), plus the tempo and time-signature changes and the track names. Every length is checked against the bytes that
// remain, so a damaged file fails with a message instead of being read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace render {

// One channel message (note, controller, bend, pressure, program) at a tick.
// A note-on with velocity 0 has already been turned into a note-off.
struct SongEvent {
    uint64_t tick = 0;
    uint8_t bytes[3] = {0, 0, 0};
    uint8_t size = 0;    // 2 or 3
    uint16_t track = 0;  // index into MidiSong::trackNames
};

struct TempoChange {
    uint64_t tick = 0;
    uint32_t microsPerQuarter = 500000;
};

struct MeterChange {
    uint64_t tick = 0;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

struct MidiSong {
    int32_t format = 0;
    int32_t trackCount = 0;
    int32_t ticksPerQuarter = 0;
    std::vector<SongEvent> events;        // by tick; ties keep track order, then file order
    std::vector<TempoChange> tempos;      // by tick, as found
    std::vector<MeterChange> meters;      // by tick, as found
    std::vector<std::string> trackNames;  // one per track: its first name event, or empty
    uint64_t endTick = 0;                 // the latest end-of-track or event
};

class MidiFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Far beyond any real song, and it bounds the memory a hostile file can ask
// for (each 2-byte running-status event becomes one SongEvent).
constexpr size_t kMaxMidiFileBytes = 16u << 20;

// Throws MidiFileError naming what is wrong and where.
MidiSong parseMidiFile(const uint8_t* data, size_t size);

}  // namespace render
