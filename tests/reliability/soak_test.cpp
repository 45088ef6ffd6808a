// A bounded soak in the normal suite: minutes of audio split into segments
// that ctest runs side by side, each with its own seed and rate switches.
#include "soak.h"

#include <gtest/gtest.h>

#ifndef BRISVANE_SOAK_SEGMENTS
#define BRISVANE_SOAK_SEGMENTS 3
#endif

namespace reliability {
namespace {

constexpr double kSegmentSeconds = 60.0;

class Soak : public ::testing::TestWithParam<int> {};

TEST_P(Soak, BoundHoldsAndReleasedNotesEndInSilence) {
    SoakConfig config;
    config.audioSeconds = kSegmentSeconds;
    config.rateSwitchSeconds = 20.0;
    config.seed = 1000 + static_cast<uint64_t>(GetParam());
    const SoakReport r = runSoak(moduleEntry(), config);
    RELIABILITY_FIGURE(
        "soak segment %d: %lld frames in %lld blocks, %lld events, %lld parameter changes, %d rate "
        "switches, peak %.4f, silent %lld frames after the note-offs (deadline %lld, release %.1f ms "
        "at %.0f Hz)",
        GetParam(), static_cast<long long>(r.frames), static_cast<long long>(r.blocks),
        static_cast<long long>(r.events), static_cast<long long>(r.paramChanges), r.rateSwitches,
        static_cast<double>(r.peak), static_cast<long long>(r.lastSound + 1), static_cast<long long>(r.releaseDeadline),
        r.releaseMs, r.finalRate);
    EXPECT_EQ(r.failure, "");
    EXPECT_TRUE(r.soundsAgain) << "a note after the silence is not heard";
}

INSTANTIATE_TEST_SUITE_P(Minutes, Soak, ::testing::Range(0, BRISVANE_SOAK_SEGMENTS));

}  // namespace
}  // namespace reliability
