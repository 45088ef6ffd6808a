// The instrument heard through the built library: a plain sine note's pitch
// and level through the whole chain, the display-update request when tempo
// sync flips, and bounded, finite output for random patches and MIDI.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/param_index.h"
#include "support/render_session.h"

using namespace brisvane;
using soundcheck::RenderSession;

namespace {

float normalizedPlain(float plain, float min, float max) {
    return (plain - min) / (max - min);
}

// One oscillator, no detune, drift or modulation, a flat envelope at full
// sustain and one note of polyphony (no polyphony attenuation).
void plainSine(RenderSession& s) {
    s.param(kVoices, 0.0f);
    s.param(kSpread, 0.0f);
    s.param(kDrift, 0.0f);
    s.param(kWave, 0.0f);
    s.param(kSyncMode, 0.5f);  // Note
    s.param(kSyncSkew, 0.0f);
    s.param(kNotes, 0.0f);
    s.param(kVolume, normalizedPlain(0.0f, -40.0f, 6.0f));
    s.param(kAttack, 0.0f);
    s.param(kSustain, 1.0f);
}

}  // namespace

TEST(SoundThroughHost, SineNoteHasItsFrequencyAndLevel) {
    testhost::BuiltModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    struct Case {
        uint8_t note;
        double hz;
    };
    for (const Case c : {Case{69, 440.0}, Case{45, 110.0}, Case{93, 1760.0}}) {
        RenderSession s(module);
        plainSine(s);
        s.noteOn(0, c.note, 127);
        s.run(48000 + 8192);
        // The last 8192 samples: well past the attack and the gain glides.
        const std::vector<float> tail(s.left().end() - 8192, s.left().end());
        const auto power = soundcheck::powerSpectrum(tail);
        size_t loudest = 1;
        for (size_t k = 1; k < power.size(); ++k)
            if (power[k] > power[loudest]) loudest = k;
        EXPECT_NEAR(static_cast<double>(loudest) * 48000.0 / 8192.0, c.hz, 48000.0 / 8192.0) << "note " << +c.note;
        EXPECT_NEAR(soundcheck::risingZeroCrossings(tail), c.hz * 8192.0 / 48000.0, 1.5) << "note " << +c.note;
        // Sine level 0.8165, centre pan 0.5 per side, velocity 127, then the
        // saturator: tanh(0.40825) = 0.3870 at 0 dB.
        float peak = 0.0f;
        for (float v : tail) peak = std::max(peak, std::fabs(v));
        EXPECT_NEAR(peak, 0.3870f, 2e-3f) << "note " << +c.note;
        EXPECT_EQ(s.left(), s.right());
    }
}

TEST(SoundThroughHost, DisplayUpdateOnceForEachChangeOfTempoSync) {
    testhost::BuiltModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    RenderSession s(module);
    struct Step {
        float lfoMode;  // normalized: 0 Free, 1/3 Note, 2/3 Sync, 1 S+N
        int32_t updates;
    };
    // The first block only records the state; Sync and S+N are both synced.
    for (const Step step : {Step{0.0f, 0}, Step{0.0f, 0}, Step{2.0f / 3.0f, 1}, Step{2.0f / 3.0f, 1}, Step{1.0f, 1},
                            Step{1.0f / 3.0f, 2}, Step{0.0f, 2}, Step{1.0f, 3}}) {
        s.param(kLfoMode, step.lfoMode);
        s.block(64);
        EXPECT_EQ(s.host().displayUpdates, step.updates) << "lfomode " << step.lfoMode;
    }
}

TEST(SoundThroughHost, FirstBlockAlreadySyncedAnnouncesNothing) {
    testhost::BuiltModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    RenderSession s(module);
    s.param(kLfoMode, 1.0f);
    s.run(2048);
    EXPECT_EQ(s.host().displayUpdates, 0);
}

namespace {

// xorshift32: the same sequence on every build.
struct Random {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
    float unit() { return static_cast<float>(next() >> 8) * 0x1p-24f; }
    // A normalized value with the range ends 0 and 1 each drawn one time in five.
    float normalized() {
        const int32_t pick = below(5);
        return pick == 0 ? 0.0f : (pick == 1 ? 1.0f : unit());
    }
    uint8_t dataByte() { return static_cast<uint8_t>(below(128)); }
};

void randomMidi(Random& rng, RenderSession& s, int32_t frames) {
    static constexpr uint8_t kControllers[] = {1, 64, 120, 121, 123, 7};
    const int32_t count = rng.below(7);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t frame = rng.below(frames);
        const uint8_t channel = static_cast<uint8_t>(rng.below(16));
        switch (rng.below(8)) {
            case 0:
            case 1:
            case 2:
                s.midi(frame, static_cast<uint8_t>(0x90 | channel), rng.dataByte(), rng.dataByte());
                break;
            case 3:
                s.midi(frame, static_cast<uint8_t>(0x80 | channel), rng.dataByte(), rng.dataByte());
                break;
            case 4:
                s.midi(frame, static_cast<uint8_t>(0xB0 | channel), kControllers[rng.below(6)], rng.dataByte());
                break;
            case 5:
                s.midi(frame, static_cast<uint8_t>(0xE0 | channel), rng.dataByte(), rng.dataByte());
                break;
            case 6:
                s.midi(frame, static_cast<uint8_t>(0xD0 | channel), rng.dataByte(), 0);
                break;
            default:
                s.midi(frame, static_cast<uint8_t>(0xA0 | channel), rng.dataByte(), rng.dataByte());
                break;
        }
    }
}

}  // namespace

// The loudest possible sample: the saturator gives at most 1, the make-up
// gain 1 / (1 + 0.8 drive) at most 1, the modulation amplitude factor at most
// 1 (every Volume route only lowers), and the master volume at most +6 dB.
// The per-chunk ramps interpolate between such values; the last factor
// covers their rounding.
constexpr float kOutputBound = 1.0f * 1.0f * 1.0f * 1.9952624f * 1.00001f;

TEST(SoundThroughHost, RandomPatchesAndMidiStayFiniteAndBounded) {
    testhost::BuiltModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    Random rng{0x5EED1234u};
    static constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 22050.0f};
    for (int32_t patch = 0; patch < 48; ++patch) {
        RenderSession s(module, kRates[patch % 4], 512);
        for (int32_t index = 0; index < kNumParams; ++index) s.param(index, rng.normalized());
        for (int32_t b = 0; b < 80; ++b) {
            const int32_t frames = 1 + rng.below(512);
            if (rng.below(4) == 0) s.param(rng.below(kNumParams), rng.normalized());
            randomMidi(rng, s, frames);
            s.block(frames);
        }
        const std::vector<float>* channels[] = {&s.left(), &s.right()};
        for (const std::vector<float>* channel : channels)
            for (size_t i = 0; i < channel->size(); ++i) {
                const float v = (*channel)[i];
                ASSERT_TRUE(std::isfinite(v)) << "patch " << patch << " sample " << i;
                ASSERT_LE(std::fabs(v), kOutputBound) << "patch " << patch << " sample " << i;
            }
    }
}
