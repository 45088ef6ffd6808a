// Damaged state: every single-byte mutation and every truncation of a fresh
// instance's chunk, and special values in its count, version, id lengths,
// stored floats and extra length. A load may be accepted or refused, but it
// must leave every cell a finite normalized value and the next note must
// render within the output bound. Intact random states must round-trip
// exactly.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "driver.h"

namespace reliability {
namespace {

// Feeds damaged copies of a fresh chunk to a running synth and checks the state and sound after
// each load. The fixture holds the synth, the intact chunk and a tally; its tests alter a copy of
// the chunk and hand it to loadAndPlay, which updates the tally that TearDown prints and requires
// to be free of failures. The synth is reused within a test, so each load meets whatever the
// previous one left. The round-trip test stands apart, with two instances of its own compared bit
// by bit.
struct LoadFigures {
    int64_t loads = 0, accepted = 0, failures = 0;
};

// Loads `bytes` into the running `synth`, then plays a note on the loaded
// state (the load resets the engine at the next block).
void loadAndPlay(Synth& synth, const std::vector<uint8_t>& bytes, const std::string& what, LoadFigures& figures) {
    const intptr_t answer = synth.loadChunk(bytes);
    ++figures.loads;
    figures.accepted += answer == 1;
    // Read before any note is played, so a bad cell is pinned on the load itself.
    const int32_t cell = badCell(synth);
    synth.noteOn(0, 60, 127);
    synth.noteOn(0, 72, 64);
    // 96 frames span three 32-frame control-rate chunks and stay within the block size of 128
    // given to start.
    const BadSample bad = synth.render(96);
    // A load counts as one failure at most, the first that applies in this order. The counter
    // rises on every failure, but only the first 20 print a message, so a broad breakage doesn't
    // flood the log.
    if (answer != 0 && answer != 1) {
        if (++figures.failures <= 20) ADD_FAILURE() << what << ": set chunk answered " << answer;
    } else if (cell >= 0) {
        if (++figures.failures <= 20) ADD_FAILURE() << what << ": parameter " << cell << " holds " << synth.param(cell);
    } else if (bad) {
        if (++figures.failures <= 20) ADD_FAILURE() << what << ": " << bad.describe();
    }
}

std::vector<uint8_t> freshChunk() {
    Synth fresh(moduleEntry());
    return fresh.chunk();
}

class ChunkMutations : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running. The size check matters because the
    // tests rely on the chunk's exact layout.
    void SetUp() override {
        ASSERT_TRUE(synth.valid());
        original = freshChunk();
        ASSERT_EQ(original.size(), kFreshChunkSize);
        synth.start(48000.0f, 128);
    }
    void TearDown() override {
        RELIABILITY_FIGURE("%s: %lld loads, %lld accepted, %lld failures",
                           ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                           static_cast<long long>(figures.loads), static_cast<long long>(figures.accepted),
                           static_cast<long long>(figures.failures));
        EXPECT_EQ(figures.failures, 0);
    }
    Synth synth{moduleEntry()};
    std::vector<uint8_t> original;
    LoadFigures figures;
};

TEST_F(ChunkMutations, EverySingleByteMutation) {
    for (size_t offset = 0; offset < original.size(); ++offset) {
        const uint8_t was = original[offset];
        // The fixed values sit at the ends of the signed and unsigned byte ranges. The last flips
        // one bit, which turns an ASCII letter into its other case (0x61 to 0x41), so an id stays
        // readable but no longer matches exactly.
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{0x7F}, uint8_t{0x80}, uint8_t{0xFF},
                              static_cast<uint8_t>(was ^ 0x20)}) {
            if (value == was) continue;
            std::vector<uint8_t> mutated = original;
            mutated[offset] = value;
            loadAndPlay(synth, mutated, "byte " + std::to_string(offset) + " = " + std::to_string(value), figures);
        }
    }
}

// Every entry ends 4 bytes before the end, where only the extra length
// lies: a chunk cut inside an entry is refused, one cut after the entries
// is complete.
TEST_F(ChunkMutations, EveryTruncation) {
    // For the 827-byte chunk this is 823, so the cuts to 823 through 826 bytes must be accepted
    // and every shorter one refused.
    const size_t entriesEnd = original.size() - 4;
    for (size_t size = 0; size < original.size(); ++size) {
        const std::vector<uint8_t> cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(size));
        // The difference across the call tells whether this one load was accepted, as loadAndPlay
        // returns nothing.
        const int64_t acceptedBefore = figures.accepted;
        loadAndPlay(synth, cut, "cut to " + std::to_string(size) + " bytes", figures);
        EXPECT_EQ(figures.accepted - acceptedBefore, size >= entriesEnd ? 1 : 0) << "cut to " << size << " bytes";
    }
}

TEST_F(ChunkMutations, SpecialValuesInEveryField) {
    const ChunkLayout layout = chunkLayout(original);
    // The loops below use one index for the id length, plain and normalized offsets, so the walk
    // must have found all 50 entries.
    ASSERT_EQ(layout.plainOffsets.size(), static_cast<size_t>(kNumParams));
    // 49 and 51 lie either side of the true count of 50; the large values sit at the signed and
    // unsigned 32-bit limits.
    const uint32_t kCounts[] = {0, 1, 49, 51, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    const uint32_t kVersions[] = {0, 1, 3, 0x7FFFFFFF, 0xFFFFFFFF};
    // Nothing follows the length field in a fresh chunk, so each of these claims bytes that aren't
    // there.
    const uint32_t kExtraLengths[] = {1, 4, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    // 0x7F800001 is a NaN with the quiet bit clear. The finite values cover the smallest
    // subnormal, negative zero and numbers outside 0..1.
    const float kFloats[] = {
        NAN,   -NAN, floatFromBits(0x7F800001), INFINITY, -INFINITY, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, -0.0f, 1.5f,
        -0.2f, 2.0f};
    // Starts from the intact chunk each time, so damage never accumulates from one case to the
    // next.
    auto withWord = [&](size_t offset, uint32_t word) {
        std::vector<uint8_t> mutated = original;
        writeU32(mutated, offset, word);
        return mutated;
    };
    for (uint32_t count : kCounts) loadAndPlay(synth, withWord(8, count), "count " + std::to_string(count), figures);
    for (uint32_t version : kVersions)
        loadAndPlay(synth, withWord(4, version), "version " + std::to_string(version), figures);
    for (uint32_t extra : kExtraLengths)
        loadAndPlay(synth, withWord(layout.extraLengthOffset, extra), "extra length " + std::to_string(extra), figures);
    for (size_t k = 0; k < layout.idLengthOffsets.size(); ++k) {
        const size_t offset = layout.idLengthOffsets[k];
        const uint8_t length = original[offset];
        // A length off by one makes a reader take every later field from the wrong byte, while
        // 0x80 and 0xFF skip far ahead.
        for (int32_t value : {0, 1, length - 1, length + 1, 0x80, 0xFF}) {
            std::vector<uint8_t> mutated = original;
            mutated[offset] = static_cast<uint8_t>(value);
            loadAndPlay(synth, mutated, "id length of entry " + std::to_string(k) + " = " + std::to_string(value),
                        figures);
        }
        for (float special : kFloats) {
            const std::string name = " of entry " + std::to_string(k) + " = " + std::to_string(special);
            // Only one of the pair is damaged at a time, so the plain and normalized values of the
            // entry disagree.
            loadAndPlay(synth, withWord(layout.plainOffsets[k], bitsOf(special)), "plain value" + name, figures);
            loadAndPlay(synth, withWord(layout.normalizedOffsets[k], bitsOf(special)), "normalized value" + name,
                        figures);
        }
    }
}

// A random normalized value: anywhere in 0..1, the ends, the neighbours of
// 1, or any bit pattern in range (subnormals and -0 included).
float randomNormalized(Rng& rng) {
    switch (rng.between(0, 5)) {
        case 0:
            return 0.0f;
        case 1:
            return 1.0f;
        case 2:
            return std::nextafter(1.0f, 0.0f);
        case 3:
            // The remainder runs from 0 to 0x3F800000, the bits of 1.0, so every non-negative
            // float up to and including 1 can come up.
            return floatFromBits(rng.next() % 0x3F800001u);
        case 4:
            return rng.chance(0.5) ? -0.0f : FLT_TRUE_MIN;
        default:
            return rng.unit();
    }
}

TEST(ChunkRoundTrip, RandomStatesRoundTripExactly) {
    Synth source(moduleEntry()), target(moduleEntry());
    ASSERT_TRUE(source.valid() && target.valid());
    // The fixed seed repeats the same states on every run.
    Rng rng(0xC4A11E);
    const int64_t states = scaled(10000);
    int64_t failures = 0;
    // Stops after the state that brings the failures to 10 or more; a single state can add up to
    // 51, one for each parameter and one for the chunk.
    for (int64_t n = 0; n < states && failures < 10; ++n) {
        for (int32_t i = 0; i < kNumParams; ++i)
            source.setParam(i, rng.chance(0.7) ? rng.unit() : randomNormalized(rng));
        // The expected values are read back from the source, so the comparison is with what it
        // holds, not with what setParam was given.
        const std::array<float, kNumParams> cells = source.params();
        const std::vector<uint8_t> written = source.chunk();
        ASSERT_EQ(target.loadChunk(written), 1);
        const std::array<float, kNumParams> loaded = target.params();
        // Comparing bits tells -0 from 0, which == would treat as equal.
        for (int32_t i = 0; i < kNumParams; ++i)
            if (bitsOf(loaded[static_cast<size_t>(i)]) != bitsOf(cells[static_cast<size_t>(i)])) {
                ++failures;
                ADD_FAILURE() << "state " << n << ": parameter " << i << " was " << cells[static_cast<size_t>(i)]
                              << ", loads as " << loaded[static_cast<size_t>(i)];
            }
        // Comparing the bytes written again also covers what the cells don't show, such as the ids
        // and plain values.
        if (target.chunk() != written) {
            ++failures;
            ADD_FAILURE() << "state " << n << ": the chunk written after loading differs";
        }
    }
    RELIABILITY_FIGURE("chunk round trip: %lld random states, %lld failures", static_cast<long long>(states),
                       static_cast<long long>(failures));
}

}  // namespace
}  // namespace reliability
