// Non-numbers, infinities, extremes and out-of-range values through every
// path that writes a parameter: the host's normalized write, text entry and
// the bulk write of plain values. Afterwards every cell must hold a finite
// normalized value, the saved state only finite numbers, and the next
// blocks finite audio within the output bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "driver.h"

namespace reliability {
namespace {

const float kSpecials[] = {NAN, -NAN, INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, -0.0f, 1.5f, -0.2f};
const std::string kTexts[] = {"nan", "inf", "1e39", "", std::string(300, '7')};

// A running instance with a chord held, so the values reach sounding voices.
class ParameterSpecials : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(synth.valid());
        synth.start(48000.0f, 256);
        for (int32_t note : {36, 60, 67, 79}) synth.noteOn(0, note, 120);
        ASSERT_FALSE(synth.render(256));
    }

    void expectCellInRange(int32_t index, const std::string& written) {
        const float stored = synth.param(index);
        EXPECT_TRUE(stored >= 0.0f && stored <= 1.0f)
            << "parameter " << index << " given " << written << " reads back " << stored;
    }

    // The checks every write path ends with: cells, saved state, display
    // texts within their limit, and the next blocks.
    void expectSound(const std::string& what) {
        EXPECT_EQ(badCell(synth), -1) << what;
        EXPECT_EQ(badChunkFloat(synth.chunk()), -1) << what << ": a stored value is not finite";
        char display[64];
        for (int32_t i = 0; i < kNumParams; ++i) {
            std::memset(display, 0x55, sizeof display);
            synth.dispatch(vst::op::getParamDisplay, i, 0, display);
            EXPECT_NE(std::memchr(display, 0, vst::kParamTextChars + 1), nullptr) << what << ": display of " << i;
        }
        for (int32_t block = 0; block < 3; ++block) {
            const BadSample bad = synth.render(256);
            EXPECT_FALSE(bad) << what << ": " << bad.describe();
        }
    }

    Synth synth{moduleEntry()};
};

TEST_F(ParameterSpecials, HostWritesOfSpecialValues) {
    for (int32_t index = 0; index < kNumParams; ++index) {
        for (float value : kSpecials) {
            synth.setParam(index, value);
            expectCellInRange(index, std::to_string(value));
        }
        expectSound("after special writes to parameter " + std::to_string(index));
    }
}

TEST_F(ParameterSpecials, TextEntryOfSpecialTexts) {
    for (int32_t index = 0; index < kNumParams; ++index) {
        for (const std::string& text : kTexts) {
            std::string host = text;  // the host's own, writable buffer
            const intptr_t answer = synth.dispatch(vst::op::textToParam, index, 0, host.data());
            EXPECT_TRUE(answer == 0 || answer == 1) << answer;
            expectCellInRange(index, "text \"" + text.substr(0, 8) + "\"");
        }
        expectSound("after special texts for parameter " + std::to_string(index));
    }
}

// The tooling's bulk write takes plain values for all parameters at once;
// each special value goes to every parameter in one request.
TEST_F(ParameterSpecials, BulkWriteOfSpecialPlainValues) {
    struct {
        int32_t count;
        float values[kNumParams];
    } request{};
    for (float value : kSpecials) {
        request.count = kNumParams;
        std::fill(std::begin(request.values), std::end(request.values), value);
        synth.dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 2, &request);
        expectSound("after a bulk write of " + std::to_string(value));
        float readBack[kNumParams];
        synth.dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 3, readBack);
        for (int32_t i = 0; i < kNumParams; ++i)
            EXPECT_TRUE(std::isfinite(readBack[i])) << "plain value of " << i << " after a bulk write of " << value;
    }
}

}  // namespace
}  // namespace reliability
