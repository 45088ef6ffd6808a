// The work the engine skips: block settings derived again only after a
// parameter write, a new sample rate or a new tempo; per-chunk coefficients,
// routing, the loudest pressure and the chunk values of a patch without
// modulation kept until their inputs change; and the voice-only control
// values and the output stage left alone while no voice sounds. None of it may change a single sample. Each case plays
// the same performance on two engines: one as it runs, one with every kept value thrown away before each block and a
// voice sounding at zero gain all the time, so that it never takes a silent path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/brisvane.h"
#include "engine/param_index.h"

using namespace brisvane;

namespace {

constexpr int32_t kFrames = 128;
constexpr int32_t kChangeBlock = 25;  // in the silence between the two notes

struct Host {
    std::vector<zel::TimedEvent> events;
    double tempo = 120.0;
};

// What a case does in block `b` besides the shared notes.
using Change = std::function<void(Brisvane&, Host&, int32_t b)>;

// With `routed`, the LFOs, the wheel and pressure modulate; without, no
// modulation is routed and the chunk values follow the parameters alone.
std::unique_ptr<Brisvane> patch(bool routed) {
    auto synth = std::make_unique<Brisvane>();
    synth->setParameterPlain(kVoices, 4.0f);
    synth->setParameterPlain(kWave, 80.0f);
    synth->setParameterPlain(kFmDepth, 30.0f);
    synth->setParameterPlain(kSubLevel, 40.0f);
    synth->setParameterPlain(kDrive, 30.0f);
    synth->setParameterPlain(kRelease, 20.0f);
    if (!routed) {
        synth->prepare(48000.0, kFrames);
        synth->reset();
        return synth;
    }
    synth->setParameterPlain(lfoParam(0, kLfoDest), static_cast<float>(kModPitch));
    synth->setParameterPlain(lfoParam(0, kLfoDepth), 30.0f);
    synth->setParameterPlain(lfoParam(1, kLfoDest), static_cast<float>(kModDrive));
    synth->setParameterPlain(lfoParam(1, kLfoShape), static_cast<float>(kLfoTriangle));
    synth->setParameterPlain(lfoParam(1, kLfoDepth), 60.0f);
    synth->setParameterPlain(kWheelDest, static_cast<float>(kModWidth));
    synth->setParameterPlain(kWheelAmount, 100.0f);
    synth->setParameterPlain(kTouchDest, static_cast<float>(kModVolume));
    synth->setParameterPlain(kTouchAmount, -80.0f);
    synth->prepare(48000.0, kFrames);
    synth->reset();
    return synth;
}

// Forgets everything kept between blocks and chunks.
void forgetKeptValues(Brisvane& synth) {
    synth.blockSettingsStale = true;
    synth.routing.read = false;
    synth.pressureStale = true;
    for (ChunkSmoothing& s : synth.smoothing) s.frames = 0;
    synth.driftGlide.dt = -1.0f;
    synth.unmodulated.valid = false;
    synth.span.controlsLogged = false;
    for (Voice& voice : synth.voices) voice.pitchKey = PitchKey{};
}

// A tail voice held at zero gain: the engine always has a voice to render.
void addMutedVoice(Brisvane& synth) {
    Voice& voice = synth.voices[kNumVoices - 1];
    voice.note = 57;
    voice.velocityGain = 0.0f;
    voice.env.state = EnvStage::Sustain;
    voice.env.level = voice.env.sustainLevel = 1.0f;
}

// A note, silence (with the case's change in it), another note, silence.
std::vector<float> perform(const Change& change, bool reference, bool routed = true) {
    auto synth = patch(routed);
    if (reference) addMutedVoice(*synth);
    std::vector<float> out;
    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    Host host;
    for (int32_t b = 0; b < 80; ++b) {
        host.events.clear();
        if (b == 0) host.events.push_back({5, 0x90, 60, 100, 3});
        if (b == 8) host.events.push_back({0, 0x80, 60, 0, 3});
        if (b == 45) host.events.push_back({17, 0x90, 64, 90, 3});
        if (b == 60) host.events.push_back({0, 0x80, 64, 0, 3});
        change(*synth, host, b);
        if (reference) forgetKeptValues(*synth);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        zel::ProcessContext ctx;
        ctx.outputs = channels;
        ctx.numOutputs = 2;
        ctx.numFrames = kFrames;
        ctx.events = host.events.data();
        ctx.numEvents = static_cast<int32_t>(host.events.size());
        ctx.tempoValid = true;
        ctx.tempo = host.tempo;
        synth->process(ctx);
        out.insert(out.end(), left.begin(), left.end());
        out.insert(out.end(), right.begin(), right.end());
    }
    return out;
}

void expectSameBits(const std::vector<float>& fast, const std::vector<float>& full, const char* name) {
    ASSERT_EQ(fast.size(), full.size());
    size_t firstDiff = fast.size();
    for (size_t i = 0; i < fast.size() && firstDiff == fast.size(); ++i)
        if (std::memcmp(&fast[i], &full[i], sizeof(float)) != 0) firstDiff = i;
    EXPECT_EQ(firstDiff, fast.size()) << name << ": first differing sample " << firstDiff;
    float peak = 0.0f;
    for (float v : fast) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f) << name;
}

}  // namespace

TEST(SkippedWork, SilenceAndUnchangedInputsRenderBitForBitAsTheFullPath) {
    struct Case {
        const char* name;
        Change change;
    };
    const Case cases[] = {
        {"nothing changes", [](Brisvane&, Host&, int32_t) {}},
        {"parameters written in the silence",
         [](Brisvane& s, Host&, int32_t b) {
             if (b != kChangeBlock) return;
             s.setParameterPlain(kAttack, 40.0f);
             s.setParameterPlain(kSpread, 80.0f);
             s.setParameterPlain(kVoices, 7.0f);
             s.setParameterPlain(kWave, 30.0f);
             s.setParameterPlain(lfoParam(0, kLfoSpeed), 5.0f);
             s.setParameterPlain(kWheelDest, static_cast<float>(kModFmDepth));
         }},
        {"a new sample rate",
         [](Brisvane& s, Host&, int32_t b) {
             if (b == kChangeBlock) s.prepare(44100.0, kFrames);
         }},
        {"a new tempo for synced LFOs",
         [](Brisvane& s, Host& h, int32_t b) {
             if (b == 0) s.setParameterPlain(kLfoMode, static_cast<float>(kLfoModeSync));
             if (b == kChangeBlock) h.tempo = 150.0;
         }},
        {"pressure and the wheel moving in the silence",
         [](Brisvane&, Host& h, int32_t b) {
             if (b == kChangeBlock) h.events.push_back({3, 0xD0, 0x60, 0, 2});
             if (b == kChangeBlock + 2) h.events.push_back({9, 0xA0, 70, 0x70, 3});
             if (b == kChangeBlock + 4) h.events.push_back({0, 0xB0, 1, 100, 3});
             if (b == 50) h.events.push_back({0, 0xA0, 70, 0, 3});
         }},
        {"the volume gliding through the silence",
         [](Brisvane& s, Host&, int32_t b) {
             if (b == kChangeBlock) s.setParameterPlain(kVolume, -20.0f);
         }},
        {"uneven chunks from events in the silence",
         [](Brisvane&, Host& h, int32_t b) {
             if (b >= kChangeBlock && b < 40) h.events.push_back({b % 7 + 1, 0xB0, 2, 0, 3});
         }},
    };
    for (const Case& c : cases) {
        for (bool routed : {true, false}) {
            SCOPED_TRACE(routed ? "modulated" : "unmodulated");
            expectSameBits(perform(c.change, false, routed), perform(c.change, true, routed), c.name);
        }
    }
}

TEST(SkippedWork, UnmodulatedValuesFollowParameterWritesWhileANoteSounds) {
    // Each written in its own block while the first note holds; the last
    // writes back the value the drive had.
    const Change change = [](Brisvane& s, Host&, int32_t b) {
        const struct {
            int32_t block, index;
            float value;
        } writes[] = {{2, kDrive, 70.0f},  {3, kWave, 40.0f},   {4, kPwm, 20.0f},     {5, kWidth, 10.0f},
                      {6, kSpread, 60.0f}, {6, kFmDepth, 0.0f}, {7, kSubLevel, 0.0f}, {7, kDrive, 30.0f}};
        for (const auto& w : writes)
            if (w.block == b) s.setParameterPlain(w.index, w.value);
    };
    expectSameBits(perform(change, false, false), perform(change, true, false), "writes under a held note");
}
