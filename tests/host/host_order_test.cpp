// The request orders real hosts use, replayed through the built library:
// two scanners that never switch the plug-in on, and a session that is
// created, played, saved and reloaded with the chunk set while running.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_host.h"

using namespace testhost;
using hostkit::EventBatch;
using hostkit::Host;
using hostkit::Instance;

namespace {

constexpr int32_t kParams = 50;

intptr_t canDo(Instance& plugin, const char* question) {
    std::string text = question;
    return plugin.dispatch(vst::op::canDo, 0, 0, text.data());
}

bool allFinite(const StereoBuffers& out) {
    for (size_t i = 0; i < out.left.size(); ++i)
        if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i])) return false;
    return true;
}

TEST(HostOrder, ArdourScanner) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    Host host;
    Instance plugin(module, host);
    ASSERT_TRUE(plugin.valid());
    EXPECT_EQ(plugin.dispatch(vst::op::open), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::getInterfaceVersion), 2400);
    EXPECT_EQ(plugin.effectName(), "Brisvane");
    EXPECT_EQ(plugin.vendorText(), "Tallowmere");
    EXPECT_EQ(plugin.dispatch(vst::op::getCategory), 2);
    EXPECT_EQ(plugin.dispatch(vst::op::getInterfaceVersion), 2400);
    EXPECT_EQ(canDo(plugin, "sendVstEvents"), -1);
    EXPECT_EQ(canDo(plugin, "sendVstMidiEvent"), -1);
    EXPECT_EQ(canDo(plugin, "sendVstMidiEvents"), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::switchOnOff, 0, 0), 0);  // off without ever being on
    plugin.close();
}

TEST(HostOrder, QtractorScannerAsksBeforeOpenAndLoadsTwice) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    Host host;
    host.versionAnswer = 2;
    Instance first(module, host);
    ASSERT_TRUE(first.valid());
    EXPECT_EQ(first.dispatch(vst::op::getCategory), 2);  // before open
    EXPECT_EQ(first.dispatch(vst::op::open), 0);
    EXPECT_EQ(first.effectName(), "Brisvane");
    const std::pair<const char*, intptr_t> questions[] = {
        {"sendVstEvents", -1},      {"sendVstMidiEvent", -1},  {"sendVstTimeInfo", 0},  {"receiveVstEvents", 1},
        {"receiveVstMidiEvent", 1}, {"receiveVstTimeInfo", 1}, {"offline", -1},         {"plugAsChannelInsert", 0},
        {"plugAsSend", 0},          {"mixDryWet", 0},          {"midiProgramNames", 0},
    };
    for (const auto& [question, answer] : questions) EXPECT_EQ(canDo(first, question), answer) << question;
    first.close();

    // The second load is only asked its category and the scanner exits with
    // it open (closed here at the end only to keep leak checkers quiet).
    Instance second(module, host);
    ASSERT_TRUE(second.valid());
    EXPECT_EQ(second.dispatch(vst::op::getCategory), 2);
    EXPECT_EQ(host.versionQuestions, 2);
}

TEST(HostOrder, QuestionsAndAudioBeforeAnySampleRate) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    Host host;
    Instance plugin(module, host);
    // No open, no sample rate, no switch-on.
    EXPECT_EQ(plugin.paramDisplay(0), "-3.0");
    void* chunk = nullptr;
    EXPECT_EQ(plugin.dispatch(vst::op::getChunk, 0, 0, &chunk), 827);
    StereoBuffers out(256);
    EventBatch<8> events;
    events.add(0, 0x90, 60, 100);
    plugin.block(events, nullptr, out.channels, 256);
    EXPECT_TRUE(allFinite(out));
    // Two switch-ons in a row, then a hostile sample rate, then more audio.
    plugin.dispatch(vst::op::switchOnOff, 0, 1);
    plugin.dispatch(vst::op::switchOnOff, 0, 1);
    plugin.dispatch(vst::op::setSampleRate, 0, 0, nullptr, 0.0f);
    plugin.dispatch(vst::op::setSampleRate, 0, 0, nullptr, NAN);
    events.add(10, 0x90, 64, 100);
    plugin.block(events, nullptr, out.channels, 256);
    EXPECT_TRUE(allFinite(out));
}

// Ardour's creation sequence: per parameter can-be-automated, properties,
// value and name; then bypass questions and switch-on.
void ardourCreate(Instance& plugin, std::vector<float>* values = nullptr) {
    EXPECT_EQ(plugin.dispatch(vst::op::open), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::getInterfaceVersion), 2400);
    plugin.dispatch(vst::op::setSampleRate, 0, 0, nullptr, 48000.0f);
    plugin.dispatch(vst::op::setBlockSize, 0, 1024);
    for (int32_t i = 0; i < kParams; ++i) {
        EXPECT_EQ(plugin.dispatch(vst::op::canBeAutomated, i), 1);
        vst::ParamProperties props{};
        EXPECT_EQ(plugin.dispatch(vst::op::getParamProperties, i, 0, &props), 1);
        // No integer-range flag: the host keeps sending 0..1 for stepped parameters.
        EXPECT_EQ(props.flags & (vst::paramFlag::usesIntegerMinMax | vst::paramFlag::usesIntStep), 0) << i;
        const float value = plugin.getParameter(i);
        EXPECT_TRUE(value >= 0.0f && value <= 1.0f);
        if (values != nullptr) values->push_back(value);
        EXPECT_FALSE(plugin.paramName(i).empty());
    }
    EXPECT_EQ(canDo(plugin, "bypass"), -1);
    EXPECT_EQ(plugin.dispatch(vst::op::setBypass, 0, 0), 0);
    plugin.dispatch(vst::op::switchOnOff, 0, 1);
}

TEST(HostOrder, ArdourSessionSaveAndReloadWithChunkWhileRunning) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    Host host;
    StereoBuffers out(1024);
    EventBatch<8> events;

    std::vector<uint8_t> saved;
    std::vector<float> savedValues;
    std::vector<float> freshValues;
    {
        Instance session(module, host);
        ardourCreate(session, &freshValues);
        session.setParameter(1, 0.2f);   // voices
        session.setParameter(0, 0.5f);   // volume
        session.setParameter(49, 1.0f);  // lfomode
        events.add(0, 0x90, 60, 100);
        session.block(events, nullptr, out.channels, 1024);
        session.block(events, nullptr, out.channels, 752);  // a transport jump splits the block
        session.block(events, nullptr, out.channels, 272);
        EXPECT_TRUE(allFinite(out));
        void* chunk = nullptr;
        const intptr_t size = session.dispatch(vst::op::getChunk, 0, 0, &chunk);
        ASSERT_EQ(size, 827);
        saved.assign(static_cast<uint8_t*>(chunk), static_cast<uint8_t*>(chunk) + size);
        EXPECT_EQ(session.dispatch(vst::op::getProgram), 0);
        for (int32_t i = 0; i < kParams; ++i) savedValues.push_back(session.getParameter(i));
        // Stop: the controller messages at the last frame of a block.
        EventBatch<48> stop;
        stop.add(1023, 0xB0, 64, 0);
        for (uint8_t ch = 0; ch < 16; ++ch) {
            stop.add(1023, static_cast<uint8_t>(0xB0 | ch), 123, 0);
            stop.add(1023, static_cast<uint8_t>(0xB0 | ch), 121, 0);
        }
        session.block(stop, nullptr, out.channels, 1024);
        EXPECT_TRUE(allFinite(out));
        session.dispatch(vst::op::switchOnOff, 0, 0);
    }

    Instance reload(module, host);
    ardourCreate(reload);
    for (int32_t i = 0; i < kParams; ++i)
        if (savedValues[static_cast<size_t>(i)] != freshValues[static_cast<size_t>(i)])
            reload.setParameter(i, savedValues[static_cast<size_t>(i)]);
    reload.dispatch(vst::op::switchOnOff, 0, 1);
    reload.dispatch(vst::op::setProgram, 0, 0);
    reload.block(events, nullptr, out.channels, 1024);  // already running
    EXPECT_EQ(reload.dispatch(vst::op::setChunk, 0, static_cast<intptr_t>(saved.size()), saved.data()), 1);
    reload.dispatch(vst::op::switchOnOff, 0, 1);
    for (int32_t i = 0; i < kParams; ++i) EXPECT_EQ(reload.getParameter(i), savedValues[static_cast<size_t>(i)]) << i;
    events.add(0, 0x90, 67, 90);
    reload.block(events, nullptr, out.channels, 1024);
    EXPECT_TRUE(allFinite(out));
    EXPECT_EQ(reload.paramDisplay(1), "4");  // 1 + 0.2 x 15 = 4 voices
}

}  // namespace
