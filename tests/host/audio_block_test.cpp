// Audio blocks through the built library the way a careless host sends them:
// missing channel pointers, odd event lists, and the processor state around
// each call.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "framework/fp_control.h"
#include "support/test_host.h"

namespace {

using hostkit::EventBatch;
using hostkit::Host;
using hostkit::Instance;
using testhost::BuiltModule;
using testhost::StereoBuffers;

constexpr int32_t kFrames = 64;

bool silent(const std::vector<float>& samples) {
    for (float v : samples)
        if (v != 0.0f) return false;
    return true;
}

bool finite(const std::vector<float>& samples) {
    for (float v : samples)
        if (!std::isfinite(v)) return false;
    return true;
}

class AudioBlockThroughHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        instance = std::make_unique<Instance>(module, host);
        ASSERT_TRUE(instance->valid());
        instance->start(48000.0f, kFrames);
    }
    void queueNote(int32_t frame, uint8_t note = 60) {
        events->clear();
        events->add(frame, 0x90, note, 127);
        instance->sendEvents(*events);
    }
    // A full stereo block; answers whether it is silent.
    bool silentBlock() {
        instance->process(nullptr, buffers.channels, kFrames);
        EXPECT_TRUE(finite(buffers.left) && finite(buffers.right));
        return silent(buffers.left) && silent(buffers.right);
    }

    BuiltModule module;
    Host host;
    std::unique_ptr<Instance> instance;
    std::unique_ptr<EventBatch<1200>> events = std::make_unique<EventBatch<1200>>();
    StereoBuffers buffers{kFrames};
};

TEST_F(AudioBlockThroughHost, BlockWithoutAFirstChannelDropsItsEvents) {
    std::vector<float> spare(kFrames, 0.0f);
    float* nullFirst[2] = {nullptr, spare.data()};
    for (float** outputs : {static_cast<float**>(nullptr), nullFirst}) {
        queueNote(0);
        instance->process(nullptr, outputs, kFrames);
        EXPECT_TRUE(silent(spare));
        EXPECT_TRUE(silentBlock());
        EXPECT_TRUE(silentBlock());
    }
    queueNote(0);
    EXPECT_FALSE(silentBlock());  // the same note, in a block that can play it
}

TEST_F(AudioBlockThroughHost, NullSecondChannelRendersMonoIntoTheFirst) {
    float* monoChannels[2] = {buffers.left.data(), nullptr};
    queueNote(0);
    for (int i = 0; i < 4; ++i) instance->process(nullptr, monoChannels, kFrames);
    EXPECT_TRUE(finite(buffers.left));
    EXPECT_FALSE(silent(buffers.left));
}

TEST_F(AudioBlockThroughHost, OddEventListsAreReadSafely) {
    // Offsets before and far past the block are moved into it, not dropped.
    for (int32_t offset : {-3, 1000000}) {
        SCOPED_TRACE(offset);
        instance->close();
        instance = std::make_unique<Instance>(module, host);
        instance->start(48000.0f, kFrames);
        queueNote(offset);
        silentBlock();
        EXPECT_FALSE(silentBlock());
    }

    // A null entry, a system-exclusive record and more events than a block
    // holds, around a note.
    events->clear();
    events->add(0, 0xB0, 123, 0);
    events->add(0, 0xF0, 0x7E, 0x7F);
    events->events[1].type = 6;
    events->add(0, 0x90, 0, 0);
    events->list.events[2] = nullptr;
    for (int i = 0; i < 1100; ++i) events->add(i % kFrames, static_cast<uint8_t>(0x90 | (i % 16)), 40 + i % 40, 100);
    instance->sendEvents(*events);
    EXPECT_FALSE(silentBlock());
    for (int i = 0; i < 20; ++i) silentBlock();
    EXPECT_EQ(host.otherRequests, 0);  // no MIDI goes back to the host
}

TEST_F(AudioBlockThroughHost, EveryBlockAsksForTimeAndLeavesTheCallersFlushMode) {
    host.answerTime = true;
    host.time.tempo = 140.0;
    host.time.flags = vst::timeFlag::playing | vst::timeFlag::tempoValid | vst::timeFlag::ppqValid;
    const int32_t before = host.timeRequests;
    const zel::FpControlWord original = zel::readFpControl();
    for (bool callerFlushes : {false, true}) {
        zel::writeFpControl(callerFlushes ? original | zel::kFlushToZeroBits : original);
        queueNote(5);
        silentBlock();
        const zel::FpControlWord after = zel::readFpControl();
        zel::writeFpControl(original);
        EXPECT_EQ(after & zel::kFlushToZeroBits, callerFlushes ? zel::kFlushToZeroBits : 0u);
    }
    EXPECT_EQ(host.timeRequests - before, 2);
}

}  // namespace
