// Mapping and text rules of parameter records.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/param_spec.h"
#include "framework/plugin.h"

using namespace zel;

namespace {

// The log flag comes before the decimals here, while makeFloat takes decimals first, so positional
// arguments can't be copied from one to the other. Skew is set on the finished record; 1 is the
// default. The range isn't checked: tests pass reversed and empty ranges on purpose.
ParamSpec floatSpec(float min, float max, float def = 0, bool log = false, int decimals = 2, float skew = 1) {
    ParamSpec s = makeFloat("", "", min, max, def, "", decimals, log);
    s.skew = skew;
    return s;
}

// Whole-number behaviour comes from the kind alone; the range fields are filled exactly as for a
// float.
ParamSpec intSpec(float min, float max, float def) {
    ParamSpec s = floatSpec(min, max, def);
    s.kind = ParamKind::Int;
    return s;
}

// Sets nothing but the kind, so every other field keeps ParamSpec's own default.
ParamSpec boolSpec() {
    ParamSpec s;
    s.kind = ParamKind::Bool;
    return s;
}

// A plugin with a few parameters, recording parameterChanged calls.
struct SpecHost : Plugin {
    void process(ProcessContext&) override {}
    void parameterChanged(int32_t index, float plain) override {
        ++changes;
        lastIndex = index;
        lastPlain = plain;
    }
    // Counts notifications, so a test can show that a rejected write sent none. The index starts
    // at -1 so that a missing call can't pass for parameter 0.
    int changes = 0;
    int lastIndex = -1;
    float lastPlain = 0;
};

TEST(ParamMapping, NormalizedToPlainTable) {
    const ParamSpec int16 = intSpec(1, 16, 8);
    const ParamSpec choice3 = makeChoice("c", "C", {"A", "B", "C"}, 0);
    const ParamSpec logRate = floatSpec(0.05f, 20, 1, true);
    const ParamSpec skewed = floatSpec(0, 100, 0, false, 2, 0.5f);
    // The reference member may bind to a temporary such as boolSpec(): brace initialization of the
    // aggregate extends its life to that of the array. A constructor in Case would end that.
    struct Case {
        const char* what;
        const ParamSpec& spec;
        float normalized, plain;
    } cases[] = {
        {"int half rounds away", int16, 0.5f, 9},
        {"int bottom", int16, 0.0f, 1},
        {"int top", int16, 1.0f, 16},
        {"choice 0.25 rounds up", choice3, 0.25f, 1},
        {"choice 0.24", choice3, 0.24f, 0},
        {"choice top", choice3, 1.0f, 2},
        {"log geometric middle", logRate, 0.5f, 1.0f},
        {"log bottom", logRate, 0.0f, 0.05f},
        {"skew inverse", skewed, 0.5f, 25.0f},
        {"bool off", boolSpec(), 0.49f, 0},
        {"bool on", boolSpec(), 0.5f, 1},
        {"clamped above", int16, 7.0f, 16},
        {"clamped below", int16, -3.0f, 1},
    };
    for (const Case& c : cases) EXPECT_NEAR(normalizedToPlain(c.spec, c.normalized), c.plain, 1e-5f) << c.what;
}

// A reversed range works with the plain linear formula: (2.5 - 10) / (0 - 10) = 0.75. The
// degenerate cases guard against dividing by zero, where min equals max or a lone choice leaves a
// span of 0, and against the logarithm of a bound that isn't positive.
TEST(ParamMapping, PlainToNormalizedTable) {
    const ParamSpec int16 = intSpec(1, 16, 8);
    const ParamSpec choice3 = makeChoice("c", "C", {"A", "B", "C"}, 0);
    const ParamSpec logRate = floatSpec(0.05f, 20, 1, true);
    const ParamSpec reversed = floatSpec(10, 0);
    const ParamSpec flat = floatSpec(3, 3);
    const ParamSpec badLog = floatSpec(-1, 1, 0, true);
    struct Case {
        const char* what;
        const ParamSpec& spec;
        float plain, normalized;
    } cases[] = {
        {"int default", int16, 8, 7.0f / 15.0f},
        {"choice top", choice3, 2, 1},
        {"choice beyond", choice3, 9, 1},
        {"log beyond range", logRate, 40, 1},
        {"log middle", logRate, 1, 0.5f},
        {"reversed range", reversed, 2.5f, 0.75f},
        {"min equals max", flat, 3, 0},
        {"log with non-positive bound is linear", badLog, 0, 0.5f},
        {"volume +10 dB clamps", floatSpec(-40, 6), 10, 1},
        {"single choice", makeChoice("s", "S", {"Only"}, 0), 0, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(plainToNormalized(c.spec, c.plain), c.normalized, 1e-6f) << c.what;
}

TEST(ParamMapping, FloatRoundTripsInsideTheRange) {
    const ParamSpec specs[] = {floatSpec(-40, 6), floatSpec(1, 5000, 5, true), floatSpec(0, 1, 0, false, 2, 0.3f)};
    // The step is 1/16, exact in binary, so the loop really reaches 1.0 and tests both ends.
    for (const ParamSpec& spec : specs)
        for (float n = 0.0f; n <= 1.0f; n += 0.0625f)
            EXPECT_NEAR(plainToNormalized(spec, normalizedToPlain(spec, n)), n, 2e-6f);
}

// Rounding decides the sign: -0.04 at one decimal must not print as "-0.0", while -0.06 still
// shows "-0.1". Choice values round to an index and clamp to the list, and an empty list gives
// empty text.
TEST(ParamMapping, ValueToTextTable) {
    const ParamSpec oneDecimal = floatSpec(-40, 6, 0, false, 1);
    const ParamSpec choice = makeChoice("c", "C", {"Sine", "Tri"}, 0);
    const ParamSpec noChoices = makeChoice("e", "E", {}, 0);
    struct Case {
        const ParamSpec& spec;
        float plain;
        const char* text;
    } cases[] = {
        {oneDecimal, -0.04f, "0.0"},
        {oneDecimal, -0.06f, "-0.1"},
        {oneDecimal, -3.0f, "-3.0"},
        {intSpec(1, 16, 8), 8.5f, "9"},
        {intSpec(-36, 36, 0), -2.5f, "-3"},
        {choice, 0.6f, "Tri"},
        {choice, 7.0f, "Tri"},
        {choice, -3.0f, "Sine"},
        {noChoices, 0.0f, ""},
        {boolSpec(), 0.5f, "On"},
        {boolSpec(), 0.2f, "Off"},
    };
    for (const Case& c : cases) EXPECT_EQ(valueToText(c.spec, c.plain), c.text);
    // An absurd value stays within the 63-character buffer.
    EXPECT_LE(valueToText(floatSpec(0, 1, 0, false, 60), 3e38f).size(), 63u);
}

// Numbers may carry a trailing unit and clamp to the range: -12 on -40..6 gives 28 / 46. Choices
// match by exact name, not by index, and toggles take two spellings of each word or a number split
// at 0.5.
TEST(ParamMapping, TextEntry) {
    SpecHost host;
    const int volume = host.addParameter(floatSpec(-40, 6, -3, false, 1));
    const int toggle = host.addParameter(boolSpec());
    const int wave = host.addParameter(makeChoice("w", "W", {"Sine", "Saw"}, 0));
    const int empty = host.addParameter(makeChoice("e", "E", {}, 0));
    struct Case {
        int index;
        const char* text;
        bool accepted;
        float normalized;  // checked when accepted
    } cases[] = {
        {volume, "-12 dB", true, 28.0f / 46.0f},
        {volume, "abc", false, 0},
        {volume, "", false, 0},
        {volume, "10", true, 1.0f},
        {volume, "nan", false, 0},
        {volume, "inf", true, 1.0f},
        {volume, "-1e39", true, 0.0f},
        {toggle, "On", true, 1},
        {toggle, "on", true, 1},
        {toggle, "Off", true, 0},
        {toggle, "off", true, 0},
        {toggle, "1", true, 1},
        {toggle, "0.4", true, 0},
        {toggle, "ON", false, 0},
        {wave, "Saw", true, 1},
        {wave, "saw", false, 0},
        {wave, "1", false, 0},
        {empty, "x", false, 0},
    };
    for (const Case& c : cases) {
        // Starting from the middle makes a rejected text visible: the value must still be 0.5
        // afterwards.
        host.setNormalized(c.index, 0.5f);
        EXPECT_EQ(host.textToValue(c.index, c.text), c.accepted) << c.text;
        EXPECT_NEAR(host.paramValue(c.index), c.accepted ? c.normalized : 0.5f, 1e-6f) << c.text;
    }
    EXPECT_FALSE(host.textToValue(volume, nullptr));
    EXPECT_FALSE(host.textToValue(-1, "1"));
    // Four parameters were added, so 4 is the first index past the end.
    EXPECT_FALSE(host.textToValue(4, "1"));
}

TEST(ParamMapping, WritesNotifyWithThePlainValueAndRejectNaN) {
    SpecHost host;
    const int notes = host.addParameter(intSpec(1, 8, 4));
    EXPECT_NEAR(host.paramValue(notes), 3.0f / 7.0f, 1e-6f);
    // The callback must receive the snapped value, 6, not the 6.2 that was written.
    host.setParameterPlain(notes, 6.2f);
    EXPECT_EQ(host.changes, 1);
    EXPECT_EQ(host.lastIndex, notes);
    EXPECT_EQ(host.lastPlain, 6.0f);
    EXPECT_FALSE(host.setNormalized(notes, NAN));
    EXPECT_FALSE(host.setParameterPlain(notes, NAN));
    EXPECT_FALSE(host.setParameterPlain(99, 1.0f));
    EXPECT_EQ(host.changes, 1);
    const int toggle = host.addParameter(boolSpec());
    host.setNormalized(toggle, 1.0f);
    EXPECT_FALSE(host.setParameterPlain(toggle, NAN));  // not read as "off"
    EXPECT_EQ(host.paramValue(toggle), 1.0f);
    EXPECT_EQ(host.changes, 2);
    // Unlike NaN, infinity has an order, so it clamps to the top and is accepted.
    EXPECT_TRUE(host.setNormalized(notes, INFINITY));
    EXPECT_EQ(host.paramValue(notes), 1.0f);
}

TEST(ParamMapping, MakeChoiceFields) {
    const ParamSpec s = makeChoice("layout", "Layout", {"Unison", "Octaves", "Fifths"}, 1);
    EXPECT_EQ(s.kind, ParamKind::Choice);
    EXPECT_EQ(s.unit, "");
    EXPECT_EQ(s.min, 0.0f);
    EXPECT_EQ(s.max, 2.0f);
    EXPECT_EQ(s.defaultValue, 1.0f);
    EXPECT_EQ(s.decimals, 2);
    EXPECT_TRUE(s.automatable);
    // With no choices the maximum stays at 0 instead of count - 1 = -1, which would reverse the
    // range.
    EXPECT_EQ(makeChoice("e", "E", {}, 0).max, 0.0f);
}

// Converting NaN or an out-of-range float to an integer is undefined in C++, so these inputs need
// defined results: 0 for NaN, and the nearest int32 limit otherwise.
TEST(ParamMapping, RoundHalfAwayIsSafeForAnyFloat) {
    EXPECT_EQ(roundHalfAway(2.5f), 3);
    EXPECT_EQ(roundHalfAway(-2.5f), -3);
    EXPECT_EQ(roundHalfAway(NAN), 0);
    EXPECT_EQ(roundHalfAway(1e20f), INT32_MAX);
    EXPECT_EQ(roundHalfAway(-1e20f), INT32_MIN);
}

TEST(LogMessage, WritesPrefixTextAndNewline) {
    // Capture has to start before the call; reading the captured text also ends it and restores
    // stderr.
    testing::internal::CaptureStderr();
    logMessage("count %d vs %d", 49, 50);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[plugin] count 49 vs 50\n");
}

}  // namespace
