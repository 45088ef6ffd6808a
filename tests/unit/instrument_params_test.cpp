// What the instrument's parameter set must satisfy: ids unique and as
// committed, defaults inside their ranges, choice lists matching their steps,
// values and texts that survive the trip through the mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "committed_descriptor.h"
#include "engine/brisvane.h"
#include "engine/param_index.h"

using namespace zel;
using brisvane::Brisvane;

namespace {

// Int and Choice parameters hold whole numbers, so the tests compare them exactly; other kinds get
// a tolerance where they pass through the mapping.
bool stepped(const ParamSpec& spec) {
    return spec.kind == ParamKind::Int || spec.kind == ParamKind::Choice;
}

TEST(InstrumentParams, IdsAreUniqueAndKeepTheirIndex) {
    const std::vector<std::string> committed = testdesc::committedDescriptorLines();
    ASSERT_EQ(committed.size(), 52u) << "header, 50 parameters, end";
    Brisvane synth;
    // The list has one line before the parameters and one after them, so parameter i is compared
    // with line i + 1. Stopping here on a size mismatch keeps that index inside the list.
    ASSERT_EQ(synth.params.size() + 2, committed.size());
    std::set<std::string> seen;
    for (size_t i = 0; i < synth.params.size(); ++i) {
        const std::string& id = synth.params[i].id;
        EXPECT_TRUE(seen.insert(id).second) << "id " << id << " is used twice";
        EXPECT_EQ(id, testdesc::stringMember(committed[i + 1], "id"))
            << "parameter " << i << ": saved states and automation know it by its committed id";
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(brisvane::kNumParams));
}

TEST(InstrumentParams, DefaultsSitInsideTheirRangesAndLoadAsTheCell) {
    Brisvane synth;
    for (int32_t i = 0; i < synth.numParams(); ++i) {
        const ParamSpec& spec = synth.params[static_cast<size_t>(i)];
        SCOPED_TRACE(spec.id);
        EXPECT_LT(spec.min, spec.max);
        EXPECT_GE(spec.defaultValue, spec.min);
        EXPECT_LE(spec.defaultValue, spec.max);
        if (stepped(spec)) {
            EXPECT_EQ(spec.defaultValue, std::round(spec.defaultValue));
        }
        // The cell keeps the normalized value, so the default comes back through the mapping with
        // rounding error. The tolerance scales with the range: a span of 100 allows 0.001.
        EXPECT_NEAR(synth.paramPlain(i), spec.defaultValue, 1e-5f * std::fabs(spec.max - spec.min));
        EXPECT_TRUE(spec.automatable);
    }
}

TEST(InstrumentParams, ChoiceCountsMatchTheSteps) {
    Brisvane synth;
    for (int32_t i = 0; i < synth.numParams(); ++i) {
        const ParamSpec& spec = synth.params[static_cast<size_t>(i)];
        if (spec.kind != ParamKind::Choice) {
            EXPECT_TRUE(spec.choices.empty()) << spec.id;
            continue;
        }
        SCOPED_TRACE(spec.id);
        // With a single entry, max would be 0 and the division by it below would give no usable
        // position.
        ASSERT_GE(spec.choices.size(), 2u);
        EXPECT_EQ(spec.min, 0.0f);
        EXPECT_EQ(spec.max, static_cast<float>(spec.choices.size() - 1));
        // Entry k sits at normalized k / (count - 1), shows its name and is
        // found again by it.
        for (size_t k = 0; k < spec.choices.size(); ++k) {
            const float plain = static_cast<float>(k);
            // Exact although k / max may round: with four entries, entry 1 is passed as the float
            // nearest 1/3 and must still come back as 1.
            EXPECT_EQ(normalizedToPlain(spec, plain / spec.max), plain);
            EXPECT_EQ(valueToText(spec, plain), spec.choices[k]);
            // A successful entry also stores the value, which the next line reads back from the
            // cell.
            ASSERT_TRUE(synth.textToValue(i, spec.choices[k].c_str()));
            EXPECT_EQ(synth.paramPlain(i), plain);
        }
        EXPECT_EQ(std::set<std::string>(spec.choices.begin(), spec.choices.end()).size(), spec.choices.size());
    }
}

TEST(InstrumentParams, MappingsRoundTrip) {
    Brisvane synth;
    for (int32_t i = 0; i < synth.numParams(); ++i) {
        const ParamSpec& spec = synth.params[static_cast<size_t>(i)];
        SCOPED_TRACE(spec.id);
        // Steps of 1/64 are exact in binary, and the sweep includes both ends, 0 and 1.
        for (int step = 0; step <= 64; ++step) {
            const float normalized = static_cast<float>(step) / 64.0f;
            const float plain = normalizedToPlain(spec, normalized);
            ASSERT_GE(plain, spec.min) << normalized;
            ASSERT_LE(plain, spec.max) << normalized;
            if (stepped(spec)) {
                EXPECT_EQ(plain, std::round(plain)) << normalized;
                // Many normalized positions fall on one step, so the trip starts from the plain
                // value. With three choices, 33/64 maps to 1, which goes back to 0.5 and not to
                // 33/64.
                EXPECT_EQ(normalizedToPlain(spec, plainToNormalized(spec, plain)), plain) << normalized;
            } else {
                EXPECT_NEAR(plainToNormalized(spec, plain), normalized, 1e-5f) << plain;
            }
            // The shown number reads back as a value that shows the same.
            const std::string text = valueToText(spec, plain);
            ASSERT_TRUE(synth.textToValue(i, text.c_str())) << text;
            // Texts are compared, not values, because the display rounds: the value read back may
            // differ from the one shown.
            EXPECT_EQ(valueToText(spec, synth.paramPlain(i)), text);
        }
    }
}

TEST(InstrumentParams, BindsNoRoles) {
    Brisvane synth;
    // An entry of -1 means that no parameter is bound to the role.
    for (int32_t role : synth.paramRoles) EXPECT_EQ(role, -1);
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
    // Each parameter looks names up in its own choices, so a name that two others accept is
    // refused here.
    EXPECT_FALSE(synth.textToValue(brisvane::kLfo1Dest, "LFO Depth"));
    // Numbers at or beyond an end of the range are accepted, and the cell stops at 1 or 0.
    EXPECT_TRUE(synth.textToValue(brisvane::kAttack, "5000"));
    EXPECT_EQ(synth.paramValue(brisvane::kAttack), 1.0f);
    EXPECT_TRUE(synth.textToValue(brisvane::kAttack, "0.5"));
    EXPECT_EQ(synth.paramValue(brisvane::kAttack), 0.0f);
}

TEST(InstrumentParams, ConstructionIsQuietAndRandomValuesAreFixed) {
    // Capture has to begin before the first construction, or its output would be missed.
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
    // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 and subtracting 1
    // gives -1 up to just below 1: 0xC00000 becomes 1.5, then 0.5.
    EXPECT_EQ(a.spreadRandom[0], static_cast<float>(x >> 8) / 8388608.0f - 1.0f);
    EXPECT_EQ(a.rngState, 0x0BADC0DEu);
    EXPECT_EQ(a.cosTable[0], -1.0f);
    // The table repeats after 2048 entries, and its first two are stored again past the end, so
    // reading one or two entries on from index 2047 needs no wrap.
    EXPECT_EQ(a.cosTable[2048], a.cosTable[0]);
    EXPECT_EQ(a.cosTable[2049], a.cosTable[1]);
}

}  // namespace
