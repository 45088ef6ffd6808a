// The block update: parameters into engine settings, LFO rates free and
// tempo-synced, bend and volume, envelope shapes and the drift walk.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/brisvane.h"
#include "engine/param_index.h"

using namespace brisvane;

namespace {

// Runs one block update on a fresh engine and reads back the engine's own fields, so no audio is
// rendered. Parameters go in through setParameterPlain, in the parameter's own units, or
// setNormalized, as 0..1; nothing is expected to change in the engine settings until blockUpdate
// is called. The engine helper supplies the synth with its render rate, and block supplies the
// context whose frame count and tempo drive the time-dependent parts. Each test builds its own
// engine, because LFO, envelope and drift state persists from one update to the next.
std::unique_ptr<Brisvane> engine(float rate = 48000.0f) {
    auto synth = std::make_unique<Brisvane>();
    synth->renderRate = rate;
    return synth;
}

// The defaults describe a host that gives no tempo. A test of tempo sync has to pass tempoValid as
// well, since a tempo without the flag is expected to be ignored.
zel::ProcessContext block(int32_t frames, bool tempoValid = false, double tempo = 120.0) {
    zel::ProcessContext ctx;
    ctx.numFrames = frames;
    ctx.tempoValid = tempoValid;
    ctx.tempo = tempo;
    return ctx;
}

}  // namespace

TEST(BlockUpdate, DefaultPatchSettings) {
    auto synth = engine();
    synth->blockUpdate(block(64));
    EXPECT_EQ(synth->unisonCount, 8);
    EXPECT_EQ(synth->layout, kLayoutUnison);
    EXPECT_EQ(synth->octaves, 3);
    EXPECT_EQ(synth->maxNotes, 4);
    // The gain follows 1 / sqrt(maxNotes): 4 notes give 0.5 here, and the next test expects 1.0
    // for one note and 0.3536 for eight.
    EXPECT_FLOAT_EQ(synth->notesGainTarget, 0.5f);
    EXPECT_EQ(synth->syncMode, kSyncNote);
    EXPECT_EQ(synth->spreadMode, kSpreadEven);
    EXPECT_EQ(synth->coarse, 0.0f);
    EXPECT_NEAR(synth->waveParam, 0.66667f, 1e-4f);
    EXPECT_NEAR(synth->pwmParam, 0.5f, 1e-6f);
    EXPECT_NEAR(synth->spreadParam, 0.3f, 1e-6f);
    EXPECT_NEAR(synth->drift, 0.15f, 1e-6f);
    EXPECT_NEAR(synth->widthParam, 0.5f, 1e-6f);
    EXPECT_NEAR(synth->syncRate, 1.0f, 1e-5f);
    EXPECT_NEAR(synth->fmRatio, 1.0f, 1e-5f);
    EXPECT_EQ(synth->subRatio, 0.5f);
    EXPECT_EQ(synth->bendRange, 2.0f);
    EXPECT_NEAR(synth->volumeTarget, std::pow(10.0f, -3.0f / 20.0f), 1e-6f);
    for (const Lfo& lfo : synth->lfos) {
        EXPECT_EQ(lfo.dest, kModOff);
        EXPECT_NEAR(lfo.rateHz, 2.0f, 1e-4f);
        EXPECT_EQ(lfo.amount, 0.0f);
    }
}

TEST(BlockUpdate, SteppedSettingsRoundAndDerive) {
    auto synth = engine();
    synth->setParameterPlain(kNotes, 1.0f);
    synth->setParameterPlain(kSubOctave, 1.0f);
    synth->setParameterPlain(kCoarse, -36.0f);
    synth->setParameterPlain(kBend, 12.0f);
    synth->setParameterPlain(lfoParam(2, kLfoDest), static_cast<float>(kModVolume));
    synth->setParameterPlain(lfoParam(2, kLfoShape), static_cast<float>(kLfoSquare));
    synth->setParameterPlain(lfoParam(2, kLfoDepth), -50.0f);
    // Normalized 0.5 of 1..16 voices is 8.5 and rounds away from zero.
    synth->setNormalized(kVoices, 0.5f);
    // The bend position is written straight into the engine, while kBend sets its range in
    // semitones: fully down with a range of 12 gives 2^(-12/12) = 0.5.
    synth->bendValue = -1.0f;
    synth->blockUpdate(block(64));
    EXPECT_EQ(synth->unisonCount, 9);
    EXPECT_EQ(synth->maxNotes, 1);
    EXPECT_EQ(synth->notesGainTarget, 1.0f);
    EXPECT_EQ(synth->subRatio, 0.25f);
    EXPECT_EQ(synth->coarse, -36.0f);
    EXPECT_FLOAT_EQ(synth->bendFactor, 0.5f);
    EXPECT_EQ(synth->lfos[2].dest, kModVolume);
    EXPECT_EQ(synth->lfos[2].shape, kLfoSquare);
    EXPECT_FLOAT_EQ(synth->lfos[2].amount, -0.5f);

    synth->setParameterPlain(kNotes, 8.0f);
    synth->blockUpdate(block(64));
    EXPECT_NEAR(synth->notesGainTarget, 0.3536f, 1e-4f);
}

TEST(BlockUpdate, LfoRatesFreeOrLockedToTheTempo) {
    struct Case {
        float mode, speed;  // lfomode, normalized speed
        bool tempoValid;
        double tempo;
        float rateHz;
    };
    // A synced rate is tempo / 60 / beats per cycle. Speed picks one of eight steps through
    // round(speed * 7), so 0.5 gives 3.5, which rounds to 4, the "1/4" step: 140 / 60 = 2.3333 Hz.
    // "4 bar" lasts 16 beats, so 120 bpm gives 2 / 16 = 0.125 Hz.
    for (const Case c : {
             Case{0.0f, 0.5f, true, 140.0, 1.0f},     // free: the geometric middle of 0.05..20 Hz
             Case{2.0f, 0.5f, true, 140.0, 2.3333f},  // "1/4" at 140 bpm
             Case{3.0f, 0.5f, true, 140.0, 2.3333f},  // "S+N" syncs too
             Case{2.0f, 0.5f, false, 140.0, 2.0f},    // tempo flag clear: 120 bpm
             Case{2.0f, 0.5f, true, 1.0, 2.0f},       // out of range: 120 bpm
             Case{2.0f, 0.5f, true, 999.0, 2.0f}, Case{2.0f, 0.5f, true, NAN, 2.0f},
             Case{2.0f, 0.0f, true, 120.0, 0.125f},  // "4 bar"
             Case{2.0f, 1.0f, true, 120.0, 16.0f},   // "1/32"
             Case{2.0f, 0.3f, true, 90.0, 0.375f},   // round(2.1) = 2: "1 bar", 4 beats
         }) {
        auto synth = engine();
        synth->setParameterPlain(kLfoMode, c.mode);
        for (int32_t i = 0; i < kNumLfos; ++i) synth->setNormalized(lfoParam(i, kLfoSpeed), c.speed);
        synth->blockUpdate(block(64, c.tempoValid, c.tempo));
        for (const Lfo& lfo : synth->lfos)
            EXPECT_NEAR(lfo.rateHz, c.rateHz, 1e-4f) << "mode " << c.mode << " speed " << c.speed << " tempo "
                                                     << c.tempo << (c.tempoValid ? "" : " (invalid)");
    }
}

TEST(BlockUpdate, EnvelopeShapesReachOnlyTheMainVoices) {
    auto synth = engine();
    synth->setParameterPlain(kAttack, 10.0f);
    synth->setParameterPlain(kSustain, 40.0f);
    // A marker value on a voice outside the main ones: if the update wrote there too, 0.25 would
    // be replaced by the attack step and the sustain of 0.8 by 0.4.
    synth->voices[9].env.attackStep = 0.25;
    synth->blockUpdate(block(64));
    for (int32_t k = 0; k < kNumMainVoices; ++k) {
        EXPECT_NEAR(synth->voices[static_cast<size_t>(k)].env.attackStep, 1.0 / 441.0, 1e-7) << "voice " << k;
        EXPECT_NEAR(synth->voices[static_cast<size_t>(k)].env.sustainLevel, 0.4f, 1e-5f);
    }
    EXPECT_EQ(synth->voices[9].env.attackStep, 0.25);  // 44100 Hz envelope rate, 10 ms
    EXPECT_EQ(synth->voices[9].env.sustainLevel, 0.8f);
}

TEST(BlockUpdate, DriftDrawsNewTargetsEveryFourTenthsOfASecond) {
    auto synth = engine(44100.0f);
    // Taken by value, so the next update cannot change it along with the engine's array.
    const auto initialTargets = synth->driftTarget;
    synth->blockUpdate(block(4096));  // the timer starts at 0: draw at once
    EXPECT_NE(synth->driftTarget, initialTargets);
    // A full 0.4 s remains after the draw: the length of the block that triggers it is not
    // subtracted from the new period.
    EXPECT_NEAR(synth->driftTimer, 0.4f, 1e-6f);
    EXPECT_EQ(synth->cachedSpread, -1.0f);
    // One 4096-frame block glides 1 - exp(-0.0929 / 0.35) of the way.
    const float c = 1.0f - std::exp(-(4096.0f / 44100.0f) / 0.35f);
    // The walk starts from zero, so the first value is just the target times c, about 0.233 here.
    EXPECT_NEAR(synth->driftValue[3], synth->driftTarget[3] * c, 1e-6f);

    const auto firstTargets = synth->driftTarget;
    for (int32_t i = 0; i < 4; ++i) {  // 0.0929 s per block: 0.0284 s left after four
        synth->blockUpdate(block(4096));
        EXPECT_EQ(synth->driftTarget, firstTargets) << "block " << i;
    }
    // The fifth block draws although 0.0285 s were left, so its 0.0929 s must come off the timer
    // before the timer is checked.
    EXPECT_NEAR(synth->driftTimer, 0.4f - 4.0f * 4096.0f / 44100.0f, 1e-5f);
    synth->blockUpdate(block(4096));
    EXPECT_NE(synth->driftTarget, firstTargets);
    for (float t : synth->driftTarget) {
        EXPECT_GE(t, -1.0f);
        EXPECT_LT(t, 1.0f);
    }
}
