// The host's threads at work while its audio thread renders small blocks:
// automation writes and reads, texts for the display, and state, bulk and
// program requests on one "main" thread (the chunk and the descriptor
// return buffers the plug-in owns, so a host asks for them from one thread
// at a time). In the ThreadSanitizer build any unsynchronized access is a
// report; in every build the answers must stay sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "driver.h"

namespace reliability {
namespace {

constexpr int32_t kBlockFrames = 16;
constexpr bool kTsanBuild =
#if defined(BRISVANE_TSAN)
    true;
#else
    false;
#endif

// Shared by the host threads, the audio thread and the test. The two tallies can use relaxed
// increments because their totals are read only after the threads are joined; hostDone is the
// signal that ends the audio loop.
struct Counters {
    std::atomic<int64_t> hostOps{0};
    std::atomic<int32_t> failures{0};
    std::atomic<bool> hostDone{false};
};

void fail(Counters& counters) {
    counters.failures.fetch_add(1, std::memory_order_relaxed);
}

// Chunk get and set, descriptor, bulk set and get, program requests.
void mainThread(Synth& synth, int64_t ops, Counters& counters) {
    Rng rng(1);
    // The bulk write takes the whole struct, count first, while the bulk read fills only the
    // values array.
    struct {
        int32_t count;
        float values[kNumParams];
    } bulk{};
    for (int64_t n = 0; n < ops; ++n) {
        // Draws 4 and 5 both reach the default case, so program requests come twice as often as
        // each other kind.
        switch (rng.between(0, 5)) {
            case 0: {
                const std::vector<uint8_t> chunk = synth.chunk();
                if (chunk.size() != kFreshChunkSize || badChunkFloat(chunk) >= 0)
                    fail(counters);
                else if (rng.chance(0.5) && synth.loadChunk(chunk) != 1)
                    fail(counters);
                break;
            }
            case 1: {
                const char* text = nullptr;
                const intptr_t length = synth.dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 1, &text);
                // The null test comes first because strlen needs a valid pointer. The returned
                // length must match the text, which catches a buffer that is cut short or half
                // rebuilt.
                if (text == nullptr || static_cast<intptr_t>(std::strlen(text)) != length || text[0] != '{')
                    fail(counters);
                break;
            }
            case 2:
                if (synth.dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 3, bulk.values) != kNumParams)
                    fail(counters);
                break;
            case 3:
                bulk.count = kNumParams;
                // One entry gets a plain value between -500 and 500, often outside a parameter's
                // range. The others keep what the last bulk read or earlier writes left in them.
                bulk.values[rng.between(0, kNumParams - 1)] = 1000.0f * (rng.unit() - 0.5f);
                if (synth.dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 2, &bulk) != kNumParams)
                    fail(counters);
                break;
            default:
                synth.dispatch(vst::op::setProgram, 0, 0);
                if (synth.dispatch(vst::op::getProgram) != 0) fail(counters);
                break;
        }
        counters.hostOps.fetch_add(1, std::memory_order_relaxed);
    }
}

void automationThread(Synth& synth, int64_t ops, Counters& counters) {
    Rng rng(2);
    for (int64_t n = 0; n < ops; ++n) {
        const int32_t index = rng.between(0, kNumParams - 1);
        if (rng.chance(0.5)) synth.setParam(index, rng.unit());
        const float v = synth.param(index);
        // Other threads write the same parameters, so only the range is checked, not the value
        // just set. The negated form also counts NaN as a failure, since both comparisons are
        // false for it.
        if (!(v >= 0.0f && v <= 1.0f)) fail(counters);
        counters.hostOps.fetch_add(1, std::memory_order_relaxed);
    }
}

void textThread(Synth& synth, int64_t ops, Counters& counters) {
    Rng rng(3);
    constexpr int32_t kTextOpcodes[] = {vst::op::getParamUnit, vst::op::getParamDisplay, vst::op::getParamName,
                                        vst::op::getProgramName, vst::op::getProgramNameIndexed};
    char text[64];
    for (int64_t n = 0; n < ops; ++n) {
        // The fill holds no zero byte, so a terminator found afterwards was written by this
        // request and is not left over from an earlier one.
        std::memset(text, 0x55, sizeof text);
        const int32_t opcode = rng.pick(kTextOpcodes);
        synth.dispatch(opcode, rng.between(0, kNumParams - 1), 0, text);
        // A buffer whose first byte is still the fill counts as unanswered and passes. Otherwise
        // the terminator must lie within the first kParamTextChars + 1 bytes.
        if (std::memchr(text, 0, vst::kParamTextChars + 1) == nullptr && text[0] != 0x55) fail(counters);
        counters.hostOps.fetch_add(1, std::memory_order_relaxed);
    }
}

TEST(Threads, HostThreadsWhileTheAudioThreadRenders) {
    Synth synth(moduleEntry(), kBlockFrames);
    ASSERT_TRUE(synth.valid());
    synth.start(48000.0f, kBlockFrames);
    const int64_t hostOps = scaled(1000000), minBlocks = scaled(100000);
    Counters counters;
    // blocks and badBlock are plain variables: only the audio thread touches them while it runs,
    // and the test reads them after audio.join().
    int64_t blocks = 0;
    std::string badBlock;
    std::thread audio([&] {
        Rng rng(4);
        // Rendering goes on until the minimum is reached and the host threads are done, so their
        // requests overlap with audio however long they take. A bad block ends it early.
        while (blocks < minBlocks || !counters.hostDone.load(std::memory_order_acquire)) {
            if (blocks % 64 == 0) randomMidi(synth.events, rng, kBlockFrames, 3);
            if (const BadSample bad = synth.render(kBlockFrames)) {
                badBlock = "block " + std::to_string(blocks) + ": " + bad.describe();
                return;
            }
            ++blocks;
        }
    });
    // The host operations are split 1:6:3 between the threads; a total of 1000000 gives 100000,
    // 600000 and 300000. std::ref is needed because std::thread copies its arguments.
    std::thread host[] = {std::thread(mainThread, std::ref(synth), hostOps / 10, std::ref(counters)),
                          std::thread(automationThread, std::ref(synth), hostOps * 6 / 10, std::ref(counters)),
                          std::thread(textThread, std::ref(synth), hostOps * 3 / 10, std::ref(counters))};
    for (std::thread& t : host) t.join();
    // Must come after the host threads are joined and before audio.join(); the audio loop waits
    // for this flag, so joining it first would never return.
    counters.hostDone.store(true, std::memory_order_release);
    audio.join();
    RELIABILITY_FIGURE(
        "threads: %lld host-thread operations on three threads while the audio thread rendered %lld "
        "blocks of %d frames%s",
        static_cast<long long>(counters.hostOps.load()), static_cast<long long>(blocks), kBlockFrames,
        kTsanBuild ? " (ThreadSanitizer)" : "");
    EXPECT_EQ(badBlock, "");
    EXPECT_EQ(counters.failures.load(), 0);
    EXPECT_GE(blocks, minBlocks);
}

// The first two instances of a process, made at the same moment: the shared
// sine table is built once and both play it.
TEST(Threads, TwoInstancesConstructedAtOnce) {
    const EntryPoint entry = moduleEntry();
    std::atomic<int32_t> waiting{2};
    // Declared before the instances, so the hosts are destroyed after them.
    hostkit::Host hosts[2];
    hostkit::Instance made[2];
    auto construct = [&](int32_t k) {
        // Each thread counts itself in and spins until the other has too, so both constructions
        // start almost together. Each then writes only its own slot.
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        made[k] = hostkit::Instance(entry, hosts[k]);
    };
    std::thread first(construct, 0), second(construct, 1);
    first.join();
    second.join();
    ASSERT_TRUE(made[0].valid() && made[1].valid());
    std::vector<float> out[2];
    for (int32_t k = 0; k < 2; ++k) {
        hostkit::Instance& plugin = made[k];
        plugin.setParameter(18, 1.0f);  // full FM depth: the table is heard
        plugin.setSampleRate(48000.0f);
        plugin.dispatch(vst::op::switchOnOff, 0, 1);
        hostkit::EventBatch<1> events;
        events.add(0, 0x90, 69, 100);
        // One buffer holds both channels, 1024 frames of the first and then 1024 of the second, so
        // a single comparison covers both.
        out[k].assign(2 * 1024, 0.0f);
        float* outputs[2] = {out[k].data(), out[k].data() + 1024};
        plugin.block(events, nullptr, outputs, 1024);
        plugin.close();
    }
    // The match must be exact, as both instances get the same settings and note. Two silent
    // outputs would match too, which is why the next check requires a sample other than zero.
    EXPECT_TRUE(out[0] == out[1]);
    EXPECT_NE(std::count(out[0].begin(), out[0].end(), 0.0f), 2 * 1024) << "the note is silent";
}

}  // namespace
}  // namespace reliability
