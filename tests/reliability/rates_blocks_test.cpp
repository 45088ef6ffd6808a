// Sample rates from 1 Hz to 1.41 MHz, rates a host should never send, block
// sizes from 1 to 65536 frames, blocks longer than announced and rate
// changes between blocks: every sample stays finite and within the bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "driver.h"

namespace reliability {
namespace {

// A chord with the modulation doing something: a random patch over held notes.
void playChord(Synth& synth, Rng& rng) {
    randomPatch(synth, rng, false);
    for (int32_t note : {24, 57, 64, 71, 96, 127}) synth.noteOn(0, note, rng.between(1, 127));
}

TEST(SampleRates, FromOneHertzToOnePointFourOneMegahertz) {
    Rng rng(0x5A7E);
    int32_t rates = 0;
    for (double rate = 1.0; rate <= 1.41e6; rate *= 1.1, ++rates) {
        Synth synth(moduleEntry(), 1025);
        ASSERT_TRUE(synth.valid());
        synth.start(static_cast<float>(rate), 64);
        playChord(synth, rng);
        for (int32_t frames = 1; frames <= 64; ++frames) {
            if (frames % 16 == 0) randomMidi(synth.events, rng, frames, 4);
            const BadSample bad = synth.render(frames);
            ASSERT_FALSE(bad) << rate << " Hz, block of " << frames << ": " << bad.describe();
        }
        for (int32_t note = 0; note < 128; ++note) synth.noteOff(7, note);
        const BadSample bad = synth.render(1025);  // longer than announced
        ASSERT_FALSE(bad) << rate << " Hz, block of 1025: " << bad.describe();
    }
    RELIABILITY_FIGURE("sample rates: %d rates from 1 Hz to 1.41 MHz in steps of x1.1, blocks of 1..64 and 1025",
                       rates);
    EXPECT_EQ(rates, 149);
}

// Refused rates leave the plug-in as it was: the same notes render the same
// samples as on an instance that never saw them.
TEST(SampleRates, NonsenseRatesAreRefused) {
    auto play = [](Synth& synth, std::vector<float>& out) {
        synth.dispatch(vst::op::setBlockSize, 0, 256);
        synth.dispatch(vst::op::switchOnOff, 0, 1);
        synth.noteOn(0, 60);
        synth.noteOn(100, 67);
        for (int32_t block = 0; block < 4; ++block) {
            const BadSample bad = synth.render(256);
            ASSERT_FALSE(bad) << bad.describe();
            out.insert(out.end(), synth.left(), synth.left() + 256);
        }
    };
    Synth reference(moduleEntry());
    reference.setRate(48000.0f);
    std::vector<float> expected;
    play(reference, expected);
    for (float rate : {0.0f, -1.0f, NAN, INFINITY, -INFINITY, -44100.0f}) {
        Synth synth(moduleEntry());
        synth.setRate(48000.0f);
        synth.setRate(rate);
        std::vector<float> got;
        play(synth, got);
        EXPECT_TRUE(got == expected) << "set sample rate " << rate << " was not refused";
        synth.setRate(rate);  // and while running, without a switch-on
        for (int32_t block = 0; block < 4; ++block) {
            const BadSample bad = synth.render(256);
            EXPECT_FALSE(bad) << "running after set sample rate " << rate << ": " << bad.describe();
        }
    }
}

// Rates a host never sends but that pass as finite positive numbers: below
// about 1e-35 Hz the LFO's per-chunk advance overflows to infinity, which
// once turned its phase, and an LFO on Volume the output, into NaN.
TEST(SampleRates, TinyRatesRenderFiniteAudio) {
    for (float rate : {FLT_TRUE_MIN, 1e-43f, 1e-38f, 1e-37f, 1e-30f}) {
        Synth synth(moduleEntry());
        synth.setParam(33, 1.0f);  // LFO 1 to Volume
        synth.setParam(36, 1.0f);  // at full depth
        synth.start(rate, 256);
        synth.noteOn(0, 64);
        BadSample bad;
        for (int32_t block = 0; block < 4 && !bad; ++block) bad = synth.render(256);
        EXPECT_FALSE(bad) << "at " << rate << " Hz: " << bad.describe();
    }
}

TEST(BlockSizes, FromOneFrameTo65536AndLongerThanAnnounced) {
    Rng rng(0xB10C);
    for (int32_t announced : {16, 512}) {
        Synth synth(moduleEntry(), 65536);
        ASSERT_TRUE(synth.valid());
        synth.start(44100.0f, announced);
        playChord(synth, rng);
        std::vector<int32_t> sizes;
        for (int32_t frames = 1; frames <= 64; ++frames) sizes.push_back(frames);
        sizes.push_back(1025);
        sizes.push_back(65536);
        sizes.push_back(3);
        for (int32_t frames : sizes) {
            randomMidi(synth.events, rng, frames, rng.between(0, 8));
            const BadSample bad = synth.render(frames);
            ASSERT_FALSE(bad) << "block of " << frames << " (announced " << announced << "): " << bad.describe();
        }
    }
}

// Hosts that hand one buffer for both channels, or none for the second:
// the block is rendered in mono into the first, fully and within the bound.
TEST(BlockSizes, OneBufferForBothChannelsAndANullSecond) {
    Rng rng(0x3030);
    Synth synth(moduleEntry());
    ASSERT_TRUE(synth.valid());
    synth.start(48000.0f, 256);
    playChord(synth, rng);
    ASSERT_FALSE(synth.render(64));  // the chord sounds
    std::vector<float> buffer(1024);
    for (bool aliased : {true, false})
        for (int32_t frames : {1, 31, 256, 1024}) {
            std::fill(buffer.begin(), buffer.end(), NAN);
            float* outputs[2] = {buffer.data(), aliased ? buffer.data() : nullptr};
            synth.effect()->processReplacing(synth.effect(), nullptr, outputs, frames);
            const BadSample bad = findBadSample(outputs, 1, frames);
            EXPECT_FALSE(bad) << (aliased ? "one buffer twice" : "null second channel") << ", block of " << frames
                              << ": " << bad.describe();
            EXPECT_NE(std::count(buffer.begin(), buffer.begin() + frames, 0.0f), frames) << "silent";
        }
}

// A host that changes the rate between two blocks, sometimes switching on
// again and sometimes not, with notes held and new ones arriving.
TEST(SampleRates, ChangeBetweenBlocks) {
    const float kRates[] = {44100.0f, 1.0f, 96000.0f, 8000.0f, 1.41e6f, 22050.0f, 192000.0f, 3.0f, 48000.0f};
    Rng rng(0xC4A6);
    Synth synth(moduleEntry(), 2048);
    ASSERT_TRUE(synth.valid());
    synth.start(48000.0f, 512);
    playChord(synth, rng);
    for (int32_t round = 0; round < 3; ++round)
        for (float rate : kRates) {
            synth.setRate(rate);
            if (rng.chance(0.5)) synth.dispatch(vst::op::switchOnOff, 0, 1);
            for (int32_t block = 0; block < 3; ++block) {
                randomMidi(synth.events, rng, 512, 6);
                const int32_t frames = rng.between(1, 2048);
                const BadSample bad = synth.render(frames);
                ASSERT_FALSE(bad) << "after a change to " << rate << " Hz, block of " << frames << ": "
                                  << bad.describe();
            }
        }
}

}  // namespace
}  // namespace reliability
