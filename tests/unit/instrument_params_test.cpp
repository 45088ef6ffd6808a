// The instrument's parameter set, checked row by row against the table.
#include <gtest/gtest.h>

#include "engine/brisvane.h"
#include "engine/param_index.h"

using namespace zel;
using brisvane::Brisvane;

namespace {

struct Row {
    const char* id;
    const char* name;
    ParamKind kind;
    float min, max, def, normalized;
    bool log;
    const char* unit;
    int decimals;
    int choices;
};

constexpr ParamKind F = ParamKind::Float, I = ParamKind::Int, C = ParamKind::Choice;

const Row kExpected[50] = {
    {"volume", "Volume", F, -40, 6, -3, 0.8043f, false, "dB", 1, 0},
    {"voices", "Voices", I, 1, 16, 8, 0.4667f, false, "", 0, 0},
    {"layout", "Layout", C, 0, 2, 0, 0, false, "", 2, 3},
    {"octaves", "Octaves", I, 1, 6, 3, 0.4f, false, "", 0, 0},
    {"notes", "Notes", I, 1, 8, 4, 0.4286f, false, "", 0, 0},
    {"coarse", "Coarse", I, -36, 36, 0, 0.5f, false, "st", 0, 0},
    {"fine", "Fine", F, -100, 100, 0, 0.5f, false, "ct", 0, 0},
    {"wave", "Wave", F, 0, 100, 66.667f, 0.6667f, false, "%", 1, 0},
    {"pwm", "PWM", F, 5, 95, 50, 0.5f, false, "%", 0, 0},
    {"spread", "Spread", F, 0, 100, 30, 0.3f, false, "%", 0, 0},
    {"sprmode", "Spread Mode", C, 0, 1, 0, 0, false, "", 2, 2},
    {"drift", "Drift", F, 0, 100, 15, 0.15f, false, "%", 0, 0},
    {"drive", "Drive", F, 0, 100, 0, 0, false, "%", 0, 0},
    {"width", "Width", F, 0, 100, 50, 0.5f, false, "%", 0, 0},
    {"bend", "Bend", I, 0, 24, 2, 0.0833f, false, "st", 0, 0},
    {"syncmode", "Sync Mode", C, 0, 2, 1, 0.5f, false, "", 2, 3},
    {"syncrate", "Sync Rate", F, 0.05f, 20, 1, 0.5f, true, "Hz", 2, 0},
    {"syncskew", "Sync Skew", F, 0, 100, 0, 0, false, "%", 0, 0},
    {"fmdepth", "FM Depth", F, 0, 100, 0, 0, false, "%", 0, 0},
    {"fmratio", "FM Ratio", F, 0.25f, 8, 1, 0.4f, true, "x", 2, 0},
    {"attack", "Attack", F, 1, 5000, 5, 0.189f, true, "ms", 0, 0},
    {"decay", "Decay", F, 1, 5000, 300, 0.6697f, true, "ms", 0, 0},
    {"sustain", "Sustain", F, 0, 100, 80, 0.8f, false, "%", 0, 0},
    {"release", "Release", F, 1, 5000, 250, 0.6483f, true, "ms", 0, 0},
    {"atkcurve", "Atk Curve", F, -100, 100, 30, 0.65f, false, "%", 0, 0},
    {"deccurve", "Dec Curve", F, -100, 100, 60, 0.8f, false, "%", 0, 0},
    {"relcurve", "Rel Curve", F, -100, 100, 60, 0.8f, false, "%", 0, 0},
    {"sublevel", "Sub Level", F, 0, 100, 0, 0, false, "%", 0, 0},
    {"suboct", "Sub Octave", C, 0, 1, 0, 0, false, "", 2, 2},
    {"wheeldest", "Wheel Dest", C, 0, 10, 0, 0, false, "", 2, 11},
    {"wheelamt", "Wheel Amount", F, -100, 100, 0, 0.5f, false, "%", 0, 0},
    {"touchdest", "Touch Dest", C, 0, 10, 0, 0, false, "", 2, 11},
    {"touchamt", "Touch Amount", F, -100, 100, 0, 0.5f, false, "%", 0, 0},
#define LFO_ROWS(n)                                                                          \
    {"lfo" #n "dest", "LFO" #n " Dest", C, 0, 9, 0, 0, false, "", 2, 10},                    \
        {"lfo" #n "shape", "LFO" #n " Shape", C, 0, 3, 0, 0, false, "", 2, 4},               \
        {"lfo" #n "speed", "LFO" #n " Speed", F, 0.05f, 20, 2, 0.6157f, true, "Hz", 2, 0}, { \
        "lfo" #n "depth", "LFO" #n " Depth", F, -100, 100, 0, 0.5f, false, "%", 1, 0         \
    }
    LFO_ROWS(1),
    LFO_ROWS(2),
    LFO_ROWS(3),
    LFO_ROWS(4),
#undef LFO_ROWS
    {"lfomode", "LFO Mode", C, 0, 3, 0, 0, false, "", 2, 4},
};

TEST(InstrumentParams, TableMatchesRowByRow) {
    Brisvane synth;
    ASSERT_EQ(synth.numParams(), 50);
    for (int i = 0; i < 50; ++i) {
        const Row& row = kExpected[i];
        const ParamSpec& spec = synth.params[static_cast<size_t>(i)];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(spec.id, row.id);
        EXPECT_EQ(spec.name, row.name);
        EXPECT_EQ(spec.kind, row.kind);
        EXPECT_EQ(spec.min, row.min);
        EXPECT_EQ(spec.max, row.max);
        EXPECT_EQ(spec.defaultValue, row.def);
        EXPECT_EQ(spec.log, row.log);
        EXPECT_EQ(spec.unit, row.unit);
        EXPECT_EQ(spec.decimals, row.decimals);
        EXPECT_EQ(static_cast<int>(spec.choices.size()), row.choices);
        EXPECT_EQ(spec.skew, 1.0f);
        EXPECT_TRUE(spec.automatable);
        EXPECT_NEAR(synth.paramValue(i), row.normalized, 5e-5f);
    }
}

TEST(InstrumentParams, ChoiceListsAndIdentity) {
    Brisvane synth;
    EXPECT_STREQ(synth.name, "Brisvane");
    EXPECT_STREQ(synth.vendor, "Tallowmere");
    EXPECT_EQ(synth.uniqueId, 1500669038);
    EXPECT_EQ(synth.version, 1330);
    EXPECT_TRUE(synth.isInstrument);
    EXPECT_EQ(synth.numInputs, 0);
    EXPECT_EQ(synth.numOutputs, 2);
    EXPECT_TRUE(synth.programs.empty());
    for (int32_t role : synth.paramRoles) EXPECT_EQ(role, -1);
    const std::vector<std::string> listA = {"Off",      "Pitch", "Wave",      "PWM",   "Spread",
                                            "FM Depth", "Drive", "Sub Level", "Width", "Volume"};
    std::vector<std::string> listB = listA;
    listB.push_back("LFO Depth");
    EXPECT_EQ(synth.params[brisvane::kWheelDest].choices, listB);
    EXPECT_EQ(synth.params[brisvane::kTouchDest].choices, listB);
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(synth.params[static_cast<size_t>(brisvane::lfoParam(n, brisvane::kLfoDest))].choices, listA);
        EXPECT_EQ(synth.params[static_cast<size_t>(brisvane::lfoParam(n, brisvane::kLfoShape))].choices,
                  (std::vector<std::string>{"Sine", "Tri", "Saw", "Sqr"}));
    }
    EXPECT_EQ(synth.params[brisvane::kLfoMode].choices, (std::vector<std::string>{"Free", "Note", "Sync", "S+N"}));
    EXPECT_EQ(synth.params[brisvane::kSubOctave].choices, (std::vector<std::string>{"-1 Oct", "-2 Oct"}));
    EXPECT_EQ(synth.params[43].name, "LFO3 Speed");
}

TEST(InstrumentParams, DefaultTextsAndEntry) {
    Brisvane synth;
    EXPECT_EQ(valueToText(synth.params[brisvane::kVoices], synth.paramPlain(brisvane::kVoices)), "8");
    EXPECT_EQ(valueToText(synth.params[brisvane::kVolume], synth.paramPlain(brisvane::kVolume)), "-3.0");
    EXPECT_EQ(valueToText(synth.params[brisvane::kLayout], synth.paramPlain(brisvane::kLayout)), "Unison");
    EXPECT_EQ(valueToText(synth.params[brisvane::kSyncMode], synth.paramPlain(brisvane::kSyncMode)), "Note");
    EXPECT_EQ(valueToText(synth.params[brisvane::kSubOctave], synth.paramPlain(brisvane::kSubOctave)), "-1 Oct");
    EXPECT_TRUE(synth.textToValue(brisvane::kLayout, "Fifths"));
    EXPECT_EQ(synth.paramPlain(brisvane::kLayout), 2.0f);
    EXPECT_TRUE(synth.textToValue(brisvane::kWheelDest, "LFO Depth"));
    EXPECT_TRUE(synth.textToValue(brisvane::kTouchDest, "LFO Depth"));
    EXPECT_FALSE(synth.textToValue(brisvane::kLfo1Dest, "LFO Depth"));
    EXPECT_TRUE(synth.textToValue(brisvane::kAttack, "5000"));
    EXPECT_EQ(synth.paramValue(brisvane::kAttack), 1.0f);
    EXPECT_TRUE(synth.textToValue(brisvane::kAttack, "0.5"));
    EXPECT_EQ(synth.paramValue(brisvane::kAttack), 0.0f);
}

TEST(InstrumentParams, ConstructionIsQuietAndRandomValuesAreFixed) {
    testing::internal::CaptureStderr();
    Brisvane a;
    Brisvane b;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(a.spreadRandom, b.spreadRandom);
    EXPECT_EQ(a.driftTarget, b.driftTarget);
    for (float v : a.spreadRandom) {
        EXPECT_GE(v, -1.0f);
        EXPECT_LE(v, 1.0f);
    }
    // First draw of xorshift32 from 0xC0FFEE11, computed by hand.
    uint32_t x = 0xC0FFEE11u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    EXPECT_EQ(a.spreadRandom[0], static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    EXPECT_EQ(a.rngState, 0x0BADC0DEu);
    EXPECT_EQ(a.cosTable[0], -1.0f);
    EXPECT_EQ(a.cosTable[2048], a.cosTable[0]);
    EXPECT_EQ(a.cosTable[2049], a.cosTable[1]);
}

}  // namespace
