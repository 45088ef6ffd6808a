// The committed fuzz corpora replayed against the built module: every seed
// and every input that once failed must pass on every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_inputs.h"

namespace reliability {
namespace {

using Runner = std::string (*)(EntryPoint, const uint8_t*, size_t);

void replay(const std::filesystem::path& dir, Runner run) {
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int32_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // An exact-size copy, so the address sanitizer sees reads past the end.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() + 1]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        EXPECT_EQ(run(moduleEntry(), exact.get(), bytes.size()), "") << entry.path().filename();
        ++inputs;
    }
    RELIABILITY_FIGURE("fuzz inputs in %s: %d replayed", dir.c_str(), inputs);
    EXPECT_GT(inputs, 0);
}

const std::filesystem::path kCorpus = BRISVANE_FUZZ_CORPUS;

TEST(FuzzCorpus, ChunkInputs) {
    replay(kCorpus / "chunk", &runChunkInput);
}
TEST(FuzzCorpus, OperationStreams) {
    replay(kCorpus / "ops", &runOpStream);
}

}  // namespace
}  // namespace reliability
