// Filtering a song's events by channel and track.
#include "part_selection.h"

#include <algorithm>

namespace render {

namespace {

// The low four bits hold the channel, so 0x93, a note-on for channel 4, still matches 0x90.
bool isNoteOn(const SongEvent& event) {
    return (event.bytes[0] & 0xF0u) == 0x90u;  // the reader has turned velocity 0 into note-off
}

// Works on its own copy, so sorting leaves the caller's list alone. Singular or plural is chosen
// after duplicates go: {3, 1, 3} gives "tracks 1, 3", and {3, 3} gives "track 3".
std::string numberList(const char* one, const char* many, std::vector<int32_t> numbers) {
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    std::string text = numbers.size() == 1 ? one : many;
    for (size_t i = 0; i < numbers.size(); ++i) text += (i == 0 ? " " : ", ") + std::to_string(numbers[i]);
    return text;
}

// "channel 10", "track 3", "channels 1, 2 of track 4".
std::string describe(const PartSelection& selection) {
    std::vector<int32_t> channels;
    for (int32_t c = 0; c < 16; ++c) {
        if ((selection.channels >> c) & 1u) channels.push_back(c + 1);
    }
    const std::string tracks = numberList("track", "tracks", selection.tracks);
    if (channels.empty()) return tracks;
    const std::string chosen = numberList("channel", "channels", channels);
    return selection.tracks.empty() ? chosen : chosen + " of " + tracks;
}

}  // namespace

MidiSong selectPart(MidiSong song, const PartSelection& selection, const std::string& songName) {
    // With no tracks listed every entry starts true; otherwise all start false and the loop
    // switches on the listed ones.
    std::vector<bool> trackChosen(static_cast<size_t>(song.trackCount), selection.tracks.empty());
    for (const int32_t number : selection.tracks) {
        // This must come before the write below, which uses number - 1 as an index. A repeated
        // number is harmless.
        if (number < 1 || number > song.trackCount) {
            const std::string tracks =
                song.trackCount == 1 ? "its only track is 1" : "its tracks are 1 to " + std::to_string(song.trackCount);
            throw SelectionError(songName + " has no track " + std::to_string(number) + ": " + tracks +
                                 " (--list-tracks shows them)");
        }
        trackChosen[static_cast<size_t>(number - 1)] = true;
    }
    // An empty mask stands for every channel. Used as it is, it would remove all events.
    const uint16_t channels = selection.channels == 0 ? 0xFFFFu : selection.channels;
    // True for events to remove. event.track counts from 0, unlike the numbers in the selection,
    // and must be below trackCount.
    const auto left = [&](const SongEvent& event) {
        return !trackChosen[event.track] || ((channels >> (event.bytes[0] & 0x0Fu)) & 1u) == 0;
    };
    song.events.erase(std::remove_if(song.events.begin(), song.events.end(), left), song.events.end());
    // Tested after filtering, so a part holding only controllers or program changes is refused as
    // well.
    if (std::none_of(song.events.begin(), song.events.end(), isNoteOn)) {
        throw SelectionError(songName + " has no notes in " + describe(selection) +
                             " (--list-tracks shows where the notes are)");
    }
    return song;
}

}  // namespace render
