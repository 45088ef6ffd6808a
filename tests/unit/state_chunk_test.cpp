// The state chunk at byte level: layout of a fresh instance, round trips,
// rejections, the exact-normalized rule, and a fuzz run over random and
// mutated chunks placed against an unreadable page.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/brisvane.h"
#include "engine/param_index.h"
#include "framework_test_plugins.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds chunks by hand, independently of the writer under test.
struct ChunkBuilder {
    // The tests load chunks made by getChunk or assembled here into a plugin through setChunk,
    // then look at its normalized cells and its reset flag. The order of calls is the byte order
    // of the chunk: header, entries, then the length of the extra state. Nothing here checks that
    // the pieces agree, so a test can state a false count or length.
    Bytes bytes;
    ChunkBuilder& raw(std::initializer_list<uint8_t> b) {
        bytes.insert(bytes.end(), b);
        return *this;
    }
    // Lowest byte first: 827, which is 0x33B, becomes 3B 03 00 00.
    ChunkBuilder& u32(uint32_t v) { return raw({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
    ChunkBuilder& f32(float v) {
        uint32_t bits;
        // Copies the bit pattern, so NaN and out-of-range values go into the chunk unchanged.
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // Twelve bytes, so the first entry starts at offset 12.
    ChunkBuilder& header(uint32_t version, uint32_t count) { return raw({'Z', 'E', 'L', 'P'}).u32(version).u32(count); }
    ChunkBuilder& id(const std::string& text) {
        // The length takes a single byte and no terminator follows the text, so an id here can
        // have at most 255 characters.
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A version 2 entry takes 1 + id length + 8 bytes; "volume" needs 15.
    ChunkBuilder& entry(const std::string& text, float plain, float normalized) {
        return id(text).f32(plain).f32(normalized);
    }
    // Version 1 has no normalized value, so an entry is four bytes shorter.
    ChunkBuilder& entryV1(const std::string& text, float plain) { return id(text).f32(plain); }
};

uint32_t u32At(const uint8_t* p) {
    // Reads byte by byte, so p needs no alignment. The top byte is made unsigned before the shift
    // because a value of 0x80 or more would not fit a signed int after moving up 24 bits.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
}
float f32At(const uint8_t* p) {
    const uint32_t bits = u32At(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Copies the bytes out of the plugin's pointer at once, so the result outlives the plugin; one
// caller passes a temporary instance.
Bytes chunkOf(zel::Plugin& plugin) {
    const uint8_t* data = nullptr;
    const int32_t size = plugin.getChunk(&data);
    return Bytes(data, data + size);
}

bool load(zel::Plugin& plugin, const Bytes& chunk) {
    return plugin.setChunk(chunk.data(), static_cast<intptr_t>(chunk.size()));
}

class StateChunk : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts from an engine with
    // default values.
    std::unique_ptr<brisvane::Brisvane> synth = std::make_unique<brisvane::Brisvane>();
};

TEST_F(StateChunk, FreshInstanceLayout) {
    const Bytes chunk = chunkOf(*synth);
    // Twelve header bytes, 50 entries with 9 bytes each besides the id, and 4 bytes of extra
    // length make 466; the ids supply the other 361.
    ASSERT_EQ(chunk.size(), 827u);
    EXPECT_EQ(0, std::memcmp(chunk.data(), "ZELP", 4));
    EXPECT_EQ(u32At(&chunk[4]), 2u);
    EXPECT_EQ(u32At(&chunk[8]), 50u);
    EXPECT_EQ(chunk[12], 6);
    EXPECT_EQ(0, std::memcmp(&chunk[13], "volume", 6));
    // The id fills offsets 13 to 18, so the plain value starts at 19 and the normalized one at 23.
    EXPECT_EQ(f32At(&chunk[19]), -3.0f);
    EXPECT_EQ(f32At(&chunk[23]), synth->paramValue(brisvane::kVolume));

    // Every entry in index order, then a zero extra length closing the chunk.
    size_t p = 12;
    for (int32_t i = 0; i < synth->numParams(); ++i) {
        const std::string& id = synth->params[static_cast<size_t>(i)].id;
        ASSERT_EQ(chunk[p], id.size()) << i;
        EXPECT_EQ(std::string(chunk.begin() + long(p) + 1, chunk.begin() + long(p + 1 + id.size())), id);
        p += 1 + id.size();
        EXPECT_EQ(f32At(&chunk[p]), synth->paramPlain(i)) << id;
        EXPECT_EQ(f32At(&chunk[p + 4]), synth->paramValue(i)) << id;
        p += 8;
    }
    // The walk has to end right at the extra length, so a padding byte or an additional entry
    // would show up here.
    EXPECT_EQ(p + 4, chunk.size());
    EXPECT_EQ(u32At(&chunk[p]), 0u);
}

TEST_F(StateChunk, RoundTripRestoresEveryCellExactlyFromAnOddAddress) {
    // The fixed seed makes each run use the same values.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t i = 0; i < synth->numParams(); ++i) synth->setNormalized(i, unit(rng));
    const Bytes chunk = chunkOf(*synth);

    // One byte in, so every float in the copy is misaligned.
    Bytes shifted(chunk.size() + 1);
    std::memcpy(shifted.data() + 1, chunk.data(), chunk.size());
    auto fresh = std::make_unique<brisvane::Brisvane>();
    ASSERT_TRUE(fresh->setChunk(shifted.data() + 1, static_cast<intptr_t>(chunk.size())));
    EXPECT_EQ(testplug::cellValues(*fresh), testplug::cellValues(*synth));
    // An accepted chunk also asks for a reset.
    EXPECT_TRUE(fresh->resetPending.load());

    // A fresh chunk into a fresh instance changes nothing.
    auto other = std::make_unique<brisvane::Brisvane>();
    const auto defaults = testplug::cellValues(*other);
    EXPECT_TRUE(load(*other, chunkOf(*std::make_unique<brisvane::Brisvane>())));
    EXPECT_EQ(testplug::cellValues(*other), defaults);
}

TEST_F(StateChunk, RejectsWhatIsNoChunkAndChangesNothing) {
    const Bytes good = chunkOf(*synth);
    Bytes wrongMagic = good;
    wrongMagic[3] = 'Q';
    // Moves the volume off the default that the good chunk carries, so an entry applied by mistake
    // would change a cell.
    synth->setNormalized(brisvane::kVolume, 0.25f);
    const auto before = testplug::cellValues(*synth);
    struct Case {
        const char* what;
        const uint8_t* data;
        intptr_t size;
    } cases[] = {
        {"null", nullptr, 827},
        {"11 bytes", good.data(), 11},
        {"wrong magic", wrongMagic.data(), static_cast<intptr_t>(wrongMagic.size())},
        {"negative size", good.data(), -1},
        {"most negative size", good.data(), INTPTR_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(synth->setChunk(c.data, c.size)) << c.what;
        EXPECT_EQ(testplug::cellValues(*synth), before) << c.what;
        // A rejected chunk must not ask for a reset either.
        EXPECT_FALSE(synth->resetPending.load()) << c.what;
    }
}

TEST_F(StateChunk, CutShortAppliesEarlierEntriesThenRejects) {
    ChunkBuilder full;
    // The normalized 2.0 lies outside 0 to 1, so the plain values decide.
    full.header(2, 3).entry("volume", 0.0f, 2.0f).entry("voices", 12.0f, 2.0f).entry("notes", 2.0f, 2.0f);
    // The third entry is one length byte, the five letters of "notes" and two floats, 14 bytes in
    // all. The chunk has 56 bytes, so it starts at 42 and the cuts fall at 42, 43, 45, 49 and 55.
    const size_t thirdStart = full.bytes.size() - (1 + 5 + 8);
    // Cut inside the third entry's length byte, id, plain and normalized value.
    for (size_t cut : {thirdStart, thirdStart + 1, thirdStart + 3, thirdStart + 7, full.bytes.size() - 1}) {
        auto plugin = std::make_unique<brisvane::Brisvane>();
        const float notesBefore = plugin->paramValue(brisvane::kNotes);
        EXPECT_FALSE(plugin->setChunk(full.bytes.data(), static_cast<intptr_t>(cut))) << cut;
        EXPECT_FLOAT_EQ(plugin->paramPlain(brisvane::kVolume), 0.0f) << cut;
        EXPECT_EQ(plugin->paramPlain(brisvane::kVoices), 12.0f) << cut;
        EXPECT_EQ(plugin->paramValue(brisvane::kNotes), notesBefore) << cut;
        // The first two entries stay applied, but the rejected load requests no reset.
        EXPECT_FALSE(plugin->resetPending.load()) << cut;
    }
    // The whole chunk has no extra length at all and is still accepted.
    EXPECT_TRUE(load(*synth, full.bytes));
    EXPECT_EQ(synth->paramPlain(brisvane::kNotes), 2.0f);
}

TEST_F(StateChunk, EntryValueRules) {
    const zel::ParamSpec& attack = synth->params[brisvane::kAttack];
    const float exact = 0.9f;
    // Converted with the engine's own mapping, so the plain and normalized values of the decay
    // entry agree.
    const float exactPlain = zel::normalizedToPlain(attack, exact);
    ChunkBuilder chunk;
    // The count covers the unknown id and both volume entries, since each takes up bytes in the
    // chunk.
    chunk.header(2, 5)
        .entry("attack", 10.0f, 0.9f)       // disagrees: the plain value wins
        .entry("decay", exactPlain, exact)  // decay shares attack's mapping: kept exactly
        .entry("nosuchid", 1.0f, 1.0f)      // skipped
        .entry("volume", -20.0f, 0.1f)      // first of two: overwritten below
        .entry("volume", 6.0f, 1.0f)
        .u32(0);
    ASSERT_TRUE(load(*synth, chunk.bytes));
    EXPECT_EQ(synth->paramValue(brisvane::kAttack), zel::plainToNormalized(attack, 10.0f));
    // Equality with 0.9 itself shows that the normalized value was stored directly, without a trip
    // through the plain value that could round it.
    EXPECT_EQ(synth->paramValue(brisvane::kDecay), exact);
    EXPECT_EQ(synth->paramValue(brisvane::kVolume), 1.0f);

    // Version 1 carries plain values only.
    ChunkBuilder v1;
    v1.header(1, 1).entryV1("volume", 0.0f).u32(0);
    ASSERT_TRUE(load(*synth, v1.bytes));
    EXPECT_EQ(synth->paramValue(brisvane::kVolume), zel::plainToNormalized(synth->params[0], 0.0f));
}

TEST_F(StateChunk, NaNNeverReachesACell) {
    testplug::RecordingPlugin plugin;
    plugin.addParameter(zel::makeBool("switch", "switch", true));
    plugin.addParameter(testplug::floatSpec("level", 0.0f, 10.0f, 5.0f));
    plugin.addParameter(testplug::floatSpec("pan", -1.0f, 1.0f, 0.0f));
    plugin.addParameter(testplug::floatSpec("tone", 0.0f, 10.0f, 5.0f));
    ChunkBuilder chunk;
    chunk.header(2, 4)
        .entry("switch", NAN, NAN)   // nothing usable: skipped
        .entry("level", NAN, 0.25f)  // the normalized value is all there is
        .entry("pan", 1.0f, NAN)     // a broken normalized value falls back to the plain one
        .entry("tone", NAN, 1.5f)    // out of range and no plain value: skipped
        .u32(0);
    ASSERT_TRUE(load(plugin, chunk.bytes));
    // The skipped entries leave the defaults in place: 1 for the switch and 5 of 10, or 0.5, for
    // the tone. The pan's plain 1.0 is the top of its range and becomes 1.
    EXPECT_EQ(plugin.paramValue(0), 1.0f);
    EXPECT_EQ(plugin.paramValue(1), 0.25f);
    EXPECT_EQ(plugin.paramValue(2), 1.0f);
    EXPECT_EQ(plugin.paramValue(3), 0.5f);
    EXPECT_EQ(plugin.changes.size(), 2u);  // only the applied entries are announced

    ChunkBuilder v1;
    v1.header(1, 1).entryV1("switch", NAN).u32(0);
    ASSERT_TRUE(load(plugin, v1.bytes));
    // With no normalized value to fall back on, the entry is skipped and the switch stays on.
    EXPECT_EQ(plugin.paramValue(0), 1.0f);
}

// Hands out the bytes in written as its extra state and logs each block it is given, so a test
// sees both the number of calls and their content.
class ExtraStatePlugin : public testplug::RecordingPlugin {
public:
    ExtraStatePlugin() { addParameter(testplug::floatSpec("level", 0.0f, 1.0f, 0.5f)); }
    void writeExtraState(std::vector<uint8_t>& out) override { out = written; }
    // Copies the block because data is the caller's pointer, while the log is read after the load
    // has returned.
    void readExtraState(const uint8_t* data, uint32_t size) override { read.emplace_back(data, data + size); }
    Bytes written;
    std::vector<Bytes> read;
};

TEST(StateChunkExtra, ExtraBytesRoundTripAndOversizedLengthIsIgnored) {
    ExtraStatePlugin writer;
    writer.written = {1, 2, 3, 250};
    const Bytes chunk = chunkOf(writer);
    // Header 12, length byte 1, "level" 5, two floats 8, extra length 4 and the extra bytes 4: 34
    // in all.
    EXPECT_EQ(chunk.size(), 12u + 1 + 5 + 8 + 4 + 4);
    ExtraStatePlugin reader;
    ASSERT_TRUE(load(reader, chunk));
    ASSERT_EQ(reader.read.size(), 1u);
    EXPECT_EQ(reader.read[0], writer.written);

    ChunkBuilder oversized;
    // Announces five extra bytes where four follow. The load still succeeds and applies the
    // parameter, but readExtraState is not called.
    oversized.header(2, 1).entry("level", 0.75f, 0.75f).u32(5).raw({9, 9, 9, 9});
    ExtraStatePlugin other;
    ASSERT_TRUE(load(other, oversized.bytes));
    EXPECT_TRUE(other.read.empty());
    EXPECT_EQ(other.paramValue(0), 0.75f);
    EXPECT_TRUE(other.resetPending.load());
}

// A chunk copied to the very end of a readable page: one byte read past its
// end faults at once, on every target.
class GuardedBuffer {
public:
    GuardedBuffer() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // mmap reports failure with MAP_FAILED, which is not null, so it is turned into the null
        // that ok() and the destructor test for.
        base_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
        // Takes all access away from the second page, while the first stays readable and writable.
        if (base_ != nullptr) mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~GuardedBuffer() {
        // Unmaps both pages together, as they came from one mapping.
        if (base_ != nullptr) munmap(base_, 2 * page_);
    }
    bool ok() const { return base_ != nullptr; }
    size_t capacity() const { return page_; }
    // Needs ok() and at most capacity() bytes, and each call overwrites the previous chunk. With
    // 4096-byte pages, 827 bytes start at offset 3269 and end at the page border. An empty chunk
    // yields the address of the blocked page, where reading even one byte faults.
    const uint8_t* place(const Bytes& bytes) {
        uint8_t* start = base_ + page_ - bytes.size();
        if (!bytes.empty()) std::memcpy(start, bytes.data(), bytes.size());
        return start;
    }

private:
    size_t page_;
    uint8_t* base_ = nullptr;
};

TEST_F(StateChunk, FuzzedChunksNeverReadOutsideAndKeepCellsValid) {
    GuardedBuffer guard;
    ASSERT_TRUE(guard.ok());
    std::mt19937 rng(20261230);
    const Bytes good = chunkOf(*synth);
    // No shape below grows beyond the good chunk or 211 bytes, so each one fits the page.
    ASSERT_LE(good.size() + 64, guard.capacity());
    // Gives 0 to n - 1; n must not be zero.
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };

    // Each of the four shapes gets 1500 rounds. They share one engine, so a chunk meets whatever
    // cells the earlier ones left.
    for (int round = 0; round < 6000; ++round) {
        Bytes chunk;
        switch (round % 4) {
            case 0: {  // random bytes behind a valid magic
                // From 12 to 211 bytes, so there is room for a full header, and the magic is
                // written after the random fill.
                chunk.resize(12 + pick(200));
                for (auto& b : chunk) b = static_cast<uint8_t>(rng());
                std::memcpy(chunk.data(), "ZELP", 4);
                break;
            }
            case 1: {  // a good chunk with some bytes flipped
                chunk = good;
                // Changes one to eight positions and starts at offset 4, so the magic survives and
                // the damage gets past the first check.
                for (size_t k = 1 + pick(8); k > 0; --k)
                    chunk[4 + pick(chunk.size() - 4)] = static_cast<uint8_t>(rng());
                break;
            }
            case 2: {  // a good chunk cut anywhere
                // The + 1 lets the cut fall anywhere from an empty chunk to the complete one.
                chunk.assign(good.begin(), good.begin() + long(pick(good.size() + 1)));
                break;
            }
            default: {  // hostile lengths and counts
                chunk = good;
                const uint32_t count = static_cast<uint32_t>(rng());
                std::memcpy(&chunk[8], &count, 4);
                // Hits one of the offsets 12 to 51, which lie in the first few entries. Where it
                // lands on a length byte, the id claims 255 characters.
                chunk[12 + pick(40)] = 0xFF;
                if (rng() % 2) chunk.resize(chunk.size() - pick(20));
                break;
            }
        }
        // The result is not checked, since a damaged chunk may be accepted or refused. What counts
        // is that no read faults and that the cells stay valid.
        synth->setChunk(guard.place(chunk), static_cast<intptr_t>(chunk.size()));
        for (int32_t i = 0; i < synth->numParams(); ++i) {
            const float v = synth->paramValue(i);
            // Written as a positive range test so that a NaN fails it too.
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "round " << round << " parameter " << i << " = " << v;
        }
    }
}

}  // namespace
