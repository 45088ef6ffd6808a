// Choosing tracks and channels of a song: what is kept, and the choices
// that are refused.
#include "part_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "multi_part_song.h"

namespace render {
namespace {

MidiSong multiPart() {
    const std::vector<uint8_t> bytes = rendertest::multiPartSong();
    return parseMidiFile(bytes.data(), bytes.size());
}

// Channels are numbered from 1, so channel n sets bit n - 1: {1, 10} gives 0x0001 | 0x0200 =
// 0x0201. A number must lie in 1 to 16 to land in the mask.
uint16_t channelBits(std::initializer_list<int> channels) {
    uint16_t bits = 0;
    for (int channel : channels) bits = static_cast<uint16_t>(bits | (1u << (channel - 1)));
    return bits;
}

TEST(PartSelectionTest, KeepsTheEventsOfTheChosenChannelsInTheChosenTracks) {
    const struct {
        const char* name;
        PartSelection selection;
        std::vector<int> keys;  // of the kept note-ons, in order
        size_t events;
    } cases[] = {
        {"a channel across tracks", {channelBits({1}), {}}, {60, 64}, 5},  // the bass track's bend too
        {"a track of two channels", {0, {3}}, {40, 72}, 5},
        {"channels of tracks", {channelBits({1, 10}), {2, 4}}, {60, 36, 64, 38}, 8},
        {"a channel named twice", {channelBits({10}), {4, 4}}, {36, 38}, 4},
        {"the conductor and a part", {0, {1, 4}}, {36, 38}, 5},
    };
    // A zero mask or an empty track list leaves that side unrestricted; with both given, an event
    // has to match both. Tracks count from 1. Tracks 2 and 4 together give 60, 36, 64, 38: events
    // stay interleaved in song order, not grouped by track, and listing track 4 twice does not
    // repeat its notes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiSong whole = multiPart();
        const MidiSong part = selectPart(whole, c.selection, "song.mid");
        std::vector<int> keys;
        for (const SongEvent& event : part.events) {
            if ((event.bytes[0] & 0xF0) == 0x90) keys.push_back(event.bytes[1]);
        }
        EXPECT_EQ(keys, c.keys);
        // The count covers events other than note-ons too, which the key list cannot show: the
        // first case keeps two keys but five events.
        EXPECT_EQ(part.events.size(), c.events);
        // The clock and the length stay the whole song's.
        EXPECT_EQ(part.endTick, whole.endTick);
        EXPECT_EQ(part.tempos.size(), whole.tempos.size());
    }
}

TEST(PartSelectionTest, RefusesAMissingTrackAndAChoiceWithoutNotes) {
    const struct {
        PartSelection selection;
        const char* message;
    } cases[] = {
        {{0, {2, 5}}, "song.mid has no track 5: its tracks are 1 to 4 (--list-tracks shows them)"},
        {{0, {1}}, "song.mid has no notes in track 1 (--list-tracks"},               // a program change only
        {{channelBits({1}), {3}}, "song.mid has no notes in channel 1 of track 3"},  // a bend only
        {{channelBits({5, 11}), {}}, "song.mid has no notes in channels 5, 11 ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // ADD_FAILURE is reached only if nothing was thrown. The expected text is searched for as
        // a fragment, so it may stop before the full message does.
        try {
            selectPart(multiPart(), c.selection, "song.mid");
            ADD_FAILURE() << "accepted";
        } catch (const SelectionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace render
