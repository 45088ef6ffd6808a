// The instrument's display texts: the wave crossfade and the LFO speed
// divisions while tempo sync is on.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/brisvane.h"
#include "engine/param_index.h"

namespace {

using brisvane::lfoParam;

// Runs the synth headless and reads back the text it shows for parameter values. Each test gets a
// new fixture and so its own synth, and display() writes a value before reading its text. The LFO
// tests first pick a mode with setLfoMode(), because the same speed parameter reads as a division
// or as a number depending on that mode. One test also runs blockUpdate() to compare the text with
// the rate the engine really uses.
class Labels : public ::testing::Test {
protected:
    std::string display(int32_t index, float plain) {
        synth->setParameterPlain(index, plain);
        return synth->getParameterDisplay(index);
    }
    // ASSERT_TRUE needs a void function and, on failure, leaves only this helper, so the calling
    // test carries on.
    void setLfoMode(const char* mode) { ASSERT_TRUE(synth->textToValue(brisvane::kLfoMode, mode)); }
    std::unique_ptr<brisvane::Brisvane> synth = std::make_unique<brisvane::Brisvane>();
};

TEST_F(Labels, WaveShowsTheCrossfade) {
    struct Case {
        float plain;
        const char* label;
    } cases[] = {
        {0, "Sine"},        {4, "Sine"},         {5, "Sin>Tri 1"},   {10, "Sin>Tri 14"},
        {25, "Sin>Tri 92"}, {33.4f, "Triangle"}, {50, "Tri>Saw 50"}, {66.667f, "Saw"},
        {80, "Saw>Pls 31"}, {95, "Saw>Pls 99"},  {96, "Pulse"},      {100, "Pulse"},
    };
    for (const Case& c : cases) EXPECT_EQ(display(brisvane::kWave, c.plain), c.label) << c.plain;

    // The override sees the plain value directly, also outside the knob's range.
    std::string out;
    // NaN fails every comparison, so it needs its own case: it must end in the same text as a
    // value below the range.
    for (float plain : {-50.0f, NAN}) {
        ASSERT_TRUE(synth->displayOverride(brisvane::kWave, out, plain));
        EXPECT_EQ(out, "Sine");
    }
    ASSERT_TRUE(synth->displayOverride(brisvane::kWave, out, 250.0f));
    EXPECT_EQ(out, "Pulse");
}

// Near the ends of a blend, plain rounding could give 0 or 100, which would read as a pure wave.
// The scan takes 10001 positions, 0.01 apart.
TEST_F(Labels, BlendPercentStaysBetweenOneAndNinetyNine) {
    // Scan the whole knob: inside a blend the share is never shown as 0 or 100.
    for (int step = 0; step <= 10000; ++step) {
        const std::string label = display(brisvane::kWave, static_cast<float>(step) * 0.01f);
        const size_t space = label.rfind(' ');
        // Pure waves have no space in their label and carry no number to check; "Saw>Pls 31" is
        // cut after its last space and gives 31.
        if (space == std::string::npos) continue;
        const int percent = std::stoi(label.substr(space + 1));
        EXPECT_GE(percent, 1) << label;
        EXPECT_LE(percent, 99) << label;
    }
}

TEST_F(Labels, SyncedLfoSpeedsShowDivisions) {
    const char* divisions[] = {"4 bar", "2 bar", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"};
    for (const char* mode : {"Sync", "S+N"}) {
        setLfoMode(mode);
        for (int lfo = 0; lfo < brisvane::kNumLfos; ++lfo) {
            const int32_t index = lfoParam(lfo, brisvane::kLfoSpeed);
            for (int k = 0; k <= 7; ++k) {
                // Eight divisions lie evenly on the knob, so division k sits exactly at k/7.
                synth->setNormalized(index, static_cast<float>(k) / 7.0f);
                EXPECT_EQ(synth->getParameterDisplay(index), divisions[k]) << mode << " " << index << " " << k;
            }
            synth->setNormalized(index, 0.6f);  // 4.2 steps
            EXPECT_EQ(synth->getParameterDisplay(index), "1/4");
            synth->setNormalized(index, 0.0714f);  // just below half a step
            EXPECT_EQ(synth->getParameterDisplay(index), "4 bar");
            // 0.0715 * 7 = 0.5005, just past the half step, so rounding moves on to the second
            // division.
            synth->setNormalized(index, 0.0715f);
            EXPECT_EQ(synth->getParameterDisplay(index), "2 bar");
        }
    }
}

// Text and rate are each derived from the same knob position. Checking 1001 positions shows that
// both round to the same division, also close to the switching points.
TEST_F(Labels, SyncedSpeedLabelNamesTheRateThatPlays) {
    struct Division {
        const char* label;
        double beats;
    };
    const Division divisions[] = {{"4 bar", 16}, {"2 bar", 8}, {"1 bar", 4},   {"1/2", 2},
                                  {"1/4", 1},    {"1/8", 0.5}, {"1/16", 0.25}, {"1/32", 0.125}};
    setLfoMode("Sync");
    zel::ProcessContext ctx;
    ctx.numFrames = 64;
    ctx.tempoValid = true;
    ctx.tempo = 150.0;
    const int32_t index = lfoParam(2, brisvane::kLfoSpeed);
    for (int step = 0; step <= 1000; ++step) {
        synth->setNormalized(index, static_cast<float>(step) * 0.001f);
        const std::string label = synth->getParameterDisplay(index);
        // The rate must be refreshed from the new speed and the tempo before rateHz is read below.
        synth->blockUpdate(ctx);
        const Division* shown = nullptr;
        for (const Division& d : divisions)
            if (label == d.label) shown = &d;
        ASSERT_NE(shown, nullptr) << label;
        // One beat lasts 60 / tempo seconds. At 150, "1/4" is one beat of 0.4 s, so 2.5 Hz; "4
        // bar" is 16 beats, so 0.15625 Hz.
        EXPECT_FLOAT_EQ(synth->lfos[2].rateHz, static_cast<float>(150.0 / (shown->beats * 60.0)))
            << "speed " << step * 0.001 << " shows " << label;
    }
}

TEST_F(Labels, EverythingElseDeclines) {
    for (const char* mode : {"Free", "Note"}) {
        setLfoMode(mode);
        EXPECT_EQ(display(lfoParam(0, brisvane::kLfoSpeed), 2.0f), "2.00") << mode;
        EXPECT_EQ(display(lfoParam(3, brisvane::kLfoSpeed), 20.0f), "20.00") << mode;
    }
    setLfoMode("Sync");
    // A marker text: an override that declines must leave the caller's string as it was.
    std::string out = "untouched";
    for (int32_t index = 0; index < brisvane::kNumParams; ++index) {
        // The mask picks 35, 39, 43 and 47. They are skipped along with the wave because the loop
        // expects a refusal from each index it visits.
        if (index == brisvane::kWave || (index >= 35 && index <= 47 && (index & 3) == 3)) continue;
        EXPECT_FALSE(synth->displayOverride(index, out, 1.0f)) << index;
    }
    EXPECT_EQ(out, "untouched");
    // A synced speed keeps its unit.
    EXPECT_EQ(synth->params[lfoParam(1, brisvane::kLfoSpeed)].unit, "Hz");
}

}  // namespace
