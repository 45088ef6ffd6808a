// Dispatcher behaviour the instrument cannot show through the built library:
// overlong names and texts, a Bool parameter, hostile sample rates, the
// switch-on sequence and exceptions thrown below the boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework_test_plugins.h"
#include "shell/entry_callbacks.h"

namespace {

// Sends opcodes through `shell::dispatcher` to a plugin whose texts exceed the limits and which
// records its `prepare` and `reset` calls. Output buffers are filled with a marker byte
// beforehand, so a write past the limit, or on a refused request, shows up. Sample rate and block
// size are observed indirectly: they are sent first and then read from the `prepare` call that
// switch-on causes.
constexpr char kMarker = '\x5A';
const std::string kLong40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
// Must stay below `kLong40`, because globals in one file are built in order of definition. Its 100
// characters exceed the largest limit tested, 64.
const std::string kLong100 = kLong40 + kLong40 + "01234567890123456789";

class LongTextPlugin : public testplug::RecordingPlugin {
public:
    LongTextPlugin() {
        name = kLong100.c_str();
        vendor = kLong100.c_str();
        zel::ParamSpec spec = testplug::floatSpec("level", 0.0f, 1.0f, 0.5f);
        spec.name = kLong100;
        spec.unit = kLong40;
        addParameter(spec);
        addParameter(zel::makeBool("switch", "switch", false));
        programs.push_back({kLong40, {}});
    }
    // Parameter 0 shows the overlong text; parameter 1 throws once a test asks for it. The throw
    // is tested first because the next line returns for any index but 0.
    bool displayOverride(int32_t index, std::string& out, float) override {
        if (index == 1 && throwOnDisplay) throw std::runtime_error("display");
        if (index != 0) return false;
        out = kLong100;
        return true;
    }
    void prepare(double rate, int32_t block) override { prepares.emplace_back(rate, block); }
    void reset() override { calls.push_back("reset"); }

    bool throwOnDisplay = false;
    std::vector<std::pair<double, int32_t>> prepares;
    std::vector<std::string> calls;
};

// Each test gets a fresh plugin and effect. The fixture deletes neither itself and ends the effect
// with the close opcode, so a test must not send close on its own.
class DispatcherLimits : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = new LongTextPlugin();
        effect = shell::createEffect(plugin, nullptr);
        ASSERT_NE(effect, nullptr);
    }
    void TearDown() override {
        // Runs even when the assertion in `SetUp` failed, hence the null check.
        if (effect != nullptr) shell::dispatcher(effect, vst::op::close, 0, 0, nullptr, 0.0f);
    }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return shell::dispatcher(effect, opcode, index, value, ptr, opt);
    }

    LongTextPlugin* plugin = nullptr;
    vst::EffectRecord* effect = nullptr;
};

// `limit` counts characters before the zero. For a program name, bytes 0 to 23 hold text, byte 24
// the zero, and bytes 25 to 199 must still be markers.
TEST_F(DispatcherLimits, TextsStopAtTheirLimitWithOneZero) {
    struct Case {
        int32_t opcode, index;
        size_t limit;
        const std::string& source;
    } cases[] = {
        {vst::op::getProgramName, 0, 24, kLong40},  {vst::op::getProgramNameIndexed, 0, 24, kLong40},
        {vst::op::getEffectName, 0, 32, kLong100},  {vst::op::getVendorText, 0, 64, kLong100},
        {vst::op::getProductText, 0, 64, kLong100}, {vst::op::getParamName, 0, 31, kLong100},
        {vst::op::getParamUnit, 0, 31, kLong40},    {vst::op::getParamDisplay, 0, 31, kLong100},
    };
    for (const Case& c : cases) {
        // Longer than the 100-character source, so an unlimited copy would stay inside the array
        // and be caught by the marker check.
        char buffer[200];
        std::memset(buffer, kMarker, sizeof buffer);
        dispatch(c.opcode, c.index, 0, buffer);
        EXPECT_EQ(std::string(buffer, c.limit), c.source.substr(0, c.limit)) << c.opcode;
        EXPECT_EQ(buffer[c.limit], '\0') << c.opcode;
        for (size_t i = c.limit + 1; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], kMarker) << c.opcode << " @" << i;
    }
}

TEST_F(DispatcherLimits, ProgramNamesByNumberWithAList) {
    char buffer[64];
    std::memset(buffer, kMarker, sizeof buffer);
    EXPECT_EQ(dispatch(vst::op::getProgramNameIndexed, 1, 0, buffer), 0);
    EXPECT_EQ(dispatch(vst::op::getProgramNameIndexed, -1, 0, buffer), 0);
    EXPECT_EQ(buffer[0], kMarker);
    // A valid number answers 1 even without a buffer, so the answer tells whether the program
    // exists.
    EXPECT_EQ(dispatch(vst::op::getProgramNameIndexed, 0, 0, nullptr), 1);
    EXPECT_EQ(dispatch(vst::op::getProgram), 0);
}

TEST_F(DispatcherLimits, PropertyLabelsAndSwitchFlag) {
    vst::ParamProperties props;
    // Nonzero filler exposes fields that the request leaves unwritten.
    std::memset(&props, 0xAA, sizeof props);
    ASSERT_EQ(dispatch(vst::op::getParamProperties, 0, 0, &props), 1);
    EXPECT_EQ(std::string(props.label), kLong100.substr(0, 63));
    EXPECT_EQ(std::string(props.shortLabel), kLong100.substr(0, 7));
    EXPECT_EQ(props.flags, 0);

    // Reuses the record still holding the long labels. Comparing all its bytes with a zeroed one
    // proves that nothing of them remains behind the short texts.
    ASSERT_EQ(dispatch(vst::op::getParamProperties, 1, 0, &props), 1);
    vst::ParamProperties want;
    std::memset(&want, 0, sizeof want);
    std::strcpy(want.label, "switch");
    std::strcpy(want.shortLabel, "switch");
    want.flags = vst::paramFlag::isSwitch;
    EXPECT_EQ(0, std::memcmp(&props, &want, sizeof want));
}

TEST_F(DispatcherLimits, SampleRateMustBeAFinitePositiveNumber) {
    dispatch(vst::op::setSampleRate, 0, 0, nullptr, 48000.0f);
    // None of these may replace the 48000 sent before. NaN needs care because `rate <= 0` is false
    // for it.
    for (float rate : {0.0f, -44100.0f, NAN, INFINITY, -INFINITY})
        dispatch(vst::op::setSampleRate, 0, 0, nullptr, rate);
    dispatch(vst::op::switchOnOff, 0, 1);
    ASSERT_EQ(plugin->prepares.size(), 1u);
    EXPECT_EQ(plugin->prepares[0].first, 48000.0);
    // No block size was sent, so 128 is the value used until a host sets one.
    EXPECT_EQ(plugin->prepares[0].second, 128);
}

TEST_F(DispatcherLimits, SwitchOnPreparesOnceAndAlwaysResets) {
    dispatch(vst::op::switchOnOff, 0, 0);  // off without on: nothing
    EXPECT_TRUE(plugin->prepares.empty());
    EXPECT_TRUE(plugin->calls.empty());
    dispatch(vst::op::setBlockSize, 0, 256);
    dispatch(vst::op::switchOnOff, 0, 1);
    dispatch(vst::op::switchOnOff, 0, 1);  // a second switch-on resets again but need not prepare
    ASSERT_EQ(plugin->prepares.size(), 1u);
    // The rate was never sent here, so 44100 is the starting value; 256 comes from the opcode
    // above.
    EXPECT_EQ(plugin->prepares[0], std::make_pair(44100.0, 256));
    EXPECT_EQ(plugin->calls.size(), 2u);
}

TEST_F(DispatcherLimits, ExceptionsStopAtTheBoundary) {
    plugin->throwOnDisplay = true;
    char buffer[64];
    std::memset(buffer, kMarker, sizeof buffer);
    // The exception from `displayOverride` becomes the answer 0, and the buffer stays untouched.
    EXPECT_EQ(dispatch(vst::op::getParamDisplay, 1, 0, buffer), 0);
    EXPECT_EQ(buffer[0], kMarker);
}

}  // namespace
