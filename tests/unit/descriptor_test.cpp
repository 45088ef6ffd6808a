// The JSON descriptor and the bulk value exchange of the tooling request.
// The instrument's text is compared with the committed descriptor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "committed_descriptor.h"
#include "engine/brisvane.h"
#include "engine/param_index.h"
#include "framework_test_plugins.h"

namespace {

// Checks `descriptorRequest` through its three commands: describe hands out the JSON text, get-all
// fills an array of plain values, and set-all stores a count followed by that many values. The
// instrument's text is cut into lines and compared with the committed file, while small test
// plugins cover escaping, program lists and a Bool. The bulk test reads the defaults first, edits
// that array and sends it back, so its later checks build on the earlier read.
enum : intptr_t { kDescribe = 1, kSetAll = 2, kGetAll = 3 };

// Copies the text because the plugin keeps the buffer and a later request reuses it. The copy ends
// at the first zero byte, so comparing its size with `answer` also shows that the length leaves
// out the terminator.
std::string describe(zel::Plugin& plugin, int32_t* answer = nullptr) {
    const char* text = nullptr;
    const int32_t length = plugin.descriptorRequest(kDescribe, &text);
    if (answer != nullptr) *answer = length;
    return text == nullptr ? std::string() : std::string(text);
}

TEST(Descriptor, InstrumentTextIsTheCommittedOne) {
    auto synth = std::make_unique<brisvane::Brisvane>();
    int32_t length = 0;
    const std::string text = describe(*synth, &length);
    const std::vector<std::string> expected = testdesc::committedDescriptorLines();
    const std::vector<std::string> actual = testdesc::descriptorLines(text);
    // Stops here if the file could not be opened, since that yields no lines at all. Adding a
    // parameter changes this 52 as well as the 50s and the 51 in `BulkValues`.
    ASSERT_EQ(expected.size(), 52u) << "header, 50 parameters, end";
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "line " << i + 1;
    EXPECT_EQ(static_cast<size_t>(length), text.size());
    // Spot checks of the number format, written out by hand.
    EXPECT_NE(text.find("\"min\":-40,\"max\":6,\"default\":-3,"), std::string::npos);
    // Nine significant digits are enough to read a float back exactly: 0.05f prints as
    // 0.0500000007, and 66.667f as 66.6669998.
    EXPECT_NE(text.find("\"min\":0.0500000007,"), std::string::npos);
    EXPECT_NE(text.find("\"default\":66.6669998,"), std::string::npos);
    EXPECT_NE(text.find("{\"index\":2,\"id\":\"layout\",\"name\":\"Layout\",\"unit\":\"\",\"kind\":\"choice\","
                        "\"min\":0,\"max\":2,\"default\":0,\"skew\":1,\"log\":false,\"decimals\":2,"
                        "\"choices\":[\"Unison\",\"Octaves\",\"Fifths\"]}"),
              std::string::npos);

    // A second request builds the same text again, in the same buffer.
    EXPECT_EQ(describe(*synth), text);
}

TEST(Descriptor, StringsAreEscapedAndProgramsListed) {
    testplug::ProgramPlugin plugin;
    // A quote, a backslash and a newline need escaping, whereas the two UTF-8 bytes and 0x7F pass
    // through unchanged.
    plugin.name = "A \"q\" \\ b\n\xC3\xA9\x7F";
    plugin.programs[1].values.clear();
    // Printed as an unsigned 32-bit number, so -1 becomes 4294967295.
    plugin.uniqueId = -1;
    const std::string text = describe(plugin);
    EXPECT_EQ(text.rfind("{\"sdkTools\":1,\"name\":\"A \\\"q\\\" \\\\ b\\u000a\xC3\xA9\x7F\",", 0), 0u) << text;
    EXPECT_NE(text.find("\"uniqueId\":4294967295,"), std::string::npos);
    EXPECT_NE(text.find("\"isInstrument\":false,\"mpe\":false,\"numInputs\":0,\"numOutputs\":2,"), std::string::npos);
    EXPECT_NE(text.find(",\"kind\":\"int\",\"min\":1,\"max\":16,\"default\":8,\"skew\":1,\"log\":false,"
                        "\"decimals\":2,\"choices\":[]}"),
              std::string::npos);
    const std::string programs =
        "\"programs\":[{\"name\":\"Bright\",\"values\":[-6,12,2]},"
        "{\"name\":\"Half\",\"values\":[]},"
        "{\"name\":\"Extra values\",\"values\":[1,2,1,99,98]}]}";
    // With a shorter text the unsigned subtraction below would wrap and `substr` would throw.
    ASSERT_GE(text.size(), programs.size());
    EXPECT_EQ(text.substr(text.size() - programs.size()), programs);

    testplug::MpePlugin mpe;
    EXPECT_NE(describe(mpe).find("\"mpe\":true,"), std::string::npos);
}

TEST(Descriptor, BulkValues) {
    auto synth = std::make_unique<brisvane::Brisvane>();
    std::vector<float> plain(51, -1.0f);
    EXPECT_EQ(synth->descriptorRequest(kGetAll, plain.data()), 50);
    EXPECT_EQ(plain[0], -3.0f);
    EXPECT_EQ(plain[brisvane::kVoices], 8.0f);
    EXPECT_EQ(plain[50], -1.0f);  // nothing past the last parameter

    // Count, then values, at an odd address.
    auto request = [](int32_t count, const std::vector<float>& values) {
        // The spare first byte puts the count at offset 1 and the values at offset 5, so the
        // plugin has to read them without relying on alignment.
        std::vector<uint8_t> bytes(1 + 4 + 4 * values.size());
        std::memcpy(&bytes[1], &count, 4);
        std::memcpy(&bytes[5], values.data(), 4 * values.size());
        return bytes;
    };
    std::vector<float> values(plain.begin(), plain.begin() + 50);
    values[brisvane::kVolume] = 100.0f;  // above the maximum: stored as the maximum
    values[brisvane::kVoices] = NAN;     // keeps its value
    values[brisvane::kLayout] = 2.0f;

    const auto before = testplug::cellValues(*synth);
    // One value short of the 50 parameters: the whole request is refused, with no cell written and
    // no reset asked for.
    auto shortRequest = request(49, values);
    EXPECT_EQ(synth->descriptorRequest(kSetAll, &shortRequest[1]), 0);
    EXPECT_EQ(testplug::cellValues(*synth), before);
    EXPECT_FALSE(synth->resetPending.load());

    auto full = request(50, values);
    EXPECT_EQ(synth->descriptorRequest(kSetAll, &full[1]), 50);
    // `paramValue` is normalized, so the clamped maximum reads 1, while `paramPlain` gives the
    // choice's own number, 2.
    EXPECT_EQ(synth->paramValue(brisvane::kVolume), 1.0f);
    EXPECT_EQ(synth->paramValue(brisvane::kVoices), before[brisvane::kVoices]);
    EXPECT_EQ(synth->paramPlain(brisvane::kLayout), 2.0f);
    EXPECT_TRUE(synth->resetPending.load());

    for (intptr_t command : {0, 4, -1}) EXPECT_EQ(synth->descriptorRequest(command, plain.data()), 0);
    for (intptr_t command : {1, 2, 3}) EXPECT_EQ(synth->descriptorRequest(command, nullptr), 0);
}

// A NaN fails every ordered comparison, so a bare threshold test would turn the switch off. It
// starts on to make that visible. The request still answers 1, the count it accepted, and no
// change is recorded.
TEST(Descriptor, BulkSetLeavesABoolAloneOnNaN) {
    testplug::RecordingPlugin plugin;
    plugin.addParameter(zel::makeBool("switch", "switch", true));
    struct {
        int32_t count = 1;
        float value = NAN;
    } request;
    EXPECT_EQ(plugin.descriptorRequest(kSetAll, &request), 1);
    EXPECT_EQ(plugin.paramValue(0), 1.0f);
    EXPECT_TRUE(plugin.changes.empty());
}

}  // namespace
