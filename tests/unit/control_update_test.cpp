// The control-rate update: waveform morph and loudness, modulation routing to
// every destination, LFO shapes and depth scaling, pressure, unison tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/brisvane.h"
#include "engine/float_exp.h"
#include "engine/param_index.h"
#include "engine/unison.h"

using namespace brisvane;

namespace {

// An engine at 48 kHz with every modulation source at rest.
std::unique_ptr<Brisvane> engine() {
    auto synth = std::make_unique<Brisvane>();
    synth->renderRate = 48000.0f;
    synth->unisonCount = 1;
    synth->drift = 0.0f;
    return synth;
}

// Runs chunks until every smoothed source has settled on its target.
void settle(Brisvane& synth) {
    for (int32_t i = 0; i < 400; ++i) synth.controlUpdate(kChunk);
}

void routeWheel(Brisvane& synth, int32_t dest, float amountPercent, float wheel) {
    synth.setParameterPlain(kWheelDest, static_cast<float>(dest));
    synth.setParameterPlain(kWheelAmount, amountPercent);
    synth.modWheel = wheel;
    settle(synth);
}

}  // namespace

TEST(ControlUpdate, WaveMorphSweepsSineTriangleSawPulse) {
    struct Case {
        float wave;
        int32_t a;
        float blend, levelA, levelB;
    };
    const float pulse50 = 0.5774f;  // 0.5774 / (2 sqrt(0.25))
    for (const Case c : {Case{0.0f, 0, 0.0f, 0.8165f, 1.0f}, Case{0.2f, 0, 0.6928f, 0.8165f, 1.0f},
                         Case{1.0f / 3.0f, 1, 0.0f, 1.0f, 1.0f}, Case{0.5f, 1, 0.5f, 1.0f, 1.0f},
                         Case{2.0f / 3.0f, 2, 0.0f, 1.0f, pulse50}, Case{0.97f, 2, 1.0f, 1.0f, pulse50},
                         Case{1.0f, 2, 1.0f, 1.0f, pulse50}}) {
        auto synth = engine();
        synth->waveParam = c.wave;
        synth->pwmParam = 0.5f;
        synth->controlUpdate(kChunk);
        SCOPED_TRACE(testing::Message() << "wave " << c.wave);
        EXPECT_EQ(synth->waveA, c.a);
        EXPECT_EQ(synth->waveB, c.a + 1);
        EXPECT_NEAR(synth->waveBlend, c.blend, 1e-4f);
        EXPECT_NEAR(synth->levelA, c.levelA, 1e-6f);
        EXPECT_NEAR(synth->levelB, c.levelB, 1e-4f);
    }
}

TEST(ControlUpdate, NarrowPulseIsClampedAndItsLevelFloored) {
    for (float pwm : {1.4f, -0.3f}) {
        auto synth = engine();
        synth->waveParam = 1.0f;
        synth->pwmParam = pwm;
        synth->controlUpdate(kChunk);
        EXPECT_FLOAT_EQ(synth->pulseWidth, pwm > 0.5f ? 0.95f : 0.05f);
        EXPECT_NEAR(synth->levelB, 1.3246f, 1e-4f);
    }
}

TEST(ControlUpdate, WheelReachesEveryDestination) {
    // Wheel fully up at +100 %: F = 1 on the routed destination only.
    struct Case {
        int32_t dest;
        float Brisvane::*member;
        float expected;
    };
    const Case cases[] = {
        {kModPitch, &Brisvane::pitchMod, 12.0f}, {kModPwm, &Brisvane::pulseWidth, 0.95f},
        {kModSpread, &Brisvane::spread, 1.0f},   {kModFmDepth, &Brisvane::fmDepth, 1.0f},
        {kModDrive, &Brisvane::drive, 1.0f},     {kModSubLevel, &Brisvane::subLevel, 1.0f},
        {kModWidth, &Brisvane::width, 1.0f},     {kModVolume, &Brisvane::ampMod, 1.0f},
        {kModWave, &Brisvane::waveBlend, 1.0f},  // wave 0 + 1: pure pulse
    };
    for (const Case& c : cases) {
        auto synth = engine();
        synth->pwmParam = 0.5f;
        routeWheel(*synth, c.dest, 100.0f, 1.0f);
        SCOPED_TRACE(testing::Message() << "dest " << c.dest);
        EXPECT_FLOAT_EQ((*synth).*c.member, c.expected);
        // Nothing leaks into the other destinations.
        for (const Case& other : cases)
            if (other.member != c.member && other.dest != kModWave) {
                auto rest = engine();
                rest->pwmParam = 0.5f;
                settle(*rest);
                EXPECT_EQ((*synth).*other.member, (*rest).*other.member) << "leaked into dest " << other.dest;
            }
    }
}

TEST(ControlUpdate, VolumeDestinationOnlyLowers) {
    struct Case {
        float amount, wheel, amp;
    };
    for (const Case c : {Case{100.0f, 0.0f, 0.5f}, Case{100.0f, 1.0f, 1.0f}, Case{-100.0f, 1.0f, 0.0f},
                         Case{-100.0f, 0.0f, 0.5f}, Case{50.0f, 0.0f, 0.75f}}) {
        auto synth = engine();
        routeWheel(*synth, kModVolume, c.amount, c.wheel);
        EXPECT_FLOAT_EQ(synth->ampMod, c.amp) << "amount " << c.amount << " wheel " << c.wheel;
    }
    // An LFO on volume swings within 1 - |a| .. 1 over its whole cycle.
    auto synth = engine();
    synth->lfos[0] = Lfo{kModVolume, kLfoSine, 50.0f, -0.6f, 0.0f, 0.0f};
    float low = 1.0f, high = 0.0f;
    for (int32_t i = 0; i < 200; ++i) {
        synth->controlUpdate(kChunk);
        low = std::min(low, synth->ampMod);
        high = std::max(high, synth->ampMod);
    }
    EXPECT_GE(low, 0.4f - 1e-6f);
    EXPECT_LT(low, 0.45f);
    EXPECT_LE(high, 1.0f);
    EXPECT_GT(high, 0.95f);
}

TEST(ControlUpdate, LfoShapesAtFixedPhases) {
    struct Case {
        LfoShape shape;
        float phase, value;
    };
    for (const Case c : {Case{kLfoSine, 0.0f, 0.0f}, Case{kLfoSine, 0.25f, 1.0f}, Case{kLfoTriangle, 0.25f, 1.0f},
                         Case{kLfoTriangle, 0.5f, 0.0f}, Case{kLfoTriangle, 0.875f, -0.5f}, Case{kLfoSaw, 0.25f, 0.5f},
                         Case{kLfoSaw, 0.75f, -0.5f}, Case{kLfoSquare, 0.0f, 1.0f}, Case{kLfoSquare, 0.75f, -1.0f}}) {
        auto synth = engine();
        // Rate 0 holds the phase; the output glides onto the waveform value.
        synth->lfos[1] = Lfo{kModPitch, c.shape, 0.0f, 1.0f, c.phase, 0.0f};
        settle(*synth);
        EXPECT_NEAR(synth->pitchMod, 12.0f * c.value, 1e-5f) << "shape " << c.shape << " phase " << c.phase;
    }
}

TEST(ControlUpdate, WheelAndPressureScaleLfoDepth) {
    struct Case {
        float wheel, pressure, touchAmount, amount, pitch;
    };
    // Wheel on LFO Depth at +100 %: silent with the wheel down, full depth up;
    // pressure adds on top, and the scale is clamped to 0..2.
    for (const Case c :
         {Case{0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, Case{1.0f, 0.0f, 0.0f, 1.0f, 12.0f}, Case{0.5f, 0.0f, 0.0f, 1.0f, 6.0f},
          Case{1.0f, 1.0f, 100.0f, 0.5f, 12.0f}, Case{0.0f, 1.0f, 100.0f, 0.5f, 6.0f}}) {
        auto synth = engine();
        synth->lfos[2] = Lfo{kModPitch, kLfoSquare, 0.0f, c.amount, 0.0f, 0.0f};
        synth->setParameterPlain(kTouchDest, static_cast<float>(kModLfoDepth));
        synth->setParameterPlain(kTouchAmount, c.touchAmount);
        synth->channelPressure = c.pressure;
        routeWheel(*synth, kModLfoDepth, 100.0f, c.wheel);
        EXPECT_NEAR(synth->pitchMod, c.pitch, 1e-4f) << "wheel " << c.wheel << " pressure " << c.pressure;
        EXPECT_EQ(synth->ampMod, 1.0f);  // LFO Depth has no direct effect
    }
}

TEST(ControlUpdate, PressureIsTheLoudestKeyAndSkipsNaN) {
    auto synth = engine();
    synth->setParameterPlain(kTouchDest, static_cast<float>(kModPitch));
    synth->setParameterPlain(kTouchAmount, 100.0f);
    synth->channelPressure = 0.2f;
    synth->notePressure[5] = NAN;
    synth->notePressure[60] = 0.6f;
    synth->notePressure[127] = NAN;
    settle(*synth);
    EXPECT_FLOAT_EQ(synth->pressureSmoothed, 0.6f);
    EXPECT_FLOAT_EQ(synth->pitchMod, 12.0f * 0.6f);
}

TEST(Unison, LayoutOffsetsInSemitones) {
    struct Case {
        UnisonLayout layout;
        int32_t octaves;
        std::array<int32_t, 7> semitones;
    };
    for (const Case& c :
         {Case{kLayoutUnison, 3, {0, 0, 0, 0, 0, 0, 0}}, Case{kLayoutOctaves, 3, {-12, 0, 12, -12, 0, 12, -12}},
          Case{kLayoutOctaves, 2, {-12, 0, -12, 0, -12, 0, -12}}, Case{kLayoutFifths, 3, {-12, -5, 0, 7, 12, 19, -12}},
          Case{kLayoutFifths, 1, {0, 7, 0, 7, 0, 7, 0}}})
        for (int32_t i = 0; i < 7; ++i)
            EXPECT_EQ(unisonSemitones(i, c.layout, c.octaves), c.semitones[static_cast<size_t>(i)])
                << "layout " << c.layout << " octaves " << c.octaves << " i " << i;
    // The widest stack stays inside the fifths table.
    for (int32_t i = 0; i < kMaxUnison; ++i) EXPECT_LE(unisonSemitones(i, kLayoutFifths, 6), 67 - 36);
}

TEST(Unison, RatiosFollowSpreadAndLayoutAndAreCachedBySpread) {
    auto synth = engine();
    synth->unisonCount = 3;
    synth->spreadParam = 1.0f;
    synth->layout = kLayoutOctaves;
    synth->octaves = 3;
    synth->controlUpdate(kChunk);
    // Outer oscillators +-40 cents around their octave.
    EXPECT_FLOAT_EQ(synth->unisonRatio[0], std::exp2((-12.0f - 0.4f) / 12.0f));
    EXPECT_FLOAT_EQ(synth->unisonRatio[1], 1.0f);
    EXPECT_FLOAT_EQ(synth->unisonRatio[2], std::exp2((12.0f + 0.4f) / 12.0f));

    // Same spread: the table stays as it is until the block update marks it stale.
    synth->layout = kLayoutUnison;
    synth->controlUpdate(kChunk);
    EXPECT_FLOAT_EQ(synth->unisonRatio[1], 1.0f);
    EXPECT_NE(synth->unisonRatio[0], std::exp2(-0.4f / 12.0f));
    synth->cachedSpread = -1.0f;
    synth->controlUpdate(kChunk);
    EXPECT_FLOAT_EQ(synth->unisonRatio[0], std::exp2(-0.4f / 12.0f));
}

// The even spread's positions come from a table built by the compiler; each
// must round as the division at run time does, for every count.
TEST(Unison, EvenSpreadRatiosMatchRunTimePositions) {
    const UnisonLanes none{};
    for (int32_t count = 2; count <= kMaxUnison; ++count) {
        UnisonLanes ratio{};
        unisonRatios({count, kLayoutUnison, 3, kSpreadEven, 1.0f, 0.0f}, none, none, ratio);
        volatile float last = static_cast<float>(count - 1);  // divided at run time
        for (int32_t k = 0; k < count; ++k) {
            const float position = static_cast<float>(2 * k) / last - 1.0f;
            const float cents = 40.0f * position + 0.0f;
            EXPECT_EQ(ratio[static_cast<size_t>(k)], exp2Float((0.0f + 0.01f * cents) * 0.083333336f))
                << "count " << count << " oscillator " << k;
        }
    }
}

// The ratios are computed for the sounding oscillators only: the ones that
// join when the count grows mid-note take the ratios they would have had all
// along, drift included.
TEST(Unison, OscillatorsThatJoinTakeFreshRatios) {
    std::unique_ptr<Brisvane> growing;
    std::unique_ptr<Brisvane> full;
    for (auto* synth : {&growing, &full}) {
        *synth = std::make_unique<Brisvane>();
        (*synth)->prepare(48000.0, 512);
        (*synth)->setParameterPlain(kSpread, 60.0f);
        (*synth)->setParameterPlain(kDrift, 100.0f);
    }
    growing->setParameterPlain(kVoices, 1.0f);
    full->setParameterPlain(kVoices, 5.0f);
    zel::ProcessContext ctx;
    ctx.numFrames = 4800;
    for (int32_t block = 0; block < 12; ++block) {
        if (block == 6) growing->setParameterPlain(kVoices, 5.0f);
        for (auto* synth : {&growing, &full}) {
            (*synth)->blockUpdate(ctx);
            (*synth)->controlUpdate(kChunk);
        }
        if (block < 6) continue;
        for (size_t k = 0; k < 5; ++k)
            EXPECT_EQ(growing->unisonRatio[k], full->unisonRatio[k]) << "block " << block << " oscillator " << k;
    }
}

TEST(Unison, PanGainsFanOutInPairsWithEqualPower) {
    auto synth = engine();
    synth->unisonCount = 3;
    synth->widthParam = 1.0f;
    synth->controlUpdate(kChunk);
    // Positions -0.5, +0.5 and -1 (hard left); total gain 0.5 / sqrt(3).
    const float g = 0.5f / std::sqrt(3.0f);
    const float quarter = 3.14159265f / 8.0f;  // theta for position -0.5
    EXPECT_NEAR(synth->unisonGainL[0], g * std::sqrt(2.0f) * std::cos(quarter), 1e-6f);
    EXPECT_NEAR(synth->unisonGainR[0], g * std::sqrt(2.0f) * std::sin(quarter), 1e-6f);
    EXPECT_NEAR(synth->unisonGainL[1], synth->unisonGainR[0], 1e-6f);
    EXPECT_NEAR(synth->unisonGainR[1], synth->unisonGainL[0], 1e-6f);
    EXPECT_NEAR(synth->unisonGainL[2], g * std::sqrt(2.0f), 1e-6f);
    EXPECT_NEAR(synth->unisonGainR[2], 0.0f, 1e-6f);
    for (int32_t i = 0; i < 3; ++i) {
        const auto k = static_cast<size_t>(i);
        EXPECT_NEAR(synth->unisonGainL[k] * synth->unisonGainL[k] + synth->unisonGainR[k] * synth->unisonGainR[k],
                    2.0f * g * g, 1e-6f);
    }

    // Width 0: both channels get 0.5 / sqrt(N), bit for bit.
    synth->widthParam = 0.0f;
    synth->unisonCount = 5;
    synth->controlUpdate(kChunk);
    for (int32_t i = 0; i < kMaxUnison; ++i) {
        const auto k = static_cast<size_t>(i);
        EXPECT_EQ(synth->unisonGainL[k], synth->unisonGainR[k]);
        EXPECT_NEAR(synth->unisonGainL[k], 0.5f / std::sqrt(5.0f), 1e-6f);
    }

    // One oscillator sits in the middle whatever the width.
    synth->widthParam = 1.0f;
    synth->unisonCount = 1;
    synth->controlUpdate(kChunk);
    EXPECT_NEAR(synth->unisonGainL[0], 0.5f, 1e-6f);
    EXPECT_NEAR(synth->unisonGainR[0], 0.5f, 1e-6f);
}

// The processor's wider unison tables give the baseline's bits: ratios over
// counts, layouts, both spread modes and drift, pan gains over counts and
// widths (clipped, negative and not a number too).
TEST(Unison, WiderTablesMatchTheBaselineBitForBit) {
    const UnisonTables avx2 = avx2UnisonTables();
    if (avx2.ratios == nullptr || !voicePathAvailable(VoicePath::Avx2)) GTEST_SKIP() << "no AVX2 tables here";
    UnisonLanes random;
    UnisonLanes drift;
    for (size_t k = 0; k < random.size(); ++k) {
        random[k] = std::sin(1.7f * static_cast<float>(k) + 0.3f);
        drift[k] = std::cos(2.3f * static_cast<float>(k));
    }
    const auto same = [](const UnisonLanes& a, const UnisonLanes& b, int32_t n) {
        return std::memcmp(a.data(), b.data(), sizeof(float) * static_cast<size_t>(n)) == 0;
    };
    for (int32_t count = 1; count <= kMaxUnison; ++count) {
        for (const UnisonLayout layout : {kLayoutUnison, kLayoutOctaves, kLayoutFifths}) {
            for (const SpreadMode mode : {kSpreadEven, kSpreadRandom}) {
                const UnisonTuning tuning{count, layout, 4, mode, 0.73f, 0.41f};
                UnisonLanes baseline{};
                UnisonLanes wide{};
                unisonRatios(tuning, random, drift, baseline);
                avx2.ratios(tuning, random, drift, wide);
                EXPECT_TRUE(same(baseline, wide, count))
                    << "count " << count << " layout " << layout << " mode " << mode;
            }
        }
        for (const float width : {0.0f, 0.3f, 0.999f, 1.0f, 1.5f, -0.4f, NAN}) {
            UnisonLanes baseL;
            UnisonLanes baseR;
            UnisonLanes wideL;
            UnisonLanes wideR;
            unisonPanGains(count, width, baseL, baseR);
            avx2.panGains(count, width, wideL, wideR);
            EXPECT_TRUE(same(baseL, wideL, kMaxUnison) && same(baseR, wideR, kMaxUnison))
                << "count " << count << " width " << width;
        }
    }
}
