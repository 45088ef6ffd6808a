// Every dispatcher opcode from -1 to 2000 with hostile arguments, on a fresh
// instance and on a running one with notes sounding. Unknown requests must
// answer 0, and none of these calls may change a parameter or the saved
// state: the only writers among them (set chunk, text entry) get bytes that
// are no chunk and no number.
//
// The product is pruned only where a dimension cannot reach the plug-in:
// every opcode gets every index, pointer, value and opt, but each opcode
// gets its own two instances, and the state checks and a rendered block
// follow each opcode's 240 calls rather than each call.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <set>

#include "driver.h"

namespace reliability {
namespace {

constexpr int32_t kIndices[] = {INT_MIN, -1, 0, 49, 50, INT_MAX};
constexpr intptr_t kValues[] = {0, 1, -1, INT_MAX};
const float kOpts[] = {0.0f, 1.0f, NAN, INFINITY, -INFINITY, -44100.0f};
constexpr size_t kBufferBytes = 1024;

const std::set<int32_t> kListedOpcodes = {1,  2,  3,  5,  6,  7,  8,  10, 11, 12, 23, 24, 25, 26, 27, 29,
                                          33, 34, 35, 45, 47, 48, 49, 50, 51, 52, 56, 58, 77, 78, 79};

// INT_MAX readable zero bytes for set chunk with that length, reserved
// lazily by the kernel. Null where the address space has no room (32-bit).
const uint8_t* hugeZeroBuffer() {
    static void* mapping = [] {
        void* p =
            mmap(nullptr, static_cast<size_t>(INT_MAX), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }();
    return static_cast<const uint8_t*>(mapping);
}

struct SweepFigures {
    int64_t calls = 0;
    int64_t skippedHugeChunk = 0;
    int32_t failures = 0;
};

// Reports a failure, but only the first few in full.
#define SWEEP_FAILURE(figures, ...)                                   \
    do {                                                              \
        if (++(figures).failures <= 20) ADD_FAILURE() << __VA_ARGS__; \
    } while (0)

void sweepOpcode(int32_t opcode, bool sounding, SweepFigures& figures) {
    Synth synth(moduleEntry());
    ASSERT_TRUE(synth.valid());
    if (sounding) {
        synth.start(48000.0f, 512);
        for (int32_t note : {48, 60, 64, 67}) synth.noteOn(0, note, 110);
        ASSERT_FALSE(synth.render(256));
    }
    const std::array<float, kNumParams> paramsBefore = synth.params();
    const std::vector<uint8_t> chunkBefore = synth.chunk();
    const char* state = sounding ? "running instance" : "fresh instance";

    alignas(8) uint8_t buffer[kBufferBytes];
    for (int32_t index : kIndices)
        for (bool withBuffer : {false, true})
            for (intptr_t value : kValues)
                for (float opt : kOpts) {
                    void* ptr = nullptr;
                    if (withBuffer) {
                        std::memset(buffer, 0, sizeof buffer);
                        ptr = buffer;
                        if (opcode == vst::op::setChunk && value == INT_MAX) {
                            ptr = const_cast<uint8_t*>(hugeZeroBuffer());
                            if (ptr == nullptr) {
                                ++figures.skippedHugeChunk;
                                continue;
                            }
                        }
                    }
                    intptr_t answer;
                    if (opcode == vst::op::processEvents) {
                        RealtimeScope realtime;  // an audio-thread request
                        answer = synth.dispatch(opcode, index, value, ptr, opt);
                    } else {
                        answer = synth.dispatch(opcode, index, value, ptr, opt);
                    }
                    ++figures.calls;
                    if (answer != 0 && kListedOpcodes.count(opcode) == 0)
                        SWEEP_FAILURE(figures, "unlisted opcode " << opcode << " answered " << answer << " (index "
                                                                  << index << ", value " << value << ", opt " << opt
                                                                  << ", " << (withBuffer ? "buffer" : "null")
                                                                  << ") on a " << state);
                }

    const std::array<float, kNumParams> paramsAfter = synth.params();
    for (int32_t i = 0; i < kNumParams; ++i)
        if (bitsOf(paramsAfter[static_cast<size_t>(i)]) != bitsOf(paramsBefore[static_cast<size_t>(i)]))
            SWEEP_FAILURE(figures, "opcode " << opcode << " changed parameter " << i << " from "
                                             << paramsBefore[static_cast<size_t>(i)] << " to "
                                             << paramsAfter[static_cast<size_t>(i)] << " on a " << state);
    if (synth.chunk() != chunkBefore)
        SWEEP_FAILURE(figures, "opcode " << opcode << " changed the state on a " << state);
    for (int32_t block = 0; block < 2; ++block)
        if (const BadSample bad = synth.render(64))
            SWEEP_FAILURE(figures, "after opcode " << opcode << " on a " << state << ": " << bad.describe());
}

TEST(OpcodeSweep, EveryOpcodeWithHostileArgumentsIsHarmless) {
    SweepFigures figures;
    const auto begin = std::chrono::steady_clock::now();
    for (int32_t opcode = -1; opcode <= 2000; ++opcode) {
        if (opcode == vst::op::close) continue;  // ends the instance; below
        for (bool sounding : {false, true}) sweepOpcode(opcode, sounding, figures);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    RELIABILITY_FIGURE(
        "opcode sweep: %lld dispatcher calls over opcodes -1..2000 on 4002 instances in %.1f s, "
        "%lld set-chunk calls of length INT_MAX skipped (no address space), %d failures",
        static_cast<long long>(figures.calls), seconds, static_cast<long long>(figures.skippedHugeChunk),
        figures.failures);
    EXPECT_EQ(figures.failures, 0);
}

// Close with odd arguments ends a fresh and a sounding instance (the
// sanitizer builds see any leak or use after free), and a record whose
// object is gone answers 0 to everything and renders nothing.
TEST(OpcodeSweep, CloseAndADetachedRecord) {
    for (bool sounding : {false, true})
        for (int32_t index : kIndices) {
            Synth synth(moduleEntry());
            ASSERT_TRUE(synth.valid());
            if (sounding) {
                synth.start(44100.0f, 256);
                synth.noteOn(0, 60);
                ASSERT_FALSE(synth.render(256));
            }
            uint8_t buffer[kBufferBytes] = {};
            vst::EffectRecord* effect = synth.effect();
            EXPECT_EQ(effect->dispatcher(effect, vst::op::close, index, -1, buffer, NAN), 0);
            synth.forget();  // the record went with the instance
        }

    Synth synth(moduleEntry());
    ASSERT_TRUE(synth.valid());
    vst::EffectRecord detached = *synth.effect();
    detached.object = nullptr;
    uint8_t buffer[kBufferBytes] = {};
    int32_t nonZero = 0;
    for (int32_t opcode = -1; opcode <= 2000; ++opcode)
        for (void* ptr : {static_cast<void*>(nullptr), static_cast<void*>(buffer)})
            if (detached.dispatcher(&detached, opcode, 0, 1, ptr, 1.0f) != 0) ++nonZero;
    EXPECT_EQ(nonZero, 0) << "requests on a record without an object must answer 0";
    detached.setParameter(&detached, 0, 0.5f);
    EXPECT_EQ(detached.getParameter(&detached, 0), 0.0f);
    float out[2][16];
    std::fill(&out[0][0], &out[0][0] + 32, 7.0f);
    float* outputs[2] = {out[0], out[1]};
    detached.processReplacing(&detached, nullptr, outputs, 16);
    EXPECT_EQ(out[1][15], 7.0f) << "a record without an object must render nothing";
}

}  // namespace
}  // namespace reliability
