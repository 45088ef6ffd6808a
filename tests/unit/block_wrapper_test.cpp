// The block wrapper seen from a plug-in: which events, buffers, transport and
// lifecycle calls reach process, and the flush-to-zero mode around it. A small
// plug-in records what it receives; the wrapper is the same for any subclass.
#include <gtest/gtest.h>

#include <array>
#include <cfenv>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/fp_control.h"
#include "framework/plugin.h"
#include "tools/host_kit/midi_events.h"

namespace {

using zel::ProcessContext;
using zel::TimedEvent;

// Feeds zel::Plugin the calls a host would make and checks what comes out on both sides.
// BlockProbe stands on the plug-in side and logs prepare, reset and process along with the context
// it was given; FakeHost stands on the host side and logs callback requests. The fixture joins
// them: queue hands over events, run renders one block, and link attaches the callback, without
// which the plug-in has no host to ask. The callback finds its FakeHost through a thread-local
// pointer that is set only while a test runs, so blocks must be processed on the test's own
// thread.
class BlockProbe : public zel::Plugin {
public:
    void prepare(double rate, int32_t maxBlockSize) override {
        calls += "prepare ";
        preparedRate = rate;
        preparedBlockSize = maxBlockSize;
    }
    void reset() override { calls += "reset "; }
    void process(ProcessContext& ctx) override {
        calls += "process ";
        // This copies the context but not what its pointers refer to, so events and first samples
        // are copied out separately while the block is still running.
        seen = ctx;
        events.assign(ctx.events, ctx.events + ctx.numEvents);
        firstSamples.clear();
        // Reads index 0 of each announced output, so a block needs at least one frame and no null
        // among those channels.
        for (int32_t c = 0; c < ctx.numOutputs; ++c) firstSamples.push_back(ctx.outputs[c][0]);
        // The hook runs last: the log is complete even if it throws, and firstSamples shows the
        // outputs before the hook can write to them.
        if (onProcess) onProcess(*this, ctx);
    }

    // Each entry ends in a space, so one string comparison checks both which calls came and in
    // what order.
    std::string calls;
    double preparedRate = 0.0;
    int32_t preparedBlockSize = 0;
    ProcessContext seen;
    std::vector<TimedEvent> events;
    std::vector<float> firstSamples;  // each output's first sample as process found it
    std::function<void(BlockProbe&, ProcessContext&)> onProcess;
};

// A host that answers the time request with its own record and keeps the
// requests it saw.
struct FakeHost {
    bool answerTime = false;
    vst::TimeInfo time{};
    std::vector<int32_t> opcodes;
    intptr_t lastTimeMask = 0;
    std::vector<vst::MidiEvent> received;
    int32_t receivedReserved = -1;
};
// The callback has no user-data argument and ignores the effect record, so this pointer is its
// only way to the current test's host.
thread_local FakeHost* fakeHost = nullptr;

intptr_t fakeHostCallback(vst::EffectRecord*, int32_t opcode, int32_t, intptr_t value, void* ptr, float) {
    FakeHost& host = *fakeHost;
    host.opcodes.push_back(opcode);
    if (opcode == vst::hostOp::getTime) {
        host.lastTimeMask = value;
        // The answer is a pointer cast to an integer, and 0 means no time information. The record
        // lives in the fixture, so it stays valid throughout the block.
        return host.answerTime ? reinterpret_cast<intptr_t>(&host.time) : 0;
    }
    if (opcode == vst::hostOp::processEvents) {
        const auto* list = static_cast<const vst::EventList<zel::kMaxEvents>*>(ptr);
        host.receivedReserved = static_cast<int32_t>(list->reserved);
        // The records are copied by value, so a test can inspect them after the call that
        // delivered them has returned.
        for (int32_t i = 0; i < list->numEvents; ++i)
            host.received.push_back(*reinterpret_cast<const vst::MidiEvent*>(list->events[i]));
    }
    return 0;
}

class BlockWrapperTest : public ::testing::Test {
protected:
    void SetUp() override { fakeHost = &host; }
    void TearDown() override { fakeHost = nullptr; }

    // Not part of SetUp, so a test can first run blocks with no host attached.
    void link() {
        plugin.effect = &record;
        plugin.hostCallback = &fakeHostCallback;
    }
    // Each entry is {frame, status, data1, data2}. The frame stays a signed int, which lets a test
    // queue positions before or beyond the block.
    void queue(std::initializer_list<std::array<int32_t, 4>> events) {
        batch.clear();
        for (const auto& e : events)
            batch.add(e[0], static_cast<uint8_t>(e[1]), static_cast<uint8_t>(e[2]), static_cast<uint8_t>(e[3]));
        plugin.queueEvents(batch.pointer());
    }
    void run(int32_t frames) {
        // Filling with 1.0 makes a channel that was not cleared visible as a non-zero sample.
        left.assign(static_cast<size_t>(frames), 1.0f);
        right.assign(static_cast<size_t>(frames), 1.0f);
        float* outputs[2] = {left.data(), right.data()};
        plugin.processBlock(nullptr, outputs, frames);
    }
    std::vector<int32_t> seenFrames() const {
        std::vector<int32_t> frames;
        for (const TimedEvent& e : plugin.events) frames.push_back(e.frame);
        return frames;
    }

    BlockProbe plugin;
    FakeHost host;
    vst::EffectRecord record{};
    // Twice the 1024 events that the plug-in's queue holds, so a single list can overfill it.
    hostkit::EventBatch<2048> batch;
    std::vector<float> left, right;
};

TEST_F(BlockWrapperTest, EventsAreSortedStablyAndClampedIntoTheBlock) {
    // data1 tags each event with its arrival position.
    queue({{10, 0x90, 1, 100},
           {5, 0x90, 2, 100},
           {64, 0x80, 3, 0},
           {5, 0x90, 4, 100},
           {-3, 0xB0, 5, 1},
           {100, 0x80, 6, 0}});
    // Valid frames are 0..63, so -3 moves to 0 while 64 and 100 both move to 63. Ties keep arrival
    // order: events 2 and 4 at frame 5, then 3 and 6 at frame 63.
    run(64);
    ASSERT_EQ(plugin.seen.numEvents, 6);
    EXPECT_EQ(seenFrames(), (std::vector<int32_t>{0, 5, 5, 10, 63, 63}));
    std::vector<int32_t> arrival;
    for (const TimedEvent& e : plugin.events) arrival.push_back(e.data1);
    EXPECT_EQ(arrival, (std::vector<int32_t>{5, 2, 4, 1, 3, 6}));

    run(64);  // the queue was consumed by the first block
    EXPECT_EQ(plugin.seen.numEvents, 0);
}

TEST_F(BlockWrapperTest, MessageSizeFollowsTheStatusByte) {
    // Below 0xF0 the low nibble is the channel and does not affect the size, so 0xD0 and 0xDF both
    // give 2. From 0xF0 up it selects the message: 0xF1 gives 2, 0xF2 gives 3 and 0xF8 gives 1.
    // The data byte 0x40, which is no status at all, counts as 3.
    const std::vector<std::pair<uint8_t, uint8_t>> cases = {{0x90, 3}, {0x80, 3}, {0xB5, 3}, {0xE0, 3}, {0xC3, 2},
                                                            {0xD0, 2}, {0xDF, 2}, {0x40, 3}, {0xF8, 1}, {0xF0, 1},
                                                            {0xF2, 3}, {0xF1, 2}, {0xF3, 2}, {0xFF, 1}};
    batch.clear();
    // All events share frame 0, so the stable sort keeps them in table order and events[i] can be
    // compared with cases[i].
    for (const auto& c : cases) batch.add(0, c.first, 0x12, 0x34);
    plugin.queueEvents(batch.pointer());
    run(16);
    ASSERT_EQ(plugin.events.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int{cases[i].first});
        EXPECT_EQ(plugin.events[i].status, cases[i].first);
        EXPECT_EQ(plugin.events[i].size, cases[i].second);
        // Both data bytes arrive unchanged even where the size says that one or none of them
        // belongs to the message.
        EXPECT_EQ(plugin.events[i].data1, 0x12);
        EXPECT_EQ(plugin.events[i].data2, 0x34);
    }
}

TEST_F(BlockWrapperTest, HostListSkipsNullAndNonMidiEntries) {
    batch.clear();
    batch.add(1, 0x90, 60, 100);
    batch.add(2, 0xF0, 0, 0);
    batch.events[1].type = 6;  // system exclusive
    batch.add(3, 0x90, 62, 100);
    batch.list.events[3] = nullptr;
    // The count is raised by hand to bring the null entry inside the list. The event added after
    // it, at frame 4, shows that bad entries are skipped and do not end the reading.
    batch.list.numEvents = 4;
    batch.add(4, 0x80, 60, 0);
    plugin.queueEvents(batch.pointer());
    plugin.queueEvents(nullptr);
    // Neither a null list nor a negative count may add anything or disturb the events queued
    // before them.
    batch.list.numEvents = -1;
    plugin.queueEvents(batch.pointer());
    run(16);
    EXPECT_EQ(seenFrames(), (std::vector<int32_t>{1, 3, 4}));
}

TEST_F(BlockWrapperTest, HostListAtAnUnalignedAddressIsRead) {
    // A packed copy of a two-event list and its records, one byte off.
    batch.clear();
    batch.add(7, 0x90, 60, 100);
    batch.add(2, 0x80, 61, 0);
    // One spare byte, the list header, two pointers, then two 32-byte records. Starting one byte
    // in puts the list, its pointers and its records at odd addresses.
    std::vector<unsigned char> bytes(1 + vst::kEventListPointersOffset + 2 * sizeof(void*) + 2 * 32);
    unsigned char* list = bytes.data() + 1;
    unsigned char* records = list + vst::kEventListPointersOffset + 2 * sizeof(void*);
    // Copies the header only. The pointers are written in the loop below, because they must lead
    // to the packed records and not back into the batch.
    std::memcpy(list, &batch.list, vst::kEventListPointersOffset);
    for (int i = 0; i < 2; ++i) {
        unsigned char* record = records + 32 * i;
        std::memcpy(record, &batch.events[i], 32);
        // The destination is not aligned for a pointer, so the address goes in as bytes instead of
        // through an assignment.
        std::memcpy(list + vst::kEventListPointersOffset + sizeof(void*) * static_cast<size_t>(i), &record,
                    sizeof record);
    }
    plugin.queueEvents(list);
    run(16);
    ASSERT_EQ(plugin.events.size(), 2u);
    EXPECT_EQ(plugin.events[0].frame, 2);
    EXPECT_EQ(plugin.events[0].data1, 61);
    EXPECT_EQ(plugin.events[1].frame, 7);
    EXPECT_EQ(plugin.events[1].status, 0x90);
}

TEST_F(BlockWrapperTest, QueueHoldsAtMost1024EventsAcrossCalls) {
    batch.clear();
    for (int i = 0; i < 1000; ++i) batch.add(0, 0x90, 60, 1);
    plugin.queueEvents(batch.pointer());
    batch.clear();
    for (int i = 0; i < 100; ++i) batch.add(1, 0x80, 60, 0);
    plugin.queueEvents(batch.pointer());
    // The second list brings the total to 1100, so its first 24 events fit and the other 76 are
    // dropped. The limit applies on queueing, before a block runs.
    EXPECT_EQ(plugin.inEventCount, 1024);
    run(8);
    EXPECT_EQ(plugin.seen.numEvents, 1024);
    EXPECT_EQ(plugin.events.back().frame, 1);

    batch.clear();
    for (int i = 0; i < 1500; ++i) batch.add(i, 0x90, 60, 1);
    plugin.queueEvents(batch.pointer());
    // The block is longer than the last frame, 1499, so clamping cannot hide which events were
    // kept. A final frame of 1023 shows that the earliest 1024 stay.
    run(2048);
    ASSERT_EQ(plugin.seen.numEvents, 1024);
    EXPECT_EQ(plugin.events.back().frame, 1023);
}

TEST_F(BlockWrapperTest, OutputsAreClearedExceptBuffersSharedWithInputs) {
    std::vector<float> a(32, 1.0f), b(32, 1.0f), c(32, 1.0f);
    float* inputs[1] = {a.data()};
    // Output 0 is the input buffer itself, as in in-place processing. Clearing it would wipe the
    // input before process reads it, so it must still hold 1.0 while b is zeroed.
    float* outputs[2] = {a.data(), b.data()};
    plugin.numInputs = 1;
    plugin.processBlock(inputs, outputs, 32);
    EXPECT_EQ(plugin.firstSamples, (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(b[31], 0.0f);

    // Null inputs share nothing, whatever numInputs says.
    std::fill(a.begin(), a.end(), 1.0f);
    plugin.numInputs = 2;
    plugin.processBlock(nullptr, outputs, 32);
    EXPECT_EQ(plugin.firstSamples, (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(a[31], 0.0f);

    // Only the first numInputs input pointers are compared.
    std::fill(c.begin(), c.end(), 1.0f);
    float* twoInputs[2] = {b.data(), c.data()};
    float* outputsC[2] = {b.data(), c.data()};
    // The second input and output are the same buffer too, but index 1 lies beyond numInputs, so c
    // counts as a plain output and is cleared.
    plugin.numInputs = 1;
    plugin.processBlock(twoInputs, outputsC, 32);
    EXPECT_EQ(c[0], 0.0f);
}

TEST_F(BlockWrapperTest, MissingOutputChannelsAreHandled) {
    // No first channel: nothing is rendered and the queued events are gone.
    std::vector<float> buffer(16, 1.0f);
    float* nullFirst[2] = {nullptr, buffer.data()};
    // The cast gives both entries the type float**; a bare nullptr would leave the loop's list
    // without a common element type.
    for (float** outputs : {static_cast<float**>(nullptr), nullFirst}) {
        queue({{0, 0x90, 60, 100}});
        plugin.calls.clear();
        plugin.processBlock(nullptr, outputs, 16);
        // Looks for process alone, so the test does not depend on whether prepare was called for
        // these blocks.
        EXPECT_EQ(plugin.calls.find("process"), std::string::npos);
        EXPECT_EQ(plugin.inEventCount, 0);
    }
    // The second channel of that block is silent, not left as it was.
    EXPECT_EQ(buffer, std::vector<float>(16, 0.0f));
    buffer.assign(16, 1.0f);
    // A null second channel leaves a mono block in the first.
    float* nullSecond[2] = {buffer.data(), nullptr};
    plugin.processBlock(nullptr, nullSecond, 16);
    EXPECT_EQ(plugin.seen.numOutputs, 1);
    // Confirms that the events queued for the unrendered blocks do not turn up late in the next
    // block that renders.
    EXPECT_EQ(plugin.seen.numEvents, 0);
    EXPECT_EQ(plugin.firstSamples, (std::vector<float>{0.0f}));
}

TEST_F(BlockWrapperTest, PrepareAndResetComeBeforeProcess) {
    struct Case {
        int32_t announced;
        int32_t frames;
        int32_t expectedPrepareSize;
        int32_t blockSizeAfter;
    };
    // An announced size above 0 is what prepare receives, even when the block is longer; 0 or a
    // negative size falls back to the block's length. Afterwards blockSize holds the larger of the
    // two: 128 and 512 leave 512, 1024 and 64 leave 1024.
    for (const Case& c :
         {Case{128, 512, 128, 512}, Case{1024, 64, 1024, 1024}, Case{0, 64, 64, 64}, Case{-5, 48, 48, 48}}) {
        SCOPED_TRACE(c.announced);
        // A new probe for each case, because being prepared carries over from one block to the
        // next.
        BlockProbe probe;
        probe.setSampleRate(96000.0);
        probe.setBlockSize(c.announced);
        std::vector<float> l(static_cast<size_t>(c.frames)), r(static_cast<size_t>(c.frames));
        float* outputs[2] = {l.data(), r.data()};
        probe.processBlock(nullptr, outputs, c.frames);
        EXPECT_EQ(probe.calls, "prepare process ");
        EXPECT_EQ(probe.preparedRate, 96000.0);
        EXPECT_EQ(probe.preparedBlockSize, c.expectedPrepareSize);
        EXPECT_EQ(probe.blockSize.load(), c.blockSizeAfter);
        EXPECT_TRUE(probe.prepared.load());
    }

    plugin.resume();
    // Drops whatever resume logged. With the plug-in already prepared, the two blocks below show
    // one request leading to a single reset, in the first of them.
    plugin.calls.clear();
    plugin.requestReset();
    run(600);
    run(600);
    EXPECT_EQ(plugin.calls, "reset process process ");
    EXPECT_EQ(plugin.blockSize.load(), 600);

    // A new rate makes the next block prepare again, and that comes ahead of the pending reset.
    // The size passed is the stored 600, not the 16 frames of this block.
    plugin.setSampleRate(22050.0);
    plugin.requestReset();
    plugin.calls.clear();
    run(16);
    EXPECT_EQ(plugin.calls, "prepare reset process ");
    EXPECT_EQ(plugin.preparedBlockSize, 600);
}

struct Positions {
    double ppq, tempo, barStart, cycleStart, cycleEnd, samplePosition;
    int32_t numerator, denominator;
};

// Compares with exact equality, which works because the values are handed through from the record
// or left at their defaults, with no arithmetic in between.
void expectPositions(const ProcessContext& ctx, const Positions& expected) {
    EXPECT_EQ(ctx.ppqPosition, expected.ppq);
    EXPECT_EQ(ctx.tempo, expected.tempo);
    EXPECT_EQ(ctx.barStartPpq, expected.barStart);
    EXPECT_EQ(ctx.cycleStartPpq, expected.cycleStart);
    EXPECT_EQ(ctx.cycleEndPpq, expected.cycleEnd);
    EXPECT_EQ(ctx.samplePosition, expected.samplePosition);
    EXPECT_EQ(ctx.timeSigNumerator, expected.numerator);
    EXPECT_EQ(ctx.timeSigDenominator, expected.denominator);
}

TEST_F(BlockWrapperTest, TransportComesFromTheHostTimeRecord) {
    namespace flag = vst::timeFlag;
    vst::TimeInfo full{};
    full.samplePos = 4410.0;
    full.ppqPos = 7.5;
    full.tempo = 93.0;
    full.barStartPos = 4.0;
    full.cycleStartPos = 2.0;
    full.cycleEndPos = 10.0;
    full.timeSigNumerator = 7;
    full.timeSigDenominator = 8;

    // Without a link or an answer every default stays.
    run(8);
    EXPECT_TRUE(host.opcodes.empty());
    // First a linked host that answers 0, then one that answers with only the playing flag. In the
    // second round the record is full of values, yet all but the sample position stay at their
    // defaults, because each of the others needs its own valid flag.
    for (bool answer : {false, true}) {
        link();
        host.answerTime = answer;
        host.time = full;
        host.time.flags = answer ? flag::playing : 0;
        run(8);
        const ProcessContext& ctx = plugin.seen;
        // The request reaches the host with the same mask whether or not it is answered.
        EXPECT_EQ(host.lastTimeMask, 0x3E00);
        EXPECT_EQ(ctx.hasTransport, answer);
        EXPECT_EQ(ctx.isPlaying, answer);
        EXPECT_FALSE(ctx.isRecording || ctx.isCycleActive || ctx.tempoValid || ctx.ppqValid);
        expectPositions(ctx, {0.0, 120.0, 0.0, 0.0, 0.0, answer ? 4410.0 : 0.0, 4, 4});
    }

    host.time.flags = flag::playing | flag::cycleActive | flag::recording | flag::ppqValid | flag::tempoValid |
                      flag::barsValid | flag::cycleValid | flag::timeSigValid;
    run(8);
    const ProcessContext& ctx = plugin.seen;
    EXPECT_TRUE(ctx.isPlaying && ctx.isCycleActive && ctx.isRecording && ctx.ppqValid && ctx.tempoValid);
    expectPositions(ctx, {7.5, 93.0, 4.0, 2.0, 10.0, 4410.0, 7, 8});
    // No rate is set in this test, so this is the plug-in's default.
    EXPECT_EQ(ctx.sampleRate, 44100.0);
    EXPECT_EQ(ctx.numFrames, 8);
}

TEST_F(BlockWrapperTest, OutgoingMidiReachesTheHostOnlyFromMidiProducers) {
    plugin.onProcess = [](BlockProbe& p, ProcessContext&) {
        // The fields are frame, status, data1, data2 and size. The hook fills the outgoing queue
        // directly, together with its count.
        p.outEvents[0] = TimedEvent{3, 0x90, 64, 90, 3};
        p.outEvents[1] = TimedEvent{9, 0x80, 64, 0, 3};
        p.outEventCount = 2;
    };
    link();
    run(16);  // producesMidi is false: discarded
    EXPECT_TRUE(host.received.empty());
    // The count returns to 0 for discarded events as well; otherwise they would be sent once
    // producesMidi is turned on below.
    EXPECT_EQ(plugin.outEventCount, 0);

    plugin.producesMidi = true;
    run(16);
    ASSERT_EQ(host.received.size(), 2u);
    EXPECT_EQ(host.receivedReserved, 0);
    const vst::MidiEvent& first = host.received[0];
    EXPECT_EQ(first.type, vst::kEventTypeMidi);
    EXPECT_EQ(first.byteSize, 32);
    EXPECT_EQ(first.deltaFrames, 3);
    // The bitwise OR is 0 only if all three fields are 0.
    EXPECT_EQ(first.flags | first.noteLength | first.noteOffset, 0);
    EXPECT_EQ(std::vector<int>(first.midiData, first.midiData + 4), (std::vector<int>{0x90, 64, 90, 0}));
    EXPECT_EQ(host.received[1].deltaFrames, 9);
    EXPECT_EQ(plugin.outEventCount, 0);

    // Nothing carries over into a block that produces nothing.
    plugin.onProcess = nullptr;
    host.received.clear();
    run(16);
    EXPECT_TRUE(host.received.empty());
}

// The flush-to-zero mode is on while process computes and the caller's mode
// is back afterwards, also when process throws. Values pass through volatile
// memory so the arithmetic stays inside process. Only control bits are
// compared: the same register also carries sticky status flags.
TEST_F(BlockWrapperTest, FlushToZeroIsOnOnlyInsideTheBlock) {
    // Below the smallest normal float, about 1.18e-38, so multiplying by one gives 0 with flushing
    // on and keeps a non-zero value with it off.
    volatile float denormal = 1e-40f;
    volatile float one = 1.0f;
    volatile float product = -1.0f;
    zel::FpControlWord inside = 0;
    plugin.onProcess = [&](BlockProbe&, ProcessContext&) {
        inside = zel::readFpControl();
        product = denormal * one;
    };
    const zel::FpControlWord original = zel::readFpControl();
    // The checks at the end expect the bits to be clear again, which means something only if the
    // test starts with them clear.
    ASSERT_EQ(original & zel::kFlushToZeroBits, 0u);

    struct Case {
        bool callerFlushes;
        int rounding;
    };
    // The rounding mode shares the concern: the wrapper has to give back the caller's upward
    // rounding, and must leave flushing on for a caller that already had it on.
    for (const Case& c : {Case{false, FE_TONEAREST}, Case{false, FE_UPWARD}, Case{true, FE_TONEAREST}}) {
        SCOPED_TRACE(c.callerFlushes);
        // Written before fesetround, because the rounding mode can sit in the same register and
        // would be overwritten by the whole word.
        zel::writeFpControl(c.callerFlushes ? original | zel::kFlushToZeroBits : original);
        std::fesetround(c.rounding);
        inside = 0;
        product = -1.0f;
        run(8);
        const zel::FpControlWord after = zel::readFpControl();
        const int roundingAfter = std::fegetround();
        // The results are saved and the original mode restored before the expectations run, so the
        // comparisons are not made with flushing or upward rounding in force.
        zel::writeFpControl(original);
        EXPECT_EQ(product, 0.0f);
        EXPECT_EQ(inside & zel::kFlushToZeroBits, zel::kFlushToZeroBits);
        EXPECT_EQ(after & zel::kFlushToZeroBits, c.callerFlushes ? zel::kFlushToZeroBits : 0u);
        EXPECT_EQ(roundingAfter, c.rounding);
    }

    plugin.onProcess = [](BlockProbe&, ProcessContext&) { throw std::runtime_error("render failed"); };
    EXPECT_THROW(run(8), std::runtime_error);
    // The exception leaves processBlock early, so the mode has to be restored during unwinding and
    // not by a statement at the end of the block.
    EXPECT_EQ(zel::readFpControl() & zel::kFlushToZeroBits, 0u);
    volatile float outside = denormal * one;
    // Besides the control bits, the arithmetic itself shows that denormals survive again outside
    // the block.
    EXPECT_NE(outside, 0.0f);
}

}  // namespace
