// Every voice path this processor runs against the scalar voice, bit for
// bit: random patches (every parameter drawn), sample rates, block lengths
// and performances with events inside blocks, so chunks of every length,
// partial lane vectors, re-sync, mono output and notes above C7 all occur.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/brisvane.h"
#include "engine/lane_kernel.h"
#include "engine/param_index.h"
#include "framework/fp_control.h"

using namespace brisvane;

namespace {

struct Case {
    uint32_t seed;
    double rate;
    int32_t maxBlock;
    int32_t voices;  // unison count, 0: drawn
    float wave;      // normalized, < 0: drawn
    bool resync;
    bool mono;
    bool fmOff;  // one increment per call unless the wheel or an LFO brings FM in
    // > 0: the wheel, on the stereo width, moves every that many frames, so
    // that chunks are short and new inputs come with each: the voices then
    // render runs of them in one kernel call
    int32_t wheelEvery;
};

const Case kCases[] = {
    {1, 48000.0, 512, 16, 0.8f, false, false, false, 0},  // saw/pulse, all four vectors full
    {2, 44100.0, 100, 5, 0.1f, false, false, false, 0},   // sine/triangle, a partial vector
    {3, 96000.0, 37, 11, 0.5f, true, false, false, 0},    // triangle/saw under re-sync
    {4, 22050.0, 256, 1, 0.7f, false, true, false, 0},    // one lane, one output channel
    {5, 48000.0, 64, 16, 1.0f, true, false, false, 0},    // pure pulse under re-sync
    {6, 192000.0, 333, 0, -1.0f, false, false, false, 0},
    {7, 8000.0, 480, 0, -1.0f, true, false, false, 0},
    {8, 48000.0, 1, 3, 0.0f, false, false, false, 0},    // pure sine, one frame per block
    {9, 44100.0, 70, 1, 0.45f, true, false, false, 0},   // one lane, triangle/saw under re-sync
    {10, 96000.0, 29, 1, 0.1f, false, false, false, 0},  // one lane, sine/triangle
    {11, 48000.0, 128, 1, 0.7f, false, false, true, 0},  // one lane, plain saw without FM
    {12, 44100.0, 45, 1, 0.45f, true, false, true, 0},   // the same as triangle/saw under re-sync
    // triangle/saw with increments past a quarter, where the triangle's two
    // corrections can act in the same frame
    {13, 8000.0, 90, 16, 0.45f, false, false, false, 0},
    {14, 48000.0, 256, 16, 0.8f, false, false, false, 8},
    {15, 44100.0, 200, 7, 0.45f, false, false, false, 5},  // triangle/saw, a partial vector
    {16, 96000.0, 128, 0, -1.0f, false, false, false, 3},
    {17, 48000.0, 300, 2, 0.1f, false, true, true, 11},  // sine/triangle, mono, FM off
    // the same as 13, the wheel moving: calls of several segments whose
    // triangle corrections can meet
    {18, 8000.0, 90, 16, 0.45f, false, false, false, 4},
};

struct Output {
    std::vector<float> left, right;
};

Output perform(const Case& c, VoicePath path) {
    auto synth = std::make_unique<Brisvane>();
    EXPECT_TRUE(synth->setVoicePath(path));
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t p = 0; p < kNumParams; ++p) synth->setNormalized(p, unit(rng));
    synth->setNormalized(kVolume, 0.8f);
    if (c.voices > 0) synth->setParameterPlain(kVoices, static_cast<float>(c.voices));
    if (c.wave >= 0.0f) synth->setNormalized(kWave, c.wave);
    synth->setNormalized(kSyncMode, c.resync ? 1.0f : 0.0f);
    if (c.fmOff) synth->setNormalized(kFmDepth, 0.0f);
    synth->setNormalized(kSustain, 0.5f + 0.5f * unit(rng));
    synth->setNormalized(kAttack, 0.3f * unit(rng));
    if (c.wheelEvery > 0) {
        EXPECT_TRUE(synth->textToValue(kWheelDest, "Width"));
        EXPECT_TRUE(synth->textToValue(kWheelAmount, "100"));
    }
    synth->prepare(c.rate, c.maxBlock);

    constexpr int32_t kFrames = 12000;
    Output out{std::vector<float>(kFrames), std::vector<float>(kFrames)};
    std::uniform_int_distribution<int32_t> blockLength(1, c.maxBlock);
    std::uniform_int_distribution<int32_t> note(24, 120);
    std::uniform_int_distribution<int32_t> byte(0, 127);
    std::vector<zel::TimedEvent> events;
    for (int32_t pos = 0; pos < kFrames;) {
        const int32_t n = std::min(blockLength(rng), kFrames - pos);
        events.clear();
        for (int32_t e = 0; e < 3; ++e) {
            const int32_t frame = std::uniform_int_distribution<int32_t>(0, n - 1)(rng);
            const auto data = static_cast<uint8_t>(byte(rng));
            switch (std::uniform_int_distribution<int32_t>(0, 7)(rng)) {
                case 0:
                case 1:
                    events.push_back({frame, 0x90, static_cast<uint8_t>(note(rng)), static_cast<uint8_t>(data | 1), 3});
                    break;
                case 2:
                    events.push_back({frame, 0x80, static_cast<uint8_t>(note(rng)), 0, 3});
                    break;
                case 3:
                    events.push_back({frame, 0xB0, 1, data, 3});  // wheel
                    break;
                case 4:
                    events.push_back({frame, 0xB0, 64, data, 3});  // pedal
                    break;
                case 5:
                    events.push_back({frame, 0xE0, 0, data, 3});  // bend
                    break;
                default:
                    break;
            }
        }
        for (int32_t frame = c.wheelEvery - 1 - (pos % std::max(c.wheelEvery, 1)); c.wheelEvery > 0 && frame < n;
             frame += c.wheelEvery)
            events.push_back({frame, 0xB0, 1, static_cast<uint8_t>(byte(rng)), 3});
        std::stable_sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.frame < b.frame; });
        float* outputs[2] = {out.left.data() + pos, out.right.data() + pos};
        zel::ProcessContext ctx;
        ctx.outputs = outputs;
        ctx.numOutputs = c.mono ? 1 : 2;
        ctx.numFrames = n;
        ctx.events = events.data();
        ctx.numEvents = static_cast<int32_t>(events.size());
        ctx.sampleRate = c.rate;
        {
            const zel::FlushToZeroScope flushToZero;  // as the host wrapper runs it
            synth->process(ctx);
        }
        pos += n;
    }
    return out;
}

// Index of the first sample whose bits differ, or -1.
int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return static_cast<int64_t>(i);
    return -1;
}

}  // namespace

TEST(VoicePath, EveryLanePathGivesTheScalarBits) {
    int32_t pathsRun = 0;
    for (VoicePath path : {VoicePath::Sse2, VoicePath::Avx2, VoicePath::Neon}) {
        if (!voicePathAvailable(path)) continue;
        ++pathsRun;
        for (const Case& c : kCases) {
            const Output expected = perform(c, VoicePath::Scalar);
            const Output actual = perform(c, path);
            float peak = 0.0f;
            for (float v : expected.left) peak = std::max(peak, std::fabs(v));
            EXPECT_GT(peak, 0.01f) << "case " << c.seed << " is too quiet to show anything";
            const int64_t l = firstDifference(expected.left, actual.left);
            const int64_t r = firstDifference(expected.right, actual.right);
            EXPECT_EQ(l, -1) << voicePathName(path) << " case " << c.seed << " left: " << expected.left[l] << " vs "
                             << actual.left[l];
            EXPECT_EQ(r, -1) << voicePathName(path) << " case " << c.seed << " right";
        }
    }
    std::printf("lane paths compared here: %d (default %s)\n", pathsRun, voicePathName(defaultVoicePath()));
}

// One oscillator panned off the middle, on each lane kernel directly: the
// engine's own pan gains are equal for one oscillator, so only a block made
// here shows that each channel takes its own gain. Swapping the gains must
// swap the channels, with the sub on and off.
TEST(VoicePath, OneOscillatorOffTheMiddleKeepsEachChannelsGain) {
    std::vector<float> table(kCosTableSize + 2);
    for (size_t i = 0; i < table.size(); ++i) table[i] = std::cos(6.2831853f * static_cast<float>(i) / kCosTableSize);
    const std::pair<VoicePath, LaneKernel> kernels[] = {
        {VoicePath::Sse2, sse2LaneKernel()}, {VoicePath::Avx2, avx2LaneKernel()}, {VoicePath::Neon, neonLaneKernel()}};
    for (auto [path, kernel] : kernels) {
        if (!voicePathAvailable(path)) continue;
        for (bool subOn : {false, true}) {
            const auto render = [&](float gainL, float gainR, std::vector<float>& left, std::vector<float>& right) {
                alignas(32) float phase[kLaneCount] = {0.3f};
                alignas(32) float step[kLaneCount] = {0.013f};
                alignas(32) float gainsL[kLaneCount] = {gainL};
                alignas(32) float gainsR[kLaneCount] = {gainR};
                alignas(32) float subPhase[kLaneMaxFrames + kLanePadFrames] = {};
                for (int32_t i = 0; i < kLaneMaxFrames; ++i) subPhase[i] = 0.01f * static_cast<float>(i);
                alignas(32) float fm[kLaneMaxFrames];
                alignas(32) float sub[kLaneMaxFrames];
                alignas(32) float gain[kLaneMaxFrames];
                for (float& g : gain) g = 0.5f;
                LaneBlock b{};
                b.phase = phase;
                b.step = step;
                b.gainL = gainsL;
                b.gainR = gainsR;
                b.subPhase = subOn ? subPhase : nullptr;
                b.subAmp = 0.3f;
                b.fm = fm;
                b.sub = sub;
                b.gain = gain;
                b.cosTable = table.data();
                b.cosTableSize = kCosTableSize;
                b.left = left.data();
                b.right = right.data();
                b.n = kLaneMaxFrames;
                b.count = 1;
                b.stereo = true;
                b.waveA = kOscSaw;
                b.gainA = 1.0f;
                kernel(b);
            };
            std::vector<float> aL(kLaneMaxFrames), aR(kLaneMaxFrames), bL(kLaneMaxFrames), bR(kLaneMaxFrames);
            render(0.25f, 0.75f, aL, aR);
            render(0.75f, 0.25f, bL, bR);
            EXPECT_EQ(aL, bR) << "sub " << subOn;
            EXPECT_EQ(aR, bL) << "sub " << subOn;
            EXPECT_NE(aL, aR) << "sub " << subOn;
        }
    }
}

TEST(VoicePath, TheInstanceTakesTheDefaultAndRefusesAPathItCannotRun) {
    Brisvane synth;
    EXPECT_EQ(synth.voicePath(), defaultVoicePath());
    for (VoicePath path : {VoicePath::Sse2, VoicePath::Avx2, VoicePath::Neon}) {
        if (voicePathAvailable(path)) continue;
        EXPECT_FALSE(synth.setVoicePath(path)) << voicePathName(path);
        EXPECT_EQ(synth.voicePath(), defaultVoicePath());
    }
    EXPECT_TRUE(synth.setVoicePath(VoicePath::Scalar));
    EXPECT_EQ(synth.voicePath(), VoicePath::Scalar);
}

// Pitches outside exp2's inline range (no playable one: only a modulation
// gone wild or NaN gets there) take their own way through the lane voice,
// in calls of one kernel piece and of several; each must give the scalar
// voice's bits and leave the steps derived for the next call, which returns
// to a normal pitch.
TEST(VoicePath, APitchOutsideExp2sInlineRangeGivesTheScalarBits) {
    const float pitches[] = {0.0f, 2000.0f, 0.0f, NAN, 12.0f, -3000.0f, INFINITY, 0.0f, 2000.0f, 2000.0f, -7.0f};
    const auto render = [&](VoicePath path, int32_t frames) {
        Brisvane synth;
        EXPECT_TRUE(synth.setVoicePath(path));
        synth.setParameterPlain(kVoices, 16.0f);
        synth.setNormalized(kWave, 0.8f);
        synth.setNormalized(kFmDepth, 0.4f);
        synth.setNormalized(kSubLevel, 0.5f);
        synth.prepare(48000.0, 512);
        synth.startNote(60, 100);
        Voice& voice = synth.voices[0];
        VoiceInputs in = synth.voiceInputs(synth.voiceControls());
        std::vector<float> env(static_cast<size_t>(frames), 0.5f);
        std::vector<float> notes(static_cast<size_t>(frames), 0.5f);
        std::vector<float> out(2 * std::size(pitches) * static_cast<size_t>(frames));
        float* left = out.data();
        for (float pitch : pitches) {
            in.pitchMod = pitch;
            synth.renderVoice(voice, in, env.data(), notes.data(), left, left + frames, frames, true);
            left += 2 * frames;
        }
        return out;
    };
    for (VoicePath path : {VoicePath::Sse2, VoicePath::Avx2, VoicePath::Neon}) {
        if (!voicePathAvailable(path)) continue;
        for (int32_t frames : {20, 70}) {
            const std::vector<float> expected = render(VoicePath::Scalar, frames);
            const std::vector<float> actual = render(path, frames);
            EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.01f);
            EXPECT_EQ(firstDifference(expected, actual), -1) << voicePathName(path) << ", " << frames << " frames";
        }
    }
}

// The lane voice keeps the unison ratios' largest value by their version
// for the voices that follow: voices taking turns over inputs of different
// ratios, one of them with a step past the cap and one with a version that
// shares its place in the cache, must each give the scalar voice's bits.
TEST(VoicePath, VoicesTakingTurnsOverChangingRatiosGiveTheScalarBits) {
    const auto render = [&](VoicePath path) {
        Brisvane synth;
        EXPECT_TRUE(synth.setVoicePath(path));
        synth.setParameterPlain(kVoices, 16.0f);
        synth.setNormalized(kWave, 0.8f);
        synth.prepare(48000.0, 512);
        synth.startNote(60, 100);
        synth.startNote(67, 100);
        std::vector<float> block(64);
        float* outputs[2] = {block.data(), block.data()};
        zel::ProcessContext ctx;  // one block for the engine's unison tables
        ctx.outputs = outputs;
        ctx.numOutputs = 1;
        ctx.numFrames = 64;
        ctx.sampleRate = 48000.0;
        synth.process(ctx);
        VoiceInputs in[3] = {synth.voiceInputs(synth.voiceControls()), {}, {}};
        in[0].ratioVersion += 1000;  // derived here first
        in[1] = in[0];
        in[2] = in[0];
        for (float& r : in[1].ratio) r *= 0.75f;
        in[1].ratioVersion = in[0].ratioVersion + 1;
        for (float& r : in[2].ratio) r *= 1.5f;
        in[2].ratio[3] = 200.0f;  // a step past the cap
        in[2].ratioVersion =
            in[0].ratioVersion + 7 * static_cast<uint32_t>(brisvane::kSpanInputs);  // in[0]'s place in the cache
        constexpr int32_t kFrames = 9;
        const std::vector<float> env(kFrames, 0.5f), notes(kFrames, 0.5f);
        std::vector<float> out;
        for (int32_t turn = 0; turn < 12; ++turn) {
            const VoiceInputs& inputs = in[turn % 3];
            for (Voice* voice : {&synth.voices[0], &synth.voices[1]}) {
                std::vector<float> left(kFrames), right(kFrames);
                synth.renderVoice(*voice, inputs, env.data(), notes.data(), left.data(), right.data(), kFrames, true);
                out.insert(out.end(), left.begin(), left.end());
                out.insert(out.end(), right.begin(), right.end());
            }
        }
        return out;
    };
    const std::vector<float> expected = render(VoicePath::Scalar);
    EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 0.01f);
    for (VoicePath path : {VoicePath::Sse2, VoicePath::Avx2, VoicePath::Neon}) {
        if (voicePathAvailable(path)) {
            EXPECT_EQ(firstDifference(expected, render(path)), -1) << voicePathName(path);
        }
    }
}
