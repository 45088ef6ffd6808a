// The engine's render loop: chunking, event timing, slot freeing at the end of
// a release, prepare and reset. Everything is observed through voice, slot,
// envelope and smoothing state, never through the sound itself.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/brisvane.h"
#include "engine/param_index.h"

namespace {

using brisvane::Brisvane;
using brisvane::Envelope;
using brisvane::EnvStage;
using zel::TimedEvent;

constexpr double kRate = 32000.0;  // 1 ms = 32 frames = one full chunk

TimedEvent noteOn(int32_t frame, int32_t note) {
    return {frame, 0x90, static_cast<uint8_t>(note), 100, 3};
}
TimedEvent noteOff(int32_t frame, int32_t note) {
    return {frame, 0x80, static_cast<uint8_t>(note), 0, 3};
}
TimedEvent ignoredController(int32_t frame) {
    return {frame, 0xB0, 2, 0, 3};
}

class ProcessLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Envelope stages of 1 ms, straight segments, full sustain: each
        // stage lasts exactly 32 frames.
        synth->setSampleRate(kRate);
        synth->setParameterPlain(brisvane::kAttack, 1.0f);
        synth->setParameterPlain(brisvane::kDecay, 1.0f);
        synth->setParameterPlain(brisvane::kRelease, 1.0f);
        synth->setParameterPlain(brisvane::kSustain, 100.0f);
        for (int32_t curve : {brisvane::kAttackCurve, brisvane::kDecayCurve, brisvane::kReleaseCurve})
            synth->setParameterPlain(curve, 0.0f);
        ASSERT_EQ(synth->paramPlain(brisvane::kRelease), 1.0f);
        ASSERT_EQ(synth->paramPlain(brisvane::kReleaseCurve), 0.0f);
        synth->resume();
    }

    void block(int32_t frames, std::vector<TimedEvent> events = {}, int32_t numOutputs = 2) {
        left.assign(static_cast<size_t>(frames), 0.0f);
        right.assign(static_cast<size_t>(frames), 7.0f);
        channels[0] = left.data();
        channels[1] = right.data();
        zel::ProcessContext ctx;
        ctx.outputs = channels;
        ctx.numOutputs = numOutputs;
        ctx.numFrames = frames;
        ctx.events = events.data();
        ctx.numEvents = static_cast<int32_t>(events.size());
        ctx.sampleRate = kRate;
        synth->process(ctx);
    }

    std::unique_ptr<Brisvane> synth = std::make_unique<Brisvane>();
    std::vector<float> left, right;
    float* channels[2] = {};
};

// notesGain moves once per chunk, so it counts the chunks a block was cut
// into.
TEST_F(ProcessLoopTest, BlocksAreCutIntoChunksOfAtMost32FramesBetweenEvents) {
    struct Case {
        int32_t frames;
        std::vector<int32_t> eventFrames;
        int32_t chunks;
    };
    const std::vector<Case> cases = {
        {70, {}, 3},                                                                    // 32, 32, 6
        {64, {}, 2},       {65, {}, 3},   {1, {}, 1}, {70, {0}, 3}, {70, {10, 10}, 3},  // 10 | 32, 28
        {70, {33}, 4},                                                                  // 32, 1 | 32, 5
        {96, {32, 64}, 3}, {70, {69}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.eventFrames.size() << " events");
        std::vector<TimedEvent> events;
        for (int32_t frame : c.eventFrames) events.push_back(ignoredController(frame));
        synth->notesGain = 0.0f;
        block(c.frames, events);
        float expected = 0.0f;
        for (int32_t i = 0; i < c.chunks; ++i) expected += (synth->notesGainTarget - expected) * 0.2f;
        EXPECT_EQ(synth->notesGain, expected);
    }
}

TEST_F(ProcessLoopTest, EventTakesEffectAtItsOwnFrame) {
    for (int32_t frame : {0, 10, 31, 63, 64, 100}) {
        SCOPED_TRACE(frame);
        synth->reset();
        block(64, {noteOn(frame, 60)});
        Envelope expected = synth->voices[0].env;
        brisvane::envStart(expected);
        for (int32_t i = frame; i < 64; ++i) brisvane::envTick(expected);
        const Envelope& env = synth->voices[0].env;
        EXPECT_EQ(env.state, expected.state);
        EXPECT_EQ(env.pos, expected.pos);
        EXPECT_EQ(env.level, expected.level);
    }
}

// Whatever releases a note in the middle of a block, after chunks whose
// envelope ticks can wait and a controller move that lets them wait longer,
// the release starts from the level of its own frame.
TEST_F(ProcessLoopTest, ReleaseMidBlockStartsFromTheLevelOfItsFrame) {
    const TimedEvent wheel = {50, 0xB0, 1, 90, 3};
    const TimedEvent pedalDown = {0, 0xB0, 64, 127, 3};
    const std::vector<std::vector<TimedEvent>> cases = {
        {noteOn(0, 60), wheel, noteOff(70, 60)},
        {noteOn(0, 60), wheel, {70, 0xB0, 123, 0, 3}},  // all notes off
        {pedalDown, noteOn(0, 60), noteOff(40, 60), wheel, {70, 0xB0, 64, 0, 3}},
    };
    synth->setParameterPlain(brisvane::kAttack, 10.0f);  // 320 frames: still rising at frame 70
    synth->setParameterPlain(brisvane::kRelease, 10.0f);
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        synth->reset();
        block(128, cases[c]);
        Envelope expected = synth->voices[0].env;
        brisvane::envStart(expected);
        for (int32_t i = 0; i < 70; ++i) brisvane::envTick(expected);
        brisvane::envRelease(expected);
        for (int32_t i = 70; i < 128; ++i) brisvane::envTick(expected);
        const Envelope& env = synth->voices[0].env;
        EXPECT_EQ(env.state, EnvStage::Release);
        EXPECT_EQ(env.startLevel, expected.startLevel);
        EXPECT_EQ(env.pos, expected.pos);
        EXPECT_EQ(env.level, expected.level);
    }
}

TEST_F(ProcessLoopTest, EventsAtTheSameFrameAllApplyBeforeItIsRendered) {
    // The note-off meets an attack that has not produced a sample yet, so the
    // release starts from silence and ends 32 frames later.
    block(64, {noteOn(10, 60), noteOff(10, 60)});
    EXPECT_EQ(synth->voices[0].env.state, EnvStage::Idle);
    EXPECT_EQ(synth->voices[0].env.startLevel, 0.0f);
    EXPECT_EQ(synth->noteSlots[0].note, -1);
    EXPECT_EQ(synth->activeSlotCount(), 0);
}

TEST_F(ProcessLoopTest, SlotIsFreeFromTheFrameAfterItsReleaseEnds) {
    // The release of note 60 runs over frames 0..31 of the second block; the
    // next note takes slot 0 only once that release is over.
    struct Case {
        int32_t noteOnFrame;
        int32_t expectedSlot;
    };
    for (const Case& c : {Case{31, 1}, Case{32, 0}, Case{40, 0}}) {
        SCOPED_TRACE(c.noteOnFrame);
        synth->reset();
        block(64, {noteOn(0, 60)});
        ASSERT_EQ(synth->voices[0].env.state, EnvStage::Sustain);
        block(64, {noteOff(0, 60), noteOn(c.noteOnFrame, 62)});
        EXPECT_EQ(synth->noteSlots[static_cast<size_t>(c.expectedSlot)].note, 62);
        EXPECT_EQ(synth->activeSlotCount(), 1);
        EXPECT_EQ(brisvane::envActive(synth->voices[0].env), c.expectedSlot == 0);
    }
}

TEST_F(ProcessLoopTest, SingleChannelBlockLeavesOtherBuffersAlone) {
    block(64, {noteOn(0, 60)}, 1);
    block(64, {}, 1);
    for (float sample : right) ASSERT_EQ(sample, 7.0f);
    for (float sample : left) ASSERT_TRUE(std::isfinite(sample));
    EXPECT_EQ(synth->voices[0].env.state, EnvStage::Sustain);
}

TEST_F(ProcessLoopTest, ResetAndPrepareLeaveFadingTailVoicesAlone) {
    // With one note allowed, the second note hands the sounding first one to
    // the tail pool for a 4 ms fade: 128 frames at this rate.
    synth->setParameterPlain(brisvane::kNotes, 1.0f);
    block(64, {noteOn(0, 60)});
    block(16, {noteOn(0, 62)});
    const brisvane::Voice& tail = synth->voices[8];
    ASSERT_EQ(tail.env.state, EnvStage::Release);
    ASSERT_EQ(tail.note, 60);
    const double posAfter16 = tail.env.pos;
    EXPECT_EQ(posAfter16, 16.0 / 128.0);

    synth->reset();
    synth->prepare(48000.0, 512);
    EXPECT_EQ(tail.env.state, EnvStage::Release);
    EXPECT_EQ(tail.env.pos, posAfter16);
    EXPECT_EQ(tail.env.sampleRate, 32000.0f);
    EXPECT_EQ(tail.note, 60);
    EXPECT_EQ(synth->voices[0].env.state, EnvStage::Idle);
    EXPECT_EQ(synth->voices[0].env.sampleRate, 48000.0f);
    EXPECT_EQ(synth->activeSlotCount(), 0);

    block(111);
    EXPECT_EQ(tail.env.state, EnvStage::Release);
    block(1);
    EXPECT_EQ(tail.env.state, EnvStage::Idle);
}

TEST_F(ProcessLoopTest, PrepareRestartsControllersAndSmoothing) {
    struct Case {
        double rate;
        float volumeCoef;
    };
    synth->setParameterPlain(brisvane::kVolume, -6.0f);
    const float volume = std::pow(10.0f, 0.05f * synth->paramPlain(brisvane::kVolume));
    for (const Case& c : {Case{50.0, 1.0f}, Case{100.0, 1.0f}, Case{48000.0, 1.0f - std::exp(-1.0f / 480.0f)}}) {
        SCOPED_TRACE(c.rate);
        synth->modWheel = synth->channelPressure = synth->wheelSmoothed = synth->pressureSmoothed = 0.5f;
        synth->notePressure[100] = 0.5f;
        synth->lfos[3].phase = synth->lfos[3].value = 0.5f;
        synth->outputPrimed = true;
        synth->prepare(c.rate, 0);
        EXPECT_EQ(synth->renderRate, static_cast<float>(c.rate));
        EXPECT_EQ(synth->volumeCoef, c.volumeCoef);
        EXPECT_EQ(synth->volumeGain, volume);
        EXPECT_EQ(synth->volumeTarget, volume);
        EXPECT_EQ(synth->voices[7].fmStep, synth->voices[7].fmFreq / static_cast<float>(c.rate));
        EXPECT_EQ(synth->modWheel + synth->channelPressure + synth->wheelSmoothed + synth->pressureSmoothed, 0.0f);
        EXPECT_EQ(synth->notePressure[100], 0.0f);
        EXPECT_EQ(synth->lfos[3].phase + synth->lfos[3].value, 0.0f);
        EXPECT_FALSE(synth->outputPrimed);
    }
}

}  // namespace
