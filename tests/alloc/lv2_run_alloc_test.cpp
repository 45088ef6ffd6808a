// No heap allocation in the LV2 door's run: notes, controllers, control
// ports that change (also to NaN and out of range), tempo objects, junk in
// the sequence and a queue past 1024 events, through the bundle's binary.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <vector>

#include "alloc/counting_allocator.h"
#include "engine/param_index.h"
#include "lv2/ports.h"
#include "support/lv2_host.h"

namespace {

// Drives the LV2 binary through 400 blocks of pseudo-random events and port changes and expects
// zero allocations and releases. Buffers, sequence and instance are made before the counted loop.
// The sequence is filled while counting is on, so the host helpers called there must not allocate
// either.
constexpr int32_t kBlock = 256;
constexpr int32_t kNumParams = brisvane::kNumParams;

TEST(AudioPathAllocation, Lv2BundleAllocatesNothingPerRun) {
    lv2host::UridMap map;
    lv2host::Module module(BRISVANE_LV2_BINARY_PATH);
    ASSERT_NE(module.descriptor(), nullptr);
    auto sequence = std::make_unique<lv2host::Sequence>(map);
    std::array<float, kBlock> left{}, right{};
    std::array<float, kNumParams> controls{};
    const LV2_URID floatType = map.map(LV2_ATOM__Float);

    // Declared outside the block below, so the instance outlives the creation scope, whose end
    // switches counting off before the main scope starts.
    std::unique_ptr<lv2host::Instance> instance;
    {
        alloccount::CountingScope creation;  // shows that the counter sees the binary's allocator
        instance = std::make_unique<lv2host::Instance>(module, 48000.0, map);
        EXPECT_GT(creation.counts().allocations, 0);
    }
    ASSERT_TRUE(instance->valid());
    instance->connect(lv2door::kPortControl, sequence->data());
    instance->connect(lv2door::kPortLeft, left.data());
    instance->connect(lv2door::kPortRight, right.data());
    // Each port gets the address of its array element, so a later write to controls needs no new
    // connect.
    for (int32_t i = 0; i < kNumParams; ++i)
        instance->connect(lv2door::kFirstParamPort + static_cast<uint32_t>(i), &controls[static_cast<size_t>(i)]);
    controls[brisvane::kVoices] = 16.0f;
    controls[brisvane::kNotes] = 8.0f;
    instance->activate();

    alloccount::CountingScope scope;
    // The xorshift state must not be zero, or it would stay zero. A fixed seed repeats the same
    // run each time.
    uint32_t x = 0x2545F491u;
    const auto next = [&x](uint32_t range) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x % range;
    };
    for (int32_t block = 0; block < 400; ++block) {
        sequence->clear();
        if (block % 50 == 0) sequence->position(0, 90.0f + static_cast<float>(next(60)), 1.0f, block / 16, 0.0f);
        for (uint32_t i = next(5); i > 0; --i)
            sequence->midi(next(kBlock), static_cast<uint8_t>(0x90 | next(16)), static_cast<uint8_t>(36 + next(48)),
                           static_cast<uint8_t>(1 + next(127)));
        if (next(3) == 0) sequence->midi(next(kBlock), 0x80, static_cast<uint8_t>(36 + next(48)), 0);
        if (next(4) == 0) sequence->midi(next(kBlock), 0xB0, 1, static_cast<uint8_t>(next(128)));
        if (next(5) == 0) sequence->midi(next(kBlock), 0xE0, 0, static_cast<uint8_t>(next(128)));
        const float junk = 1.0f;
        if (next(6) == 0) sequence->add(next(kBlock), floatType, &junk, sizeof junk);
        // 1500 events in one block exceed 1024; frames wrap at 256, so event 256 is back at frame
        // 0.
        if (block == 200)
            for (int i = 0; i < 1500; ++i) sequence->midi(i % kBlock, 0xA0, 60, static_cast<uint8_t>(i % 128));
        // Control ports a host moves between runs, now and then to nonsense.
        float& moved = controls[next(kNumParams)];
        // Of ten kinds, 0 writes NaN, 1 writes 1e30 and the other eight a whole number from 0 to
        // 99.
        const uint32_t kind = next(10);
        moved =
            kind == 0 ? std::numeric_limits<float>::quiet_NaN() : (kind == 1 ? 1e30f : static_cast<float>(next(100)));
        instance->run(kBlock);
        // Blocks 0, 97, 194, 291 and 388 are followed by a run of zero frames with the same
        // sequence still connected.
        if (block % 97 == 0) instance->run(0);
    }
    // Copied before the checks, so what the test macros allocate cannot change the numbers.
    const alloccount::Counts counts = scope.counts();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.releases, 0);
}

}  // namespace
