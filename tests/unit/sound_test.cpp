// Voice rendering by its sound: pitch and level of a plain sine, step caps,
// the sub-oscillator at extreme pitch, re-sync, FM freeze, drift and width.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/brisvane.h"
#include "engine/param_index.h"
#include "engine/voice_chunk.h"
#include "support/spectrum.h"

using namespace brisvane;

namespace {

// The voice tests write engine fields directly, run controlUpdate to derive the chunk's control
// values, then call renderVoice and inspect the samples or the voice's phases and steps. The drift
// test instead goes through the parameters and blockUpdate. All of them run at this rate, apart
// from the one that overwrites it with nonsense.
constexpr float kRate = 48000.0f;

// A prepared engine with one sine oscillator in the middle, no detune, no
// drift, and voice 0 holding `note` at full level.
std::unique_ptr<Brisvane> sineVoice(int32_t note) {
    auto synth = std::make_unique<Brisvane>();
    // Comes first, so the fields set below are not touched by it; controlUpdate then follows them,
    // because it works from their values.
    synth->prepare(kRate, 512);
    synth->unisonCount = 1;
    synth->drift = 0.0f;
    synth->spreadParam = 0.0f;
    synth->waveParam = 0.0f;
    synth->widthParam = 0.5f;
    synth->syncMode = kSyncNote;
    synth->notesGain = 1.0f;
    synth->controlUpdate(kChunk);
    Voice& voice = synth->voices[0];
    voice.note = note;
    voice.velocityGain = 1.0f;
    // Starting in Sustain with the level already at its target keeps the envelope gain at 1, so no
    // attack shapes the measured level.
    voice.env.state = EnvStage::Sustain;
    voice.env.level = voice.env.sustainLevel = 1.0f;
    return synth;
}

struct Stereo {
    std::vector<float> left, right;
};

// Renders in steps of at most kChunk frames, with a controlUpdate before each one, so a changed
// Param field takes effect at the next call. The last chunk is shorter when frames is no multiple
// of kChunk. Both buffers start at zero, which lets a mono render show that it left the right one
// alone.
Stereo renderChunks(Brisvane& synth, Voice& voice, size_t frames, bool stereo = true) {
    Stereo out{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    for (size_t start = 0; start < frames; start += kChunk) {
        const auto n = static_cast<int32_t>(std::min<size_t>(kChunk, frames - start));
        synth.controlUpdate(n);
        synth.renderVoice(voice, out.left.data() + start, out.right.data() + start, n, stereo);
    }
    return out;
}

// The largest absolute sample, or 0 for an empty buffer.
float peak(const std::vector<float>& x) {
    float m = 0.0f;
    for (float v : x) m = std::max(m, std::fabs(v));
    return m;
}

}  // namespace

TEST(VoiceRender, SineNoteHasItsPitchAndLevel) {
    struct Case {
        int32_t note;
        float hz;
    };
    for (const Case c : {Case{69, 440.0f}, Case{57, 220.0f}, Case{81, 880.0f}, Case{60, 261.63f}}) {
        auto synth = sineVoice(c.note);
        const Stereo out = renderChunks(*synth, synth->voices[0], 48000);  // one second
        // Over one second the number of rising zero crossings equals the frequency in Hz; the
        // tolerance of 1 covers a cycle cut off at either end. Note 60 gives 440 * 2^(-9/12) =
        // 261.63.
        EXPECT_NEAR(soundcheck::risingZeroCrossings(out.left), c.hz, 1.0f) << "note " << c.note;
        // Sine level 0.8165, centre pan 0.5 per side.
        EXPECT_NEAR(peak(out.left), 0.8165f * 0.5f, 1e-4f) << "note " << c.note;
        EXPECT_EQ(out.left, out.right);
    }
}

TEST(VoiceRender, StepsAreCappedBeforeAndAfterFm) {
    // Note 127 is about 12544 Hz; three octaves of coarse and a bend factor of 4 make it about 401
    // kHz, or 8.4 cycles per sample, far above the cap.
    auto synth = sineVoice(127);
    synth->coarse = 36.0f;
    synth->bendFactor = 4.0f;
    synth->waveParam = 2.0f / 3.0f;  // saw
    synth->fmDepthParam = 1.0f;
    synth->fmRatio = 0.25f;
    synth->unisonCount = 4;
    Voice& voice = synth->voices[0];
    // Run once, after the fields above are set; none of them changes in the loop.
    synth->controlUpdate(1);
    float previous[4];
    for (int32_t j = 0; j < 4; ++j) previous[j] = voice.phase[static_cast<size_t>(j)];
    float left = 0.0f, right = 0.0f;
    float largestAdvance = 0.0f;
    for (int32_t i = 0; i < 2000; ++i) {
        synth->renderVoice(voice, &left, &right, 1, true);
        for (int32_t j = 0; j < 4; ++j) {
            const auto k = static_cast<size_t>(j);
            // The stored step is the one before FM, so it stays at 0.45 while the phase may
            // advance by up to 0.49.
            EXPECT_EQ(voice.step[k], 0.45f);
            float advance = voice.phase[k] - previous[j];
            // A negative difference means the phase wrapped: from 0.80 to 0.29 gives -0.51, and
            // adding 1 restores the advance of 0.49.
            if (advance < 0.0f) advance += 1.0f;
            largestAdvance = std::max(largestAdvance, advance);
            previous[j] = voice.phase[k];
        }
    }
    EXPECT_NEAR(largestAdvance, 0.49f, 1e-5f);  // FM at +50 % would ask for 0.675
    EXPECT_TRUE(std::isfinite(left));
}

// The sixteen steps at once against the cap and the zero one at a time,
// bit for bit, with products on both sides of each edge: the cap itself
// and the float above it, +0 and -0, negatives, infinity and NaN. Builds
// without vector registers take a shortcut when every product lies inside.
TEST(VoiceRender, AllStepsAtOnceMatchOneAtATime) {
    const float above = std::nextafter(kMaxStep, 1.0f);
    const float inside[kMaxUnison] = {0.0f,  0.1f,  1.0f,  kMaxStep, 0.5f * kMaxStep, 1e-30f, 0.3f, 0.25f, 0.2f,
                                      0.15f, 0.05f, 0.01f, 0.4f,     0.44f,           0.02f,  0.0f};
    const float baseSteps[] = {1.0f, 0.5f, 0.0f, -0.0f, -1.0f, above, INFINITY, NAN};
    for (int32_t edge = -1; edge < kMaxUnison; ++edge) {
        // Refilled on each pass, so no more than one lane differs from the table. Pass -1 leaves
        // it as it is; after that even lanes get the float above the cap and odd lanes get -0.
        float ratio[kMaxUnison];
        std::copy(std::begin(inside), std::end(inside), ratio);
        if (edge >= 0) ratio[edge] = edge % 2 == 0 ? above : -0.0f;  // one lane out of range
        for (float base : baseSteps) {
            float steps[kMaxUnison];
            cappedSteps(base, ratio, steps);
            for (int32_t k = 0; k < kMaxUnison; ++k) {
                const float one = cappedStep(base * ratio[k], kMaxStep, 0.0f);
                // Compared as bits because == would take +0 and -0 for equal and would never match
                // a NaN with itself.
                EXPECT_EQ(floatBits(steps[k]), floatBits(one)) << "base " << base << " lane " << k << " edge " << edge;
            }
        }
    }
}

TEST(VoiceRender, SubOscillatorStaysInsideItsTableAtExtremePitch) {
    // Note 127, coarse +36, bend +24 and +8 octaves of pitch modulation: the
    // sub's step is hundreds of cycles per sample.
    auto synth = sineVoice(127);
    synth->coarse = 36.0f;
    synth->bendFactor = 4.0f;
    synth->pitchMod = 96.0f;
    // Sets subLevel rather than subLevelParam, as no controlUpdate runs between here and the
    // render. Tests that go through renderChunks set the Param field.
    synth->subLevel = 1.0f;
    Voice& voice = synth->voices[0];
    std::vector<float> left(kChunk, 0.0f), right(kChunk, 0.0f);
    for (int32_t i = 0; i < 100; ++i) {
        synth->renderVoice(voice, left.data(), right.data(), kChunk, true);
        // A step of many cycles cannot be wrapped by a single subtraction, so the half-open range
        // is checked after each chunk.
        ASSERT_GE(voice.subPhase, 0.0f);
        ASSERT_LT(voice.subPhase, 1.0f);
    }
    for (float v : left) EXPECT_TRUE(std::isfinite(v));

    // Below one cycle per sample the wrap is the plain "minus one".
    auto low = sineVoice(60);
    low->subLevel = 1.0f;
    Voice& v = low->voices[0];
    v.subPhase = 0.9f;
    // The sub runs at half the note's step: 261.63 / 48000 / 2 is about 0.0027, which takes the
    // phase from 0.9 to about 0.9027. The comparison below is exact, so the rounding has to agree
    // too.
    const float subStep = 440.0f * std::exp2((60.0f - 69.0f) / 12.0f) / kRate * 0.5f;
    float l = 0.0f, r = 0.0f;
    low->renderVoice(v, &l, &r, 1, true);
    EXPECT_EQ(v.subPhase, 0.9f + subStep);
}

TEST(VoiceRender, NonsenseSampleRatesKeepEveryPhaseInRange) {
    for (float rate : {0.0f, -48000.0f, NAN, INFINITY, 1e-30f}) {
        auto synth = sineVoice(100);
        // The rate is kept in the engine and in the voice. Both are overwritten after prepare, so
        // the bad value reaches the rendering code itself.
        synth->renderRate = rate;
        synth->voices[0].sampleRate = rate;
        synth->fmDepthParam = 0.5f;
        synth->subLevelParam = 0.5f;
        synth->waveParam = 0.5f;
        synth->lfos[0] = Lfo{kModPitch, kLfoSine, 5.0f, 1.0f, 0.3f, 0.0f};
        synth->syncMode = kSyncLoop;
        const Stereo out = renderChunks(*synth, synth->voices[0], 256);
        const Voice& voice = synth->voices[0];
        SCOPED_TRACE(testing::Message() << "rate " << rate);
        for (float phase : voice.phase) {
            // A NaN phase fails here as well, since any comparison with NaN is false.
            EXPECT_GE(phase, 0.0f);
            EXPECT_LT(phase, 1.0f);
        }
        EXPECT_GE(voice.subPhase, 0.0f);
        EXPECT_LT(voice.subPhase, 1.0f);
        EXPECT_GE(voice.fmPhase, 0.0f);
        // Unlike the other phases, this one may be exactly 1.
        EXPECT_LE(voice.fmPhase, 1.0f);
    }
}

TEST(VoiceRender, LoopSyncRestartsAllOscillatorsTogether) {
    auto synth = sineVoice(64);
    synth->unisonCount = 4;
    synth->spreadParam = 1.0f;  // detuned, so the phases drift apart between re-syncs
    synth->syncMode = kSyncLoop;
    synth->syncRate = 100.0f;  // every 480 samples
    synth->syncSkew = 0.0f;
    // Repeated because sineVoice ran it with one oscillator and no spread.
    synth->controlUpdate(kChunk);
    Voice& voice = synth->voices[0];
    int32_t resyncs = 0;
    float left = 0.0f, right = 0.0f;
    for (int32_t i = 0; i < 1000; ++i) {
        const float before = voice.syncPhase;
        synth->renderVoice(voice, &left, &right, 1, true);
        // The sync phase rises until it wraps, so a value below the previous one marks a re-sync
        // in this sample.
        if (voice.syncPhase >= before) continue;
        // Re-synced within this sample: every oscillator restarted at 0 and
        // has taken exactly one step since.
        ++resyncs;
        // After i + 1 samples, the re-syncs are due at 480 and 960, with one sample of slack for
        // rounding in the accumulated phase.
        EXPECT_NEAR(static_cast<float>(i + 1), 480.0f * static_cast<float>(resyncs), 1.0f);
        for (int32_t j = 0; j < 4; ++j)
            EXPECT_EQ(voice.phase[static_cast<size_t>(j)], voice.step[static_cast<size_t>(j)]) << "oscillator " << j;
        // Shows that the detune is in effect; with equal steps the phases would agree even without
        // a re-sync.
        EXPECT_NE(voice.step[0], voice.step[3]);
    }
    EXPECT_EQ(resyncs, 2);
}

TEST(VoiceRender, FmPhaseFreezesAtTinyDepthAndResumes) {
    auto synth = sineVoice(69);
    synth->fmDepthParam = 0.5f;
    Voice& voice = synth->voices[0];
    renderChunks(*synth, voice, 100);
    const float frozen = voice.fmPhase;
    // Makes sure the phase had moved, otherwise a phase that never runs would pass for a frozen
    // one.
    EXPECT_NE(frozen, 0.0f);
    synth->fmDepthParam = 0.001f;
    renderChunks(*synth, voice, 100);
    EXPECT_EQ(voice.fmPhase, frozen);
    synth->fmDepthParam = 0.2f;
    renderChunks(*synth, voice, 1);
    // One sample at 440 Hz adds about 0.0092. The phase stood near 100 * 0.0092 = 0.917, so this
    // step does not wrap.
    EXPECT_NEAR(voice.fmPhase, frozen + 440.0f / kRate, 1e-6f);
}

TEST(VoiceRender, EnvelopeTicksOncePerSampleAndMonoLeavesTheRightBuffer) {
    auto synth = sineVoice(69);
    synth->unisonCount = 16;
    synth->waveParam = 0.8f;  // saw and pulse blended
    synth->syncMode = kSyncLoop;
    synth->fmDepthParam = 0.3f;
    synth->subLevelParam = 0.4f;
    Voice& voice = synth->voices[0];
    // Replaces the Sustain state from sineVoice with a fresh attack, so that pos counts the ticks.
    envStart(voice.env);
    // A power of two, so a hundred additions in double are exact and the position can be compared
    // for equality. A tick per oscillator instead of per sample would go far past 100 / 4096.
    voice.env.attackStep = 1.0 / 4096.0;
    const Stereo out = renderChunks(*synth, voice, 100, false);
    EXPECT_EQ(voice.env.pos, 100.0 / 4096.0);
    for (float v : out.right) EXPECT_EQ(v, 0.0f);
    EXPECT_GT(peak(out.left), 0.0f);
}

TEST(VoiceRender, WidthZeroGivesIdenticalChannels) {
    auto synth = sineVoice(50);
    synth->unisonCount = 7;
    synth->spreadParam = 0.8f;
    synth->waveParam = 0.9f;
    synth->widthParam = 0.0f;
    synth->subLevelParam = 0.3f;
    Stereo out = renderChunks(*synth, synth->voices[0], 512);
    synth->drive = 0.4f;
    // The drive has to treat both sides alike, or equal inputs would come out different.
    synth->outputStage(out.left.data(), out.right.data(), 512);
    EXPECT_EQ(out.left, out.right);

    synth->widthParam = 1.0f;
    const Stereo wide = renderChunks(*synth, synth->voices[0], 512);
    // The counterpart: at full width the same detuned voice must differ between the sides, so the
    // equality above is not simply true of any render.
    EXPECT_NE(wide.left, wide.right);
}

TEST(Drift, MovesPitchOnlyWhenDriftIsAboveZero) {
    for (float driftPercent : {0.0f, 100.0f}) {
        auto synth = std::make_unique<Brisvane>();
        synth->prepare(kRate, 512);
        synth->setParameterPlain(kVoices, 4.0f);
        // With no spread the ratios contain nothing but drift.
        synth->setParameterPlain(kSpread, 0.0f);
        synth->setParameterPlain(kDrift, driftPercent);
        zel::ProcessContext ctx;
        // No buffers are attached, as the context goes to blockUpdate alone. Twenty blocks of 4800
        // frames make two seconds at 48 kHz.
        ctx.numFrames = 4800;
        float lowest = 1.0f, highest = 1.0f;
        for (int32_t block = 0; block < 20; ++block) {  // two seconds
            synth->blockUpdate(ctx);
            synth->controlUpdate(kChunk);
            for (int32_t j = 0; j < 4; ++j) {
                lowest = std::min(lowest, synth->unisonRatio[static_cast<size_t>(j)]);
                highest = std::max(highest, synth->unisonRatio[static_cast<size_t>(j)]);
            }
        }
        if (driftPercent == 0.0f) {
            EXPECT_EQ(lowest, 1.0f);
            EXPECT_EQ(highest, 1.0f);
        } else {  // up to +-20 cents
            // The drift must move at least about 3.5 cents each way (0.998 and 1.002) yet stay
            // within 20 cents, which is 0.9885 to 1.0116.
            EXPECT_LT(lowest, 0.998f);
            EXPECT_GT(highest, 1.002f);
            EXPECT_GE(lowest, std::exp2(-0.2f / 12.0f));
            EXPECT_LE(highest, std::exp2(0.2f / 12.0f));
        }
    }
}
