// The demo song, written in code so that the shipped file and the built-in
// song cannot drift apart (a test compares them).
#include "demo_song.h"

#include <array>
#include <cstddef>

#include "midi_writer.h"

namespace render {

namespace {

constexpr int32_t kTicksPerQuarter = 480;
constexpr uint64_t kEighth = kTicksPerQuarter / 2;
constexpr uint64_t kBar = 4 * kTicksPerQuarter;
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kModWheel = 1;
constexpr uint8_t kSustain = 64;

// One chord per bar, D minor: Dm Bb F C Dm Bb Gm A Dm.
constexpr std::array<std::array<uint8_t, 4>, 9> kChords = {{
    {50, 57, 62, 65},
    {46, 53, 62, 65},
    {41, 57, 60, 65},
    {48, 55, 60, 64},
    {50, 57, 62, 65},
    {46, 53, 62, 65},
    {43, 58, 62, 67},
    {45, 57, 61, 64},
    {38, 57, 62, 65},
}};

struct MelodyNote {
    uint8_t bar;  // 0-based
    uint8_t startEighth;
    uint8_t lengthEighths;
    uint8_t note;
    uint8_t velocity;
};

constexpr MelodyNote kMelody[] = {
    {2, 0, 2, 69, 96}, {2, 2, 2, 72, 84}, {2, 4, 3, 77, 100}, {2, 7, 1, 76, 76},  {3, 0, 2, 79, 100}, {3, 2, 2, 76, 84},
    {3, 4, 2, 72, 88}, {3, 6, 2, 74, 80}, {4, 0, 3, 77, 104}, {4, 3, 1, 76, 76},  {4, 4, 2, 74, 88},  {4, 6, 2, 69, 80},
    {5, 0, 2, 70, 96}, {5, 2, 2, 74, 84}, {5, 4, 2, 77, 92},  {5, 6, 2, 82, 100}, {6, 0, 3, 81, 108}, {6, 3, 1, 79, 80},
    {6, 4, 2, 77, 92}, {6, 6, 2, 74, 84}, {7, 0, 4, 76, 100}, {7, 4, 4, 73, 92},  {8, 0, 8, 74, 96},
};

MidiTrackBuilder conductor() {
    MidiTrackBuilder track;
    track.name("Brisvane demo");
    track.meta(0, 0x58, {4, 2, 24, 8});  // 4/4
    track.tempo(0, 100.0);
    // Ritardando over the last two beats of bar 8, then the final chord slower.
    track.tempo(7 * kBar + 2 * kTicksPerQuarter, 92.0);
    track.tempo(7 * kBar + 3 * kTicksPerQuarter, 84.0);
    track.tempo(8 * kBar, 76.0);
    return track;
}

// Chords struck on the bar, released at half bar while the pedal holds them;
// the pedal is lifted just before each change and caught again after it.
MidiTrackBuilder chords() {
    MidiTrackBuilder track;
    track.name("Chords");
    for (std::size_t bar = 0; bar < kChords.size(); ++bar) {
        const uint64_t start = bar * kBar;
        const bool last = bar + 1 == kChords.size();
        for (uint8_t note : kChords[bar]) {
            track.channel(start, kNoteOn, note, 72);
            track.channel(start + (last ? kBar : 4 * kEighth), kNoteOff, note);
        }
        track.channel(start + kEighth / 2, kController, kSustain, 127);
        track.channel(start + kBar - kEighth / 4, kController, kSustain, 0);
    }
    // Mod wheel: up over bars 3..6, back down over bars 7..8, in sixteenths.
    const uint64_t sixteenth = kEighth / 2;
    const uint64_t riseStart = 2 * kBar, riseEnd = 6 * kBar, fallEnd = 8 * kBar;
    for (uint64_t tick = riseStart; tick <= fallEnd; tick += sixteenth) {
        const uint64_t value = tick <= riseEnd ? 127 * (tick - riseStart) / (riseEnd - riseStart)
                                               : 127 * (fallEnd - tick) / (fallEnd - riseEnd);
        track.channel(tick, kController, kModWheel, static_cast<uint8_t>(value));
    }
    return track;
}

MidiTrackBuilder melody() {
    MidiTrackBuilder track;
    track.name("Melody");
    for (const MelodyNote& m : kMelody) {
        const uint64_t start = m.bar * kBar + m.startEighth * kEighth;
        // Detached a little, except the final note which rings into the tail.
        const uint64_t length = m.lengthEighths * kEighth - (m.bar == 8 ? 0 : kEighth / 4);
        track.channel(start, kNoteOn, m.note, m.velocity);
        track.channel(start + length, kNoteOff, m.note);
    }
    return track;
}

}  // namespace

std::vector<uint8_t> demoSongBytes() {
    return buildMidiFile(1, kTicksPerQuarter, {conductor(), chords(), melody()});
}

}  // namespace render
