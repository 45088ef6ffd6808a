// Random patches: every parameter at a random value (or snapped to an end of
// its range), a few blocks of random MIDI each, at the common sample rates,
// with and without host transport. No sample may be NaN, infinite or
// subnormal, and none may leave the output bound.
#include <gtest/gtest.h>

#include "driver.h"

namespace reliability {
namespace {

constexpr int32_t kBlocksPerPatch = 5;
constexpr int32_t kFrames = 512;

// The patch as the host would type it back in, for a failure message.
std::string describePatch(const Synth& synth) {
    std::string text;
    for (int32_t i = 0; i < kNumParams; ++i) text += (i ? "," : "") + std::to_string(synth.param(i));
    return text;
}

class RandomPatches : public ::testing::TestWithParam<float> {};

// 10,000 random and 2,000 snapped patches over the five rates.
TEST_P(RandomPatches, StayFiniteAndWithinTheBound) {
    const float rate = GetParam();
    const int64_t random = scaled(2000), snapped = scaled(400);
    Synth synth(moduleEntry(), kFrames);
    ASSERT_TRUE(synth.valid());
    synth.start(rate, kFrames);
    Rng rng(static_cast<uint64_t>(rate));
    vst::TimeInfo& t = synth.host.time;
    int64_t blocks = 0;
    for (int64_t n = 0; n < random + snapped; ++n) {
        randomPatch(synth, rng, n >= random);
        synth.host.answerTime = rng.chance(0.5);
        t.flags = vst::timeFlag::playing | vst::timeFlag::tempoValid | vst::timeFlag::ppqValid |
                  vst::timeFlag::barsValid | vst::timeFlag::timeSigValid;
        t.tempo = 40.0 + 260.0 * rng.unit();
        for (int32_t block = 0; block < kBlocksPerPatch; ++block, ++blocks) {
            randomMidi(synth.events, rng, kFrames, rng.between(0, 12));
            const BadSample bad = synth.render(kFrames);
            ASSERT_FALSE(bad) << "patch " << n << " block " << block << " at " << rate << " Hz: " << bad.describe()
                              << "\npatch: " << describePatch(synth);
            t.ppqPos += kFrames / static_cast<double>(rate) * t.tempo / 60.0;
        }
    }
    RELIABILITY_FIGURE(
        "random patches at %.0f Hz: %lld random and %lld snapped patches, %lld blocks of %d frames, "
        "peak %.4f",
        static_cast<double>(rate), static_cast<long long>(random), static_cast<long long>(snapped),
        static_cast<long long>(blocks), kFrames, static_cast<double>(synth.peak));
}

INSTANTIATE_TEST_SUITE_P(Rates, RandomPatches, ::testing::Values(22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f),
                         [](const ::testing::TestParamInfo<float>& param) {
                             return std::to_string(static_cast<int>(param.param)) + "Hz";
                         });

}  // namespace
}  // namespace reliability
