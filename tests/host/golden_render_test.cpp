// Exact output of fixed performances through the built library, compared by
// a hash of every sample's bits. The same value must come out of every build
// (x86_64, 32-bit and 64-bit ARM): all synthesis runs in single precision in
// a fixed order, without fused multiply-adds. A change to the sound changes
// these values on purpose; update them only together with that change.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>

#include "engine/lfo.h"
#include "engine/mod_dest.h"
#include "engine/param_index.h"
#include "support/render_session.h"

using namespace brisvane;
using soundcheck::RenderSession;

namespace {

// Normalized value of choice `index` among `count`.
float choice(int32_t index, int32_t count) {
    return static_cast<float>(index) / static_cast<float>(count - 1);
}
float intParam(int32_t value, int32_t min, int32_t max) {
    return static_cast<float>(value - min) / static_cast<float>(max - min);
}

// Blocks of uneven length, as hosts with varying buffer sizes send them.
void runUneven(RenderSession& s, int32_t blocks) {
    static constexpr int32_t kLengths[] = {512, 100, 37, 1, 256, 333, 64, 480};
    for (int32_t i = 0; i < blocks; ++i) s.block(kLengths[i % 8]);
}

// 16 unison oscillators per note in free phase with random spread, FM, the
// sub two octaves down, all four LFOs on different destinations, wheel and
// pressure routed, the pedal holding released notes, and a note limit of 3
// so that new notes steal and the stolen ones fade in the tail pool.
void chordScenario(RenderSession& s) {
    s.param(kVoices, 1.0f);
    s.param(kSpread, 0.6f);
    s.param(kSpreadMode, 1.0f);
    s.param(kDrift, 0.4f);
    s.param(kWave, 0.8f);
    s.param(kPwm, 0.3f);
    s.param(kFmDepth, 0.35f);
    s.param(kFmRatio, 0.6f);
    s.param(kSubLevel, 0.5f);
    s.param(kSubOctave, 1.0f);
    s.param(kDrive, 0.3f);
    s.param(kWidth, 0.8f);
    s.param(kNotes, intParam(3, 1, 8));
    s.param(kSyncMode, 0.0f);
    s.param(kRelease, 0.45f);
    s.param(kWheelDest, choice(kModFmDepth, 11));
    s.param(kWheelAmount, 0.8f);
    s.param(kTouchDest, choice(kModDrive, 11));
    s.param(kTouchAmount, 0.75f);
    s.param(kLfoMode, choice(1, 4));
    const int32_t dests[] = {kModPitch, kModWave, kModWidth, kModVolume};
    for (int32_t i = 0; i < 4; ++i) {
        s.param(lfoParam(i, kLfoDest), choice(dests[i], 10));
        s.param(lfoParam(i, kLfoShape), choice(i, 4));
        s.param(lfoParam(i, kLfoSpeed), 0.55f + 0.1f * static_cast<float>(i));
        s.param(lfoParam(i, kLfoDepth), i == 0 ? 0.52f : 0.8f);
    }

    s.noteOn(0, 60);
    s.noteOn(10, 64, 90);
    s.noteOn(20, 67, 127);
    runUneven(s, 24);
    for (int32_t i = 0; i < 8; ++i) {  // wheel up and channel pressure swelling
        s.midi(i * 3, 0xB0, 1, static_cast<uint8_t>(16 * i));
        s.midi(i * 3 + 1, 0xD0, static_cast<uint8_t>(10 * i), 0);
        s.block(64);
    }
    s.midi(0, 0xB0, 64, 127);  // pedal down, then release the chord
    s.noteOff(5, 60);
    s.noteOff(6, 64);
    runUneven(s, 16);
    s.noteOn(3, 72, 110);  // steals the oldest released note
    s.noteOn(4, 76, 80);
    s.midi(30, 0xA0, 76, 100);
    s.midi(40, 0xE0, 0x00, 0x60);
    runUneven(s, 30);
    s.midi(0, 0xB0, 64, 0);  // pedal up releases the sustained notes
    s.noteOn(17, 79, 100);
    runUneven(s, 30);
    s.midi(0, 0xB0, 123, 0);
    runUneven(s, 40);
}

// LFOs locked to a host tempo of 137 bpm and restarted per note, the
// oscillators re-synced in Loop mode with skew, an octave layout and a pure
// pulse; halfway the LFOs are switched to free running.
void tempoScenario(RenderSession& s) {
    s.tempo(137.0);
    s.param(kLfoMode, 1.0f);
    s.param(kVoices, intParam(6, 1, 16));
    s.param(kLayout, choice(1, 3));
    s.param(kOctaves, intParam(2, 1, 6));
    s.param(kWave, 1.0f);
    s.param(kSyncMode, 1.0f);
    s.param(kSyncRate, 0.6f);
    s.param(kSyncSkew, 0.35f);
    s.param(kCoarse, intParam(-5, -36, 36));
    s.param(kFine, 0.62f);
    s.param(kDecay, 0.5f);
    s.param(kSustain, 0.4f);
    s.param(lfoParam(0, kLfoDest), choice(kModPitch, 10));
    s.param(lfoParam(0, kLfoSpeed), 0.57f);  // "1/4"
    s.param(lfoParam(0, kLfoDepth), 0.6f);
    s.param(lfoParam(1, kLfoDest), choice(kModPwm, 10));
    s.param(lfoParam(1, kLfoShape), choice(kLfoTriangle, 4));
    s.param(lfoParam(1, kLfoSpeed), 0.86f);  // "1/16"
    s.param(lfoParam(1, kLfoDepth), 0.0f);
    s.param(lfoParam(2, kLfoDest), choice(kModSpread, 10));
    s.param(lfoParam(2, kLfoShape), choice(kLfoSaw, 4));
    s.param(lfoParam(2, kLfoSpeed), 0.3f);  // "1 bar"
    s.param(lfoParam(2, kLfoDepth), 1.0f);

    s.noteOn(0, 48, 100);
    s.run(12000);
    s.noteOn(100, 55, 70);
    s.run(12000);
    s.param(kLfoMode, 0.0f);
    s.noteOff(0, 48);
    s.run(12000);
    s.noteOff(0, 55);
    s.run(24000);
}

// The default patch: a short melody with overlapping notes, one more than
// the default limit of four, ending in silence.
void defaultScenario(RenderSession& s) {
    const uint8_t melody[] = {57, 60, 64, 69, 72, 64};
    for (uint8_t note : melody) {
        s.noteOn(7, note, static_cast<uint8_t>(60 + note % 7 * 9));
        s.run(6000);
    }
    for (uint8_t note : melody) s.noteOff(0, note);
    s.run(30000);
}

// Dense events in long blocks: 64 note-ons two frames apart in one block of
// 1024, each stealing under the limit of eight so that the tail pool
// overflows, the wheel moving the width between them, a pitch LFO; then a
// steal every 25 frames, and the held notes kept by the pedal and let go.
void burstScenario(RenderSession& s) {
    s.param(kVoices, 1.0f);
    s.param(kNotes, intParam(8, 1, 8));
    s.param(kWave, 0.8f);
    s.param(kFmDepth, 0.4f);
    s.param(kSubLevel, 0.5f);
    s.param(kWidth, 0.5f);
    s.param(kRelease, 0.2f);
    s.param(kWheelDest, choice(kModWidth, 11));
    s.param(kWheelAmount, 1.0f);
    s.param(lfoParam(0, kLfoDest), choice(kModPitch, 10));
    s.param(lfoParam(0, kLfoDepth), 0.3f);
    s.run(1024);
    for (int32_t i = 0; i < 64; ++i) s.noteOn(5 + 2 * i, static_cast<uint8_t>(36 + i), static_cast<uint8_t>(40 + i));
    for (int32_t i = 0; i < 40; ++i) s.midi(3 + 25 * i, 0xB0, 1, static_cast<uint8_t>(i * 3));
    s.block(1024);
    for (int32_t b = 0; b < 3; ++b) {  // a steal every 25 frames: tails end and are taken again
        for (int32_t f = 0; f < 1024; f += 25) s.noteOn(f, static_cast<uint8_t>(40 + (f / 25 + 5 * b) % 30));
        s.block(1024);
    }
    s.midi(0, 0xB0, 64, 127);
    for (int32_t note = 40; note < 70; ++note) s.noteOff(100 + 9 * (note - 40), static_cast<uint8_t>(note));
    s.run(4096);
    s.midi(700, 0xB0, 64, 0);
    s.run(48000);
}

struct Golden {
    const char* name;
    void (*perform)(RenderSession&);
    int32_t blockSize;
    uint64_t hash;
};

const Golden kGoldens[] = {
    {"chord", chordScenario, 512, 0x844b1a89c1146fbfull},
    {"tempo", tempoScenario, 256, 0x6b1f1b270c185daeull},
    {"default", defaultScenario, 128, 0x3ac3052d7af95bd5ull},
    {"burst", burstScenario, 1024, 0xa727073247349dedull},
};

}  // namespace

TEST(GoldenRender, OutputHashesMatchOnEveryBuild) {
    testhost::BuiltModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    for (const Golden& golden : kGoldens) {
        RenderSession s(module, 48000.0f, golden.blockSize);
        golden.perform(s);
        char actual[32];
        std::snprintf(actual, sizeof actual, "0x%016" PRIx64, s.hash());
        char expected[32];
        std::snprintf(expected, sizeof expected, "0x%016" PRIx64, golden.hash);
        EXPECT_STREQ(actual, expected) << golden.name << " (" << s.left().size() << " frames)";
        // A hash of silence would pin nothing.
        float peak = 0.0f;
        for (float v : s.left()) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.05f) << golden.name;
        EXPECT_EQ(s.left().back(), 0.0f) << golden.name << " ends in silence";
    }
}
