// The MIDI file reader on small byte fixtures, the tempo map, and the demo
// song's shipped file.
#include "midi_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "demo_song.h"
#include "tempo_map.h"

namespace render {
namespace {

using Bytes = std::vector<uint8_t>;

// The 14-byte header chunk, numbers big-endian: a division of 0xE728 becomes the bytes 0xE7, 0x28.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division) {
    return {'M',
            'T',
            'h',
            'd',
            0,
            0,
            0,
            6,
            static_cast<uint8_t>(format >> 8),
            static_cast<uint8_t>(format),
            static_cast<uint8_t>(tracks >> 8),
            static_cast<uint8_t>(tracks),
            static_cast<uint8_t>(division >> 8),
            static_cast<uint8_t>(division)};
}

// The length is taken from the body, so it is correct even when the events inside are malformed.
// Tests that need a false length patch or cut the finished bytes.
Bytes track(const Bytes& body) {
    const auto n = static_cast<uint32_t>(body.size());
    Bytes out{'M',
              'T',
              'r',
              'k',
              static_cast<uint8_t>(n >> 24),
              static_cast<uint8_t>(n >> 16),
              static_cast<uint8_t>(n >> 8),
              static_cast<uint8_t>(n)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

MidiSong parse(const Bytes& bytes) {
    return parseMidiFile(bytes.data(), bytes.size());
}

// "(accepted)" contains none of the expected messages, so a malformed file that parses fails its
// test. An exception of another type isn't caught here and fails the test too.
std::string failureOf(const Bytes& bytes) {
    try {
        parse(bytes);
    } catch (const MidiFileError& e) {
        return e.what();
    }
    return "(accepted)";
}

// What a merged event should hold. data2 is compared only for three-byte messages; `track` counts
// from 0.
struct Expected {
    uint64_t tick;
    uint8_t status, data1, data2;
    uint16_t track;
};

TEST(MidiFileTest, MergesTracksWithRunningStatusAndTurnsZeroVelocityIntoNoteOff) {
    // A tempo event holds microseconds per quarter in three bytes: 0x07A120 is 500000, 0x0F4240 is
    // 1000000. The delta 0x81 0x40 is 1 * 128 + 64 = 192.
    const Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,        // 120 BPM
                             0x00, 0xFF, 0x03, 0x02, 'h',  'i',               // the track's name
                             0x00, 0xFF, 0x03, 0x02, 'n',  'o',               // only the first counts
                             0x81, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 60 BPM at 192
                             0x00, 0xFF, 0x2F, 0x00};
    const Bytes notes = {0x00, 0x90, 0x3C, 0x64,        // note on
                         0x60, 0x3E, 0x50,              // running status, tick 96
                         0x00, 0xF0, 0x02, 0x7E, 0xF7,  // sysex, skipped
                         0x60, 0x3C, 0x00,              // velocity 0; running status read past the sysex
                         0x00, 0xC1, 0x05,              // program change: one data byte
                         0x10, 0x06,                    // its running status
                         0x00, 0xFF, 0x2F, 0x00};
    // The delta 0x60 puts the bend on tick 96, the same tick as the second note in the track
    // before it, which tests the order of ties.
    const Bytes bend = {0x60, 0xE0, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    const MidiSong song = parse(join({header(1, 3, 96), track(conductor), track(notes), track(bend)}));

    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.trackCount, 3);
    EXPECT_EQ(song.ticksPerQuarter, 96);
    // The last program change comes 0x10 = 16 ticks after tick 192, which makes its track the
    // longest.
    EXPECT_EQ(song.endTick, 208u);
    EXPECT_EQ(song.trackNames, (std::vector<std::string>{"hi", "", ""}));
    // Events are ordered by tick, and on a tie by track: at 96 the note of track 1 precedes the
    // bend of track 2. Events of one track on one tick, as at 192, keep their order in the file.
    const std::vector<Expected> expected = {
        {0, 0x90, 0x3C, 0x64, 1},   {96, 0x90, 0x3E, 0x50, 1}, {96, 0xE0, 0x00, 0x40, 2},
        {192, 0x80, 0x3C, 0x00, 1}, {192, 0xC1, 0x05, 0, 1},   {208, 0xC1, 0x06, 0, 1},
    };
    ASSERT_EQ(song.events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(song.events[i].tick, expected[i].tick);
        EXPECT_EQ(song.events[i].bytes[0], expected[i].status);
        EXPECT_EQ(song.events[i].bytes[1], expected[i].data1);
        EXPECT_EQ(song.events[i].track, expected[i].track);
        // A program change has a single data byte, so the third byte is left unchecked for it.
        if (song.events[i].size == 3) {
            EXPECT_EQ(song.events[i].bytes[2], expected[i].data2);
        }
    }
    EXPECT_EQ(song.events[4].size, 2);
    ASSERT_EQ(song.tempos.size(), 2u);
    EXPECT_EQ(song.tempos[1].tick, 192u);
    EXPECT_EQ(song.tempos[1].microsPerQuarter, 1000000u);
}

TEST(MidiFileTest, FormatZeroWithoutEndOfTrackAndWithUnknownChunks) {
    // A chunk of unknown type between header and track must be stepped over by its length, here 2,
    // and must not count as the one declared track.
    const Bytes unknown = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 0xAA, 0xBB};
    // 0x83 0x00 is 3 * 128 + 0 = 384. The 0x00 has its top bit clear and ends the delta, so the
    // 0x81 after it is a status byte and not more of the delta.
    const Bytes body = {0x00, 0x91, 0x40, 0x7F, 0x83, 0x00, 0x81, 0x40, 0x00};  // delta 384, no end marker
    const MidiSong song = parse(join({header(0, 1, 480), unknown, track(body)}));
    ASSERT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.events[1].tick, 384u);
    EXPECT_EQ(song.events[1].bytes[0], 0x81);
    // Without an end marker the song ends at its last event.
    EXPECT_EQ(song.endTick, 384u);
}

TEST(MidiFileTest, MalformedFilesFailWithAMessage) {
    const Bytes endOnly = {0x00, 0xFF, 0x2F, 0x00};
    const Bytes good = join({header(0, 1, 96), track(endOnly)});
    Bytes longHeader = good;
    longHeader[4] = 0xFF;  // header length 0xFF000006
    Bytes longTrack = good;
    // The track chunk starts after the 14 header bytes and its length follows the four letters of
    // its type. 0x7F000004 is the 2130706436 in the expected message.
    longTrack[14 + 4] = 0x7F;  // track length 0x7F000004
    Bytes cut = good;
    // Leaves two of the track's four body bytes while its length still says 4.
    cut.resize(cut.size() - 2);
    // Each case breaks one rule. A few by number: division 0xE728 has its top bit set, which marks
    // SMPTE time; the sysex length 0x8F 0x7F is 15 * 128 + 127 = 2047 with nothing behind it; the
    // meta event claims 0x7F = 127 bytes and has one.
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"empty", {}, "not a Standard MIDI File"},
        {"wrong magic", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, "not a Standard MIDI File"},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "header claims 6 bytes but only 2 remain"},
        {"absurd header length", longHeader, "header claims"},
        {"absurd track length", longTrack, "track 1 claims 2130706436 bytes"},
        {"track cut short", cut, "track 1 claims 4 bytes but only 2 remain"},
        {"missing track", join({header(1, 2, 96), track(endOnly)}), "file ends after 1 of 2 tracks"},
        {"no tracks", header(0, 0, 96), "declares no tracks"},
        {"format 2", join({header(2, 1, 96), track(endOnly)}), "format 2"},
        {"SMPTE division", join({header(0, 1, 0xE728), track(endOnly)}), "SMPTE"},
        {"zero division", join({header(0, 1, 0), track(endOnly)}), "0 ticks per quarter"},
        {"data without status", join({header(0, 1, 96), track({0x00, 0x3C, 0x40})}), "no running status"},
        {"event cut short", join({header(0, 1, 96), track({0x00, 0x90, 0x3C})}), "ends inside a channel message"},
        {"delta without event", join({header(0, 1, 96), track({0x00})}), "before its event"},
        {"five-byte delta", join({header(0, 1, 96), track({0x81, 0x81, 0x81, 0x81, 0x01, 0x90})}), "longer than 4"},
        {"meta longer than track", join({header(0, 1, 96), track({0x00, 0xFF, 0x01, 0x7F, 'a'})}), "meta event claims"},
        {"sysex longer than track", join({header(0, 1, 96), track({0x00, 0xF0, 0x8F, 0x7F})}), "system-exclusive"},
        {"status in data", join({header(0, 1, 96), track({0x00, 0x90, 0x3C, 0x90})}), "where a data byte"},
        {"realtime byte", join({header(0, 1, 96), track({0x00, 0xF8})}), "0xF8"},
        {"zero tempo", join({header(0, 1, 96), track({0x00, 0xFF, 0x51, 0x03, 0, 0, 0})}), "tempo of 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(failureOf(c.bytes).find(c.message), std::string::npos) << failureOf(c.bytes);
    }
}

// Every cut and a few thousand damaged bytes of a real file: each either
// parses or fails with MidiFileError (run under the sanitizers, any read
// past the end shows).
TEST(MidiFileTest, DamagedCopiesOfARealFileNeverReadOutOfBounds) {
    const std::vector<uint8_t> demo = demoSongBytes();
    // Both outcomes count as survival. Any exception other than MidiFileError escapes and fails
    // the test.
    auto survives = [](const std::vector<uint8_t>& bytes) {
        try {
            parseMidiFile(bytes.data(), bytes.size());
        } catch (const MidiFileError&) {
        }
    };
    for (size_t length = 0; length < demo.size(); ++length) {
        // Each cut is copied into a vector of its own, so the allocation ends where the data ends
        // and the address sanitizer can see a read one byte too far.
        survives(std::vector<uint8_t>(demo.begin(), demo.begin() + static_cast<long>(length)));
    }
    // A fixed seed makes the damage the same on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        std::vector<uint8_t> damaged = demo;
        // Damages one to four bytes per copy. Unsigned arithmetic wraps by definition, and
        // position and value come from the upper bits of the seed because the lowest bits of such
        // a generator vary least.
        for (int k = 0; k < 1 + i % 4; ++k) {
            seed = seed * 1664525u + 1013904223u;
            damaged[(seed >> 8) % damaged.size()] = static_cast<uint8_t>(seed >> 24);
        }
        survives(damaged);
    }
}

TEST(TempoMapTest, FollowsTempoAndMeterChanges) {
    // 120 BPM, then 60 BPM from quarter 2; 4/4, then 3/4 from quarter 4.
    const TempoMap map(96, {{0, 500000}, {192, 1000000}}, {{0, 4, 4}, {384, 3, 4}});
    EXPECT_DOUBLE_EQ(map.secondsAt(96), 0.5);
    EXPECT_DOUBLE_EQ(map.secondsAt(192), 1.0);
    // 1.0 s for the first 192 ticks, then one quarter at 60 BPM.
    EXPECT_DOUBLE_EQ(map.secondsAt(288), 2.0);

    const MusicalPosition early = map.positionAt(0.75);
    EXPECT_DOUBLE_EQ(early.ppq, 1.5);
    EXPECT_DOUBLE_EQ(early.tempoBpm, 120.0);
    EXPECT_DOUBLE_EQ(early.barStartPpq, 0.0);
    // Quarter 2 is reached at 1.0 s, and the other 5.5 s at one quarter per second lead to 7.5.
    // Bars of 3/4 start at quarters 4 and 7, so the bar start is 7.0.
    const MusicalPosition late = map.positionAt(6.5);  // quarter 7.5: second bar of 3/4
    EXPECT_DOUBLE_EQ(late.ppq, 7.5);
    EXPECT_DOUBLE_EQ(late.tempoBpm, 60.0);
    EXPECT_DOUBLE_EQ(late.barStartPpq, 7.0);
    EXPECT_EQ(late.numerator, 3);
    EXPECT_EQ(late.denominator, 4);

    // With empty lists the map falls back to 120 BPM and 4/4: tick 960 is quarter 2 at 1.0 s, and
    // 2.5 s is quarter 5, in the bar that starts at quarter 4.
    const TempoMap none(480, {}, {});
    EXPECT_DOUBLE_EQ(none.secondsAt(960), 1.0);
    EXPECT_DOUBLE_EQ(none.positionAt(2.5).barStartPpq, 4.0);
}

TEST(DemoSongTest, ShippedFileIsTheBuiltInSong) {
    std::ifstream in(BRISVANE_SOURCE_DIR "/examples/demo.mid", std::ios::binary);
    ASSERT_TRUE(in) << "examples/demo.mid is missing: brisvane-render --write-demo examples/demo.mid";
    // The parentheses around the first argument keep this from being parsed as a function
    // declaration. The stream-buffer iterators copy raw bytes and skip no whitespace.
    const std::vector<uint8_t> shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<uint8_t> builtIn = demoSongBytes();
    // The comparison is byte for byte, so any change to the built-in song or to how it is encoded
    // means writing the shipped file again.
    EXPECT_EQ(shipped, builtIn) << "regenerate with brisvane-render --write-demo examples/demo.mid";

    const MidiSong song = parseMidiFile(builtIn.data(), builtIn.size());
    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.trackCount, 3);
    EXPECT_GE(song.tempos.size(), 2u);
}

}  // namespace
}  // namespace render
