// The output stage: saturator values and bound, drive and make-up gains,
// per-chunk ramps, the volume glide and the mono path.
#include "engine/output_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/brisvane.h"
#include "framework/fp_control.h"

using namespace brisvane;

namespace {

// An engine whose output stage sits at unity volume, settled and primed.
std::unique_ptr<Brisvane> unityStage(float drive) {
    auto synth = std::make_unique<Brisvane>();
    synth->drive = drive;
    synth->ampMod = 1.0f;
    synth->volumeGain = synth->volumeTarget = 1.0f;
    synth->volumeCoef = 1.0f;
    synth->outputPrimed = false;
    return synth;
}

float processOne(Brisvane& synth, float x) {
    float left = x, right = x;
    synth.outputStage(&left, &right, 1);
    return left;
}

}  // namespace

TEST(Saturate, FollowsTanhAndClipsBeyondTheLimits) {
    struct Case {
        float in, out, tolerance;
    };
    for (const Case c :
         {Case{0.0f, 0.0f, 0.0f}, Case{0.5f, 0.4621f, 1e-4f}, Case{1.0f, 0.7616f, 1e-4f}, Case{-1.0f, -0.7616f, 1e-4f},
          Case{2.5f, 0.9866f, 1e-4f}, Case{10.0f, 1.0f, 0.0f}, Case{-10.0f, -1.0f, 0.0f}, Case{INFINITY, 1.0f, 0.0f}})
        EXPECT_NEAR(saturate(c.in), c.out, c.tolerance) << "x " << c.in;
}

TEST(Saturate, NeverExceedsOne) {
    // Steps of 2^-14 through the polynomial range and past both limits; the
    // output bound of the whole instrument rests on this.
    for (float x = -6.0f; x <= 6.0f; x += 0x1p-14f) ASSERT_LE(std::fabs(saturate(x)), 1.0f) << "x " << x;
}

TEST(OutputStage, DriveScalesIntoTheSaturatorAndBack) {
    struct Case {
        float drive, in, out;
    };
    // Drive 100 %: five times harder into the saturator, then / 1.8.
    for (const Case c :
         {Case{0.0f, 0.5f, 0.4621f}, Case{0.0f, 10.0f, 1.0f}, Case{1.0f, 0.5f, 0.5481f}, Case{1.0f, 0.0f, 0.0f}}) {
        auto synth = unityStage(c.drive);
        EXPECT_NEAR(processOne(*synth, c.in), c.out, 1e-4f) << "drive " << c.drive << " x " << c.in;
    }
}

TEST(OutputStage, FirstChunkHasNoRampAndARampLandsOnItsTarget) {
    auto synth = unityStage(0.0f);
    const float x = 0.01f;  // small enough that the saturator is nearly linear
    std::vector<float> left(8, x), right(8, x);
    synth->drive = 1.0f;  // unprimed: the first chunk starts at this drive
    synth->outputStage(left.data(), right.data(), 8);
    for (float y : left) EXPECT_EQ(y, left[0]);

    synth->drive = 0.0f;  // ramps from 5 down to 1 within the next chunk
    std::vector<float> ramp(8, x), rampR(8, x);
    synth->outputStage(ramp.data(), rampR.data(), 8);
    for (size_t i = 1; i < ramp.size(); ++i) EXPECT_LT(ramp[i], ramp[i - 1]);
    EXPECT_FLOAT_EQ(ramp.back(), saturate(x));
    EXPECT_EQ(synth->preGainPrev, 1.0f);
    EXPECT_EQ(synth->postGainPrev, 1.0f);

    std::vector<float> after(4, x), afterR(4, x);  // the next chunk starts at the target
    synth->outputStage(after.data(), afterR.data(), 4);
    for (float y : after) EXPECT_EQ(y, saturate(x));
}

TEST(OutputStage, VolumeGlidesWithATenMillisecondTimeConstant) {
    auto synth = unityStage(0.0f);
    const float rate = 48000.0f;
    synth->volumeCoef = 1.0f - std::exp(-1.0f / (0.01f * rate));
    synth->volumeGain = 0.5f;  // -6 dB
    synth->volumeTarget = 1.0f;
    std::vector<float> silence(480, 0.0f);
    synth->outputStage(silence.data(), silence.data(), 480);  // one time constant
    EXPECT_NEAR(synth->volumeGain, 1.0f - 0.5f * std::exp(-1.0f), 1e-3f);
    for (float y : silence) EXPECT_EQ(y, 0.0f);

    // A coarse coefficient (a very low rate) snaps onto the target exactly.
    synth->volumeCoef = 0.5f;
    synth->volumeGain = 0.5f;
    std::vector<float> block(32, 0.0f);
    synth->outputStage(block.data(), block.data(), 32);
    EXPECT_EQ(synth->volumeGain, 1.0f);
}

TEST(OutputStage, MonoProcessesEachSampleOnceLikeTheLeftChannel) {
    auto stereo = unityStage(0.7f);
    auto mono = unityStage(0.7f);
    std::vector<float> left = {0.1f, -0.4f, 0.9f, 2.0f}, right = left, single = left;
    stereo->outputStage(left.data(), right.data(), 4);
    mono->outputStage(single.data(), single.data(), 4);
    EXPECT_EQ(single, left);
    EXPECT_EQ(left, right);  // the two channels take the same path
}

TEST(OutputStage, SteadyChunksGiveTheSampleLawBitForBit) {
    // A settled stage takes its four-at-a-time path; every sample, the limits
    // and what lies past them included, must be what the law gives one by one.
    // With denormals flushed too, as in a host's block: 32-bit ARM takes NEON
    // only then, since NEON flushes them always.
    const float
        inputs[] = {0.0f,      -0.0f,   0.3f,     -0.7f,   0.994f, -0.994f, 0.9941f,   -0.9941f, 4.97f,
                    -4.97f,    4.9701f, -4.9701f, 1e-20f,  -3.5f,  2.0f,    1e30f,     -1e30f,   INFINITY,
                    -INFINITY, NAN,     0.125f,   -0.125f, 1.5f,   -1.5f,   0x1p-130f, 0.5f,     -0.25f,
                    3.0f,      -3.0f,   0.01f,    -0.01f,  0.75f,  0.2f,    -0.2f,     0.6f};  // 35: a tail past the
                                                                                               // last group of four
    const zel::FpControlWord original = zel::readFpControl();
    for (bool flush : {false, true})
        for (float drive : {0.0f, 0.4f, 1.0f}) {
            auto synth = unityStage(drive);
            synth->ampMod = 0.8f;
            synth->volumeGain = synth->volumeTarget = 0.7f;
            std::vector<float> left(std::begin(inputs), std::end(inputs)), right = left;
            std::reverse(right.begin(), right.end());
            std::vector<float> expectedLeft, expectedRight;
            zel::writeFpControl(flush ? original | zel::kFlushToZeroBits : original);
            const float pre = 1.0f + 4.0f * drive, post = 1.0f / (1.0f + 0.8f * drive), gain = 0.8f * 0.7f;
            for (float x : left) expectedLeft.push_back(gain * (post * saturate(pre * x)));
            for (float x : right) expectedRight.push_back(gain * (post * saturate(pre * x)));
            synth->outputStage(left.data(), right.data(), static_cast<int32_t>(left.size()));
            zel::writeFpControl(original);
            for (size_t i = 0; i < left.size(); ++i) {
                EXPECT_EQ(std::memcmp(&left[i], &expectedLeft[i], sizeof(float)), 0)
                    << "flush " << flush << " drive " << drive << " left " << i << ": " << left[i] << " vs "
                    << expectedLeft[i];
                EXPECT_EQ(std::memcmp(&right[i], &expectedRight[i], sizeof(float)), 0)
                    << "flush " << flush << " drive " << drive << " right " << i << ": " << right[i] << " vs "
                    << expectedRight[i];
            }
        }
}
