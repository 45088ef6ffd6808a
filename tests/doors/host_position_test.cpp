// The LV2 host's musical position as the block's transport: quarter-note
// positions from bar, beat and signature, and a position that moves on with
// the rolling transport between the host's messages.
#include "lv2/host_position.h"

#include <gtest/gtest.h>

namespace {

// Sets up host positions by hand and checks what describe writes into a block's context and how
// advance moves a position by a frame count at a sample rate. The helper marks every group of
// fields as known and sets speed to 1.0, so a test that needs a stopped transport has to clear
// speed itself. Bars and beats both count from zero, as the expected quarter-note values show.
lv2door::HostPosition rolling(double bpm, double bar, double barBeat, double beatsPerBar, double beatUnit) {
    lv2door::HostPosition p;
    p.known = p.tempoKnown = p.beatKnown = p.signatureKnown = true;
    p.beatsPerMinute = bpm;
    p.bar = bar;
    p.barBeat = barBeat;
    p.beatsPerBar = beatsPerBar;
    p.beatUnit = beatUnit;
    p.speed = 1.0;
    return p;
}

TEST(HostPosition, NothingSaidKeepsTheDefaults) {
    zel::ProcessContext context;
    lv2door::HostPosition().describe(context);
    EXPECT_FALSE(context.hasTransport);
    EXPECT_FALSE(context.tempoValid);
    EXPECT_EQ(context.tempo, 120.0);
    EXPECT_EQ(context.timeSigNumerator, 4);
    EXPECT_EQ(context.timeSigDenominator, 4);
}

TEST(HostPosition, BarAndBeatBecomeQuarterNotes) {
    struct Case {
        lv2door::HostPosition position;
        // Both come from (bar * beatsPerBar + barBeat) * 4 / beatUnit, with barBeat left out for
        // the bar start. In 6/8, bar 1 and beat 3 give 9 eighths, so 4.5 quarters, and the bar
        // starts at 6 eighths, or 3.0.
        double ppq, barStart;
        int32_t numerator, denominator;
    };
    lv2door::HostPosition stopped = rolling(90.0, 0.0, 2.0, 4.0, 4.0);
    stopped.speed = 0.0;
    const Case cases[] = {
        {rolling(137.0, 2.0, 1.5, 4.0, 4.0), 9.5, 8.0, 4, 4},
        {rolling(100.0, 1.0, 3.0, 6.0, 8.0), 4.5, 3.0, 6, 8},  // eighth-note beats
        {rolling(100.0, 1.0, 1.0, 3.0, 2.0), 8.0, 6.0, 3, 2},  // half-note beats
        {rolling(100.0, 1.0, 1.0, 4.0, 0.0), 5.0, 4.0, 4, 4},  // no usable signature: 4/4
        {stopped, 2.0, 0.0, 4, 4},
    };
    for (const Case& c : cases) {
        zel::ProcessContext context;
        c.position.describe(context);
        EXPECT_TRUE(context.hasTransport);
        EXPECT_EQ(context.isPlaying, c.position.speed != 0.0);
        EXPECT_TRUE(context.tempoValid);
        EXPECT_EQ(context.tempo, c.position.beatsPerMinute);
        EXPECT_TRUE(context.ppqValid);
        EXPECT_DOUBLE_EQ(context.ppqPosition, c.ppq);
        EXPECT_DOUBLE_EQ(context.barStartPpq, c.barStart);
        EXPECT_EQ(context.timeSigNumerator, c.numerator);
        EXPECT_EQ(context.timeSigDenominator, c.denominator);
    }
}

TEST(HostPosition, RollingTransportMovesOnAcrossBarLines) {
    lv2door::HostPosition p = rolling(120.0, 3.0, 3.5, 4.0, 4.0);
    p.advance(48000, 48000.0);  // two beats at 120 bpm
    // Beat 3.5 plus 2 is 5.5, which passes the 4-beat bar once and leaves 1.5 in bar 4.
    EXPECT_DOUBLE_EQ(p.bar, 4.0);
    EXPECT_DOUBLE_EQ(p.barBeat, 1.5);

    p.speed = 0.0;
    p.advance(48000, 48000.0);
    EXPECT_DOUBLE_EQ(p.barBeat, 1.5);
}

}  // namespace
