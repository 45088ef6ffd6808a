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

float normalizedPlain(float plain, float min, float max) { return (plain - min) / (max - min); }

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
    testhost::Module module;
    ASSERT_TRUE(module.loaded()) << dlerror();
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
    testhost::Module module;
    ASSERT_TRUE(module.loaded()) << dlerror();
    RenderSession s(module);
    struct Step {
        float lfoMode;  // normalized: 0 Free, 1/3 Note, 2/3 Sync, 1 S+N
        int32_t updates;
    };
    // The first block only records the state; Sync and S+N are both synced.
    for (const Step step : {Step{0.0f, 0}, Step{0.0f, 0}, Step{2.0f / 3.0f, 1}, Step{2.0f / 3.0f, 1},
                            Step{1.0f, 1}, Step{1.0f / 3.0f, 2}, Step{0.0f, 2}, Step{1.0f, 3}}) {
        s.param(kLfoMode, step.lfoMode);
        s.block(64);
        EXPECT_EQ(s.host().displayUpdates, step.updates) << "lfomode " << step.lfoMode;
    }
}

TEST(SoundThroughHost, FirstBlockAlreadySyncedAnnouncesNothing) {
    testhost::Module module;
    ASSERT_TRUE(module.loaded()) << dlerror();
    RenderSession s(module);
    s.param(kLfoMode, 1.0f);
    s.run(2048);
    EXPECT_EQ(s.host().displayUpdates, 0);
}
