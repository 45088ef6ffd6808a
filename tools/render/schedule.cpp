// Ticks to frames, rounded to the nearest frame.
#include "schedule.h"

#include <cmath>
#include <cstdio>

namespace render {

namespace {

constexpr uint8_t kController = 0xB0;
constexpr uint8_t kSustainPedal = 64;
constexpr uint8_t kAllNotesOff = 123;

int64_t frameAt(double seconds, int32_t sampleRate) {
    // Each event is converted from its absolute time, so rounding never adds up: every result is
    // within half a frame.
    return std::llround(seconds * sampleRate);
}

}  // namespace

Schedule scheduleSong(const MidiSong& song, const TempoMap& tempo, int32_t sampleRate) {
    const double endSeconds = tempo.secondsAt(song.endTick);
    // Refused before any event is converted, which also keeps the end frame small enough for
    // llround.
    if (endSeconds > kMaxSongSeconds) {
        char text[128];
        std::snprintf(text, sizeof text, "the song lasts %.0f s; songs longer than %.0f s are refused", endSeconds,
                      kMaxSongSeconds);
        throw MidiFileError(text);
    }
    Schedule schedule;
    schedule.songFrames = frameAt(endSeconds, sampleRate);
    // Room for the 32 closing messages: two for each of 16 channels.
    schedule.events.reserve(song.events.size() + 32);
    for (const SongEvent& event : song.events) {
        ScheduledEvent scheduled;
        scheduled.frame = frameAt(tempo.secondsAt(event.tick), sampleRate);
        // Shorter messages leave the remaining bytes at zero.
        for (int i = 0; i < event.size; ++i) scheduled.bytes[i] = event.bytes[i];
        schedule.events.push_back(scheduled);
    }
    // Appended last to keep the list in frame order. The pedal is released before the notes, since
    // a held pedal could keep them sounding.
    for (uint8_t channel = 0; channel < 16; ++channel) {
        const uint8_t status = static_cast<uint8_t>(kController | channel);
        schedule.events.push_back({schedule.songFrames, {status, kSustainPedal, 0}});
        schedule.events.push_back({schedule.songFrames, {status, kAllNotesOff, 0}});
    }
    return schedule;
}

}  // namespace render
