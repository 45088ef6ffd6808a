// The ADSR envelope: curve shapes, stage lengths and transitions, release from
// any level, and speed changes while a stage runs.
#include "engine/envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using brisvane::envCurve;
using brisvane::Envelope;
using brisvane::EnvStage;
using brisvane::envTick;

// An envelope at 1000 Hz, so a time in ms is a number of samples. Tests use
// power-of-two lengths where a stage's exact length matters: the position
// accumulates its step, and 1/n is exact in binary only then.
Envelope shaped(float attackMs, float decayMs, float sustainPercent, float releaseMs, float attackCurve = 0.0f,
                float decayCurve = 0.0f, float releaseCurve = 0.0f) {
    Envelope env;
    brisvane::envSetRate(env, 1000.0f);
    brisvane::envSetShape(env, attackMs, decayMs, sustainPercent, releaseMs, attackCurve, decayCurve, releaseCurve);
    return env;
}

// Ticks until the stage changes; answers the number of ticks taken.
int32_t ticksInStage(Envelope& env, int32_t limit = 100000) {
    const EnvStage stage = env.state;
    int32_t ticks = 0;
    while (env.state == stage && ticks < limit) {
        envTick(env);
        ++ticks;
    }
    return ticks;
}

TEST(EnvelopeCurve, ShapesBendTheStraightLine) {
    struct Case {
        float curve, x, expected, tolerance;
    };
    const std::vector<Case> cases = {
        {0.0f, 0.3f, 0.3f, 0.0f},
        {0.0001f, 0.7f, 0.7f, 0.0f},          // below the linear threshold
        {1.0f, 1.0f / 9.0f, 0.6322f, 1e-4f},  // fast at first
        {-1.0f, 0.5f, 0.011f, 5e-4f},         // slow at first
        {0.5f, 0.5f, 0.9046f, 1e-4f},
        {-0.5f, 0.5f, 0.0954f, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << c.curve << " at " << c.x);
        EXPECT_NEAR(envCurve(c.curve, c.x), c.expected, c.tolerance);
    }
    for (float curve : {-1.0f, -0.3f, 0.0f, 0.01f, 0.6f, 1.0f}) {
        SCOPED_TRACE(curve);
        EXPECT_NEAR(envCurve(curve, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(envCurve(curve, 1.0f), 1.0f, 1e-6f);
        float previous = 0.0f;
        for (int i = 1; i <= 100; ++i) {
            const float y = envCurve(curve, static_cast<float>(i) * 0.01f);
            EXPECT_GE(y, previous);
            previous = y;
        }
    }
}

TEST(Envelope, RunsEachStageForItsTimeThenSustains) {
    Envelope env = shaped(8.0f, 16.0f, 50.0f, 32.0f);
    brisvane::envStart(env);
    // Straight segments: the first sample is already one step in.
    EXPECT_EQ(envTick(env), 0.125f);
    EXPECT_EQ(ticksInStage(env), 7);
    EXPECT_EQ(env.state, EnvStage::Decay);
    EXPECT_EQ(env.level, 1.0f);
    EXPECT_EQ(env.pos, 0.0);
    EXPECT_EQ(envTick(env), 1.0f - 0.5f / 16.0f);
    EXPECT_EQ(ticksInStage(env), 15);
    EXPECT_EQ(env.state, EnvStage::Sustain);
    EXPECT_EQ(env.level, 0.5f);
    for (int i = 0; i < 1000; ++i) envTick(env);
    EXPECT_EQ(env.state, EnvStage::Sustain);
    EXPECT_FLOAT_EQ(env.level, 0.5f);

    brisvane::envRelease(env);
    EXPECT_EQ(env.startLevel, 0.5f);
    EXPECT_EQ(envTick(env), 0.5f * (1.0f - 1.0f / 32.0f));
    EXPECT_EQ(ticksInStage(env), 31);
    EXPECT_EQ(env.state, EnvStage::Idle);
    EXPECT_EQ(env.level, 0.0f);
    EXPECT_EQ(envTick(env), 0.0f);  // idle: nothing moves
    EXPECT_EQ(env.pos, 1.0);
}

TEST(Envelope, AttackShorterThanOneSampleTakesOneSample) {
    Envelope env = shaped(0.01f, 5.0f, 80.0f, 5.0f);
    EXPECT_EQ(env.attackStep, 1.0);
    brisvane::envStart(env);
    EXPECT_EQ(envTick(env), 1.0f);
    EXPECT_EQ(env.state, EnvStage::Decay);
    EXPECT_FLOAT_EQ(envTick(env), 1.0f - 0.2f * 0.2f);  // first decay sample
}

TEST(Envelope, ZeroSustainStaysActiveUntilReleased) {
    Envelope env = shaped(1.0f, 1.0f, 0.0f, 32.0f);
    brisvane::envStart(env);
    for (int i = 0; i < 500; ++i) envTick(env);
    EXPECT_EQ(env.state, EnvStage::Sustain);
    EXPECT_EQ(env.level, 0.0f);
    brisvane::envRelease(env);
    EXPECT_EQ(ticksInStage(env), 32);  // the full release time, silent
}

TEST(Envelope, ReleaseStartsFromTheLevelReached) {
    // Straight attack of 10 samples: 0.3 after three.
    Envelope env = shaped(10.0f, 10.0f, 80.0f, 20.0f);
    brisvane::envStart(env);
    for (int i = 0; i < 3; ++i) envTick(env);
    ASSERT_FLOAT_EQ(env.level, 0.3f);
    brisvane::envRelease(env);
    EXPECT_EQ(env.state, EnvStage::Release);
    EXPECT_FLOAT_EQ(env.startLevel, 0.3f);
    EXPECT_FLOAT_EQ(envTick(env), 0.3f * 0.95f);

    // Releasing again, or releasing an idle envelope, changes nothing.
    for (int i = 0; i < 5; ++i) envTick(env);
    const Envelope during = env;
    brisvane::envRelease(env);
    EXPECT_EQ(env.pos, during.pos);
    EXPECT_EQ(env.startLevel, during.startLevel);
    Envelope idle = shaped(10.0f, 10.0f, 80.0f, 20.0f);
    idle.level = 0.2f;
    brisvane::envRelease(idle);
    EXPECT_EQ(idle.state, EnvStage::Idle);
    EXPECT_EQ(idle.startLevel, 0.0f);
}

TEST(Envelope, CurvedReleaseMatchesItsShape) {
    // Release curve +1 over 900 samples: after 100 the level is e^-1 of the
    // start.
    Envelope env = shaped(1.0f, 1.0f, 100.0f, 900.0f, 0.0f, 0.0f, 100.0f);
    env.state = EnvStage::Sustain;
    env.level = 0.8f;
    brisvane::envRelease(env);
    for (int i = 0; i < 100; ++i) envTick(env);
    EXPECT_NEAR(env.level / 0.8f, 0.3678f, 1e-3f);

    // Attack curve -1 from silence: barely started halfway through.
    Envelope slow = shaped(100.0f, 1.0f, 100.0f, 1.0f, -100.0f);
    brisvane::envStart(slow);
    for (int i = 0; i < 50; ++i) envTick(slow);
    EXPECT_NEAR(slow.level, 0.011f, 5e-4f);
}

TEST(Envelope, ChangedTimesTakeEffectWithoutAJump) {
    Envelope env = shaped(1.0f, 1.0f, 100.0f, 128.0f);
    env.state = EnvStage::Sustain;
    env.level = 1.0f;
    brisvane::envRelease(env);
    for (int i = 0; i < 64; ++i) envTick(env);
    const float before = env.level;
    EXPECT_EQ(before, 0.5f);
    brisvane::envSetShape(env, 1.0f, 1.0f, 100.0f, 16.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(env.pos, 0.5);
    EXPECT_EQ(envTick(env), before - 1.0f / 16.0f);
    EXPECT_EQ(ticksInStage(env), 7);  // the rest at the new speed

    // A sustain change during the decay bends its target at once, and in
    // Sustain the level glides to the new value.
    Envelope decaying = shaped(1.0f, 10.0f, 50.0f, 10.0f);
    decaying.state = EnvStage::Decay;
    decaying.level = 1.0f;
    decaying.sustainLevel = 0.0f;
    EXPECT_FLOAT_EQ(envTick(decaying), 0.9f);
    decaying.state = EnvStage::Sustain;
    decaying.level = 0.5f;
    decaying.sustainLevel = 1.0f;
    EXPECT_FLOAT_EQ(envTick(decaying), 0.5f + 0.5f * decaying.sustainCoef);
}

TEST(Envelope, RatesAndShapesAreDerivedOnce) {
    Envelope env;
    brisvane::envSetRate(env, 48000.0f);
    EXPECT_FLOAT_EQ(env.sustainCoef, 1.0f - std::exp(-1.0f / 240.0f));  // 5 ms
    brisvane::envSetShape(env, 2.0f, 0.001f, 150.0f, 1000.0f, -100.0f, 50.0f, 100.0f);
    EXPECT_EQ(env.attackStep, 1.0 / 96.0);
    EXPECT_EQ(env.decayStep, 1.0);
    EXPECT_EQ(env.releaseStep, 1.0 / 48000.0);
    EXPECT_EQ(env.sustainLevel, 1.0f);
    EXPECT_EQ(env.attackCurve, -1.0f);
    EXPECT_EQ(env.decayCurve, 0.5f);
    brisvane::envSetShape(env, 2.0f, 1.0f, -5.0f, 1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(env.sustainLevel, 0.0f);

    // The tail fade: 4 ms straight down from wherever the level was.
    env.sampleRate = 32000.0f;
    env.state = EnvStage::Decay;
    env.level = 0.6f;
    env.pos = 0.7;
    brisvane::envFastRelease(env);
    EXPECT_EQ(env.state, EnvStage::Release);
    EXPECT_EQ(env.releaseCurve, 0.0f);
    EXPECT_EQ(env.startLevel, 0.6f);
    EXPECT_EQ(env.releaseStep, 1.0 / 128.0);
    EXPECT_EQ(ticksInStage(env), 128);
    env.sampleRate = 100.0f;  // fewer than one sample in 4 ms: one step
    brisvane::envFastRelease(env);
    EXPECT_EQ(env.releaseStep, 1.0);
}

}  // namespace

// Blocks of ticks give the bits of single ticks through every stage and
// every stage end, straight and curved, whatever the block length.
TEST(Envelope, BlocksOfTicksMatchSingleTicks) {
    struct Case {
        float releaseCurve;
        int32_t block;
    };
    const Case cases[] = {{0.0f, 1}, {0.0f, 7}, {0.0f, 32}, {40.0f, 5}, {40.0f, 6}, {-70.0f, 32}};
    for (const Case& c : cases) {
        // 32 ms: the release position lands exactly on 1.
        Envelope single = shaped(4.0f, 8.0f, 60.0f, 32.0f, 30.0f, -20.0f, c.releaseCurve);
        brisvane::envStart(single);
        Envelope blocked = single;
        std::vector<float> block(static_cast<size_t>(c.block));
        for (int32_t t = 0; t < 160; t += c.block) {
            if (t >= 30 && t < 30 + c.block) {  // a new sustain level: the held level glides
                brisvane::envSetShape(single, 4.0f, 8.0f, 20.0f, 32.0f, 30.0f, -20.0f, c.releaseCurve);
                brisvane::envSetShape(blocked, 4.0f, 8.0f, 20.0f, 32.0f, 30.0f, -20.0f, c.releaseCurve);
            }
            if (t >= 60 && single.state != EnvStage::Release && single.state != EnvStage::Idle) {
                brisvane::envRelease(single);
                brisvane::envRelease(blocked);
            }
            brisvane::envTicks(blocked, block.data(), c.block);
            for (int32_t i = 0; i < c.block; ++i) {
                const float expected = envTick(single);
                ASSERT_EQ(std::memcmp(&expected, &block[static_cast<size_t>(i)], sizeof(float)), 0)
                    << "curve " << c.releaseCurve << " block " << c.block << " tick " << t + i;
            }
            ASSERT_EQ(blocked.state, single.state);
        }
        EXPECT_EQ(single.state, EnvStage::Idle) << "the release ends inside the run";
    }
}

// Many envelopes ticked in one call give each one's bits and tell which
// ended, whatever the mix of held and timed ones, with gaps in the mask,
// envelopes that sit inside larger records and a stretch of its own for
// each; and a stage said to have room for a stretch holds through it.
TEST(Envelope, TicksOfManyMatchTicksOfEach) {
    struct Slot {
        Envelope env;
        float padding[5];  // a stride that is not the envelope's size
    };
    constexpr int32_t kSlots = 6;
    constexpr int32_t kFrames = 8;
    Slot slots[kSlots];
    slots[0].env = shaped(4.0f, 8.0f, 60.0f, 32.0f);
    brisvane::envStart(slots[0].env);
    for (int32_t i = 0; i < 20; ++i) envTick(slots[0].env);  // held at the sustain level
    slots[1].env = shaped(64.0f, 8.0f, 60.0f, 32.0f, 30.0f);
    brisvane::envStart(slots[1].env);  // a curved attack that goes on
    slots[2].env = slots[0].env;       // not in the mask
    slots[3].env = shaped(4.0f, 8.0f, 60.0f, 4.0f, 0.0f, 0.0f, -50.0f);
    slots[3].env.state = EnvStage::Release;  // ends in the call
    slots[3].env.startLevel = slots[3].env.level = 0.5f;
    slots[4].env = slots[1].env;
    brisvane::envRelease(slots[4].env);  // a release from silence
    slots[5].env = slots[0].env;         // held, after the timed ones
    const uint32_t mask = 0b111011u;

    Slot expected[kSlots];
    std::copy(std::begin(slots), std::end(slots), std::begin(expected));
    float values[kSlots][kFrames] = {};
    const int32_t from[kSlots] = {0, 3, 0, 1, 7, 2};
    for (int32_t call = 0; call < 3; ++call) {
        uint32_t holding = 0;
        for (int32_t k = 0; k < kSlots; ++k)
            if (kFrames - from[k] <= brisvane::envStageRoom(slots[k].env)) holding |= 1u << k;
        const uint32_t idle =
            brisvane::envTicksEach(&slots[0].env, sizeof(Slot), values[0], kFrames, from, kFrames, mask);
        uint32_t expectedIdle = 0;
        for (int32_t k = 0; k < kSlots; ++k) {
            if ((mask >> k & 1u) == 0) continue;
            const EnvStage stage = expected[k].env.state;
            for (int32_t i = from[k]; i < kFrames; ++i) {
                const float v = envTick(expected[k].env);
                ASSERT_EQ(std::memcmp(&v, &values[k][i], sizeof v), 0) << "call " << call << " envelope " << k;
            }
            if (!brisvane::envActive(expected[k].env)) expectedIdle |= 1u << k;
            if ((holding >> k & 1u) != 0) {
                EXPECT_EQ(expected[k].env.state, stage) << "envelope " << k;
            }
        }
        EXPECT_EQ(holding & 0b100001u, 0b100001u) << "a held level holds";
        if (call == 0) {
            EXPECT_EQ(holding & 0b1010u, 0b10u) << "the long attack holds, the short release does not";
        }
        EXPECT_EQ(idle, expectedIdle) << "call " << call;
        EXPECT_EQ(slots[2].env.level, expected[2].env.level) << "an envelope outside the mask moved";
    }
    EXPECT_EQ(slots[3].env.state, EnvStage::Idle);
}

// Attacks that repeat take their levels from the ones before and still give
// the bits of single ticks: after a change of speed, curve or start level
// between notes or within one, past the stretch kept, and in an envelope
// copied in mid-attack.
TEST(Envelope, RepeatedAttacksMatchSingleTicks) {
    struct Note {
        float attackMs;
        float attackCurve;
        float startLevel;
        int32_t ticks;  // before the next note starts
        // From changeAt to changeEnd the attack takes changedMs and changedCurve.
        int32_t changeAt;
        int32_t changeEnd;
        float changedMs;
        float changedCurve;
    };
    const Note notes[] = {
        {200.0f, 30.0f, 0.0f, 150, -1, -1, 0.0f, 0.0f},    {200.0f, 30.0f, 0.0f, 230, -1, -1, 0.0f, 0.0f},
        {200.0f, 30.0f, 0.0f, 120, 60, 80, 120.0f, 30.0f}, {200.0f, 30.0f, 0.0f, 180, -1, -1, 0.0f, 0.0f},
        {200.0f, 30.0f, 0.25f, 90, -1, -1, 0.0f, 0.0f},    {200.0f, 30.0f, 0.0f, 160, 50, 999, 200.0f, -45.0f},
        {200.0f, -45.0f, 0.0f, 100, -1, -1, 0.0f, 0.0f},   {200.0f, 30.0f, 0.0f, 100, -1, -1, 0.0f, 0.0f},
        {600.0f, 70.0f, 0.0f, 500, -1, -1, 0.0f, 0.0f},    {600.0f, 70.0f, 0.0f, 400, -1, -1, 0.0f, 0.0f},
    };
    for (const int32_t block : {1, 3, 7, 32, 100}) {
        Envelope single = shaped(200.0f, 8.0f, 60.0f, 32.0f, 30.0f);
        Envelope first = single;
        Envelope spare;
        Envelope* blocked = &first;
        std::vector<float> values(static_cast<size_t>(block));
        int32_t n = 0;
        for (const Note& note : notes) {
            const auto setAttack = [&](float attackMs, float attackCurve) {
                for (Envelope* env : {&single, blocked})
                    brisvane::envSetShape(*env, attackMs, 8.0f, 60.0f, 32.0f, attackCurve, 0.0f, 0.0f);
            };
            setAttack(note.attackMs, note.attackCurve);
            for (Envelope* env : {&single, blocked}) {
                brisvane::envStart(*env);
                env->startLevel = note.startLevel;
            }
            for (int32_t t = 0; t < note.ticks; t += block) {
                if (note.changeAt >= t && note.changeAt < t + block) setAttack(note.changedMs, note.changedCurve);
                if (note.changeEnd >= t && note.changeEnd < t + block) setAttack(note.attackMs, note.attackCurve);
                if (n++ == 40) {  // a copy goes on, with a memory of its own
                    spare = first;
                    blocked = &spare;
                }
                brisvane::envTicks(*blocked, values.data(), block);
                for (int32_t i = 0; i < block; ++i) {
                    const float expected = envTick(single);
                    ASSERT_EQ(std::memcmp(&expected, &values[static_cast<size_t>(i)], sizeof(float)), 0)
                        << "block " << block << " attack " << note.attackMs << " tick " << t + i;
                }
            }
        }
    }
}
