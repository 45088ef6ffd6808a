// Envelope stages, curves and the per-sample tick.
#include "engine/envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/float_bits.h"
#include "engine/float_exp.h"

namespace brisvane {

namespace {

// The two directions of a curved segment, with negK = -k, e = exp(-k) and
// range = 1 - e: rising fast at first for a positive curve, slowly at first
// for a negative one.
float risingCurve(float negK, float range, float x) {
    return (1.0f - expFloat(negK * x)) / range;
}
float fallingCurve(float negK, float e, float range, float x) {
    return (expFloat(negK * (1.0f - x)) - e) / range;
}

float curveWith(float curve, float k, float e, float x) {
    if (k < 0.001f) return x;
    if (curve > 0.0f) return risingCurve(-k, 1.0f - e, x);
    return fallingCurve(-k, e, 1.0f - e, x);
}

// exp(-k) for `curve`, kept until the curve changes.
void refreshCurve(CurveConstants& constants, float curve) {
    if (constants.curve == curve) return;
    constants.curve = curve;
    constants.k = 9.0f * std::fabs(curve);
    constants.e = std::exp(-constants.k);
}

}  // namespace

float envCurve(float curve, float x) {
    const float k = 9.0f * std::fabs(curve);
    return curveWith(curve, k, k < 0.001f ? 1.0f : std::exp(-k), x);
}

float envCurve(CurveConstants& constants, float curve, float x) {
    refreshCurve(constants, curve);
    return curveWith(curve, constants.k, constants.e, x);
}

float envTick(Envelope& env) {
    switch (env.state) {
        case EnvStage::Attack:
            env.pos += env.attackStep;
            if (env.pos >= 1.0) {
                env.pos = 0.0;
                env.level = 1.0f;
                env.state = EnvStage::Decay;
                return 1.0f;
            }
            env.level = env.startLevel + (1.0f - env.startLevel) * envCurve(env.attackConstants, env.attackCurve,
                                                                            static_cast<float>(env.pos));
            return env.level;
        case EnvStage::Decay:
            env.pos += env.decayStep;
            if (env.pos >= 1.0) {
                env.level = env.sustainLevel;
                env.state = EnvStage::Sustain;
                return env.level;
            }
            env.level = 1.0f + (env.sustainLevel - 1.0f) *
                                   envCurve(env.decayConstants, env.decayCurve, static_cast<float>(env.pos));
            return env.level;
        case EnvStage::Sustain:
            env.level += (env.sustainLevel - env.level) * env.sustainCoef;
            return env.level;
        case EnvStage::Release:
            env.pos += env.releaseStep;
            if (env.pos >= 1.0) {
                env.level = 0.0f;
                env.state = EnvStage::Idle;
                return 0.0f;
            }
            env.level =
                env.startLevel * (1.0f - envCurve(env.releaseConstants, env.releaseCurve, static_cast<float>(env.pos)));
            return env.level;
        case EnvStage::Idle:
        default:
            return env.level;
    }
}

namespace {

// A timed stage's level from its curve value c (a float, or four side by
// side), as envTick computes it.
struct AttackLevel {
    float start;
    float rise;  // 1 - start
    template <class T>
    T operator()(T c) const {
        return start + rise * c;
    }
};
struct DecayLevel {
    float fall;  // sustain level - 1
    template <class T>
    T operator()(T c) const {
        return 1.0f + fall * c;
    }
};
struct ReleaseLevel {
    float start;
    template <class T>
    T operator()(T c) const {
        return start * (1.0f - c);
    }
};

AttackLevel attackLevel(const Envelope& env) {
    return {env.startLevel, 1.0f - env.startLevel};
}
DecayLevel decayLevel(const Envelope& env) {
    return {env.sustainLevel - 1.0f};
}
ReleaseLevel releaseLevel(const Envelope& env) {
    return {env.startLevel};
}

// exp of an argument the fast way takes (|x| below 88), as expFloat gives
// it, with no way out to the library: a curved stage whose constant k is
// below that, at positions from 0 to 1, has all its arguments there. Its
// runs then call no function, and save few registers.
constexpr float kInRangeK = 88.0f;
static_assert(float_exp::kExpLimitBits == 0x42b00000u, "the bits of 88.0f");

[[gnu::always_inline]] inline float expInRange(float x) {
    return static_cast<float>(float_exp::beforeRounding<false>(static_cast<double>(x)));
}

#if defined(__aarch64__) || defined(__SSE2__)
[[gnu::always_inline]] inline Float4 expInRange(Float4 x) {
    float_exp::Double2 low;
    float_exp::Double2 high;
    float_exp::widen(x, low, high);
    return float_exp::narrow(float_exp::beforeRounding<false>(low), float_exp::beforeRounding<false>(high));
}

// One more step of pos, its sum then out of the optimiser's sight: lanes
// filled from it take the scalar sums themselves, where the vectoriser
// would otherwise add the steps over again side by side (the same bits,
// more instructions).
[[gnu::always_inline]] inline void addStep(double& pos, double step) {
    pos += step;
#if defined(__aarch64__)
    asm("" : "+w"(pos));
#else
    asm("" : "+x"(pos));
#endif
}

// The next four positions, each step added to the one before, as floats.
[[gnu::always_inline]] inline Float4 nextPositions(double& pos, double step) {
    float_exp::Double2 low;
    float_exp::Double2 high;
    addStep(pos, step);
    low[0] = pos;
    addStep(pos, step);
    low[1] = pos;
    addStep(pos, step);
    high[0] = pos;
    addStep(pos, step);
    high[1] = pos;
    return float_exp::narrow(low, high);
}
#endif

// Samples i..to-1 of a stage that goes on through them, each advancing pos
// by step and taking value(pos); four at a time where the value takes four
// positions side by side.
template <class Value>
[[gnu::always_inline]] inline void untestedSamples(double& pos, double step, float* out, int32_t i, int32_t to,
                                                   Value value) {
#if defined(__aarch64__) || defined(__SSE2__)
    if constexpr (std::is_invocable_v<const Value&, Float4>) {
        for (; i + 4 <= to; i += 4) {
            const Float4 x = value(nextPositions(pos, step));
            std::memcpy(out + i, &x, sizeof x);
        }
    }
#endif
#pragma GCC unroll 4
    for (; i < to; ++i) {
        pos += step;
        out[i] = value(static_cast<float>(pos));
    }
}

// Room that n additions of a step to a position below 1 can lose to
// rounding, with a wide margin: each loses at most 2^-54, and n stays far
// below 10^6.
constexpr double kRoundingRoom = 1e-9;

// Whether the straight sum pos + m step ends below 1 by more than the
// rounding room: then m additions of a positive step keep every running
// sum below 1, and the stage goes on through them.
bool stageClears(double pos, double step, int32_t m) {
    return pos + static_cast<double>(m) * step < 1.0 - kRoundingRoom;
}

// The most additions, up to limit, that stageClears clears from pos: a
// count found by a divide, then checked with that very test. 0 for none,
// a NaN included.
int32_t clearedTicks(double pos, double step, int32_t limit) {
    const double clear = (1.0 - kRoundingRoom - pos) / step;
    if (!(clear >= 1.0) || limit <= 0) return 0;
    auto m = clear < static_cast<double>(limit) ? static_cast<int32_t>(clear) : limit;
    while (m > 0 && !stageClears(pos, step, m)) --m;
    return m;
}

// Samples i.. of a timed stage, each advancing pos by step and taking
// value(pos), while pos + step stays below 1 and i below n. When the
// straight sum pos + (n - i) step ends below 1 by more than the rounding
// room, every running sum of a positive step stays below 1, so that loop
// runs without the test. Answers the next sample index; pos and last are
// the position and level after it.
template <class Value>
int32_t stageSamples(double& pos, float& last, double step, float* out, int32_t i, int32_t n, Value value) {
    const auto untested = [&](int32_t to) {
        if (to <= i) return;
        untestedSamples(pos, step, out, i, to, value);
        i = to;
        last = out[to - 1];
    };
    if (stageClears(pos, step, n - i)) {
        untested(n);
        return i;
    }
    // The stage ends within the call, or nearly: the samples before that
    // the same test clears run without the per-sample one first (a long
    // stretch of late ticks can end a stage).
    untested(i + clearedTicks(pos, step, n - i - 1));
    for (; i < n && pos + step < 1.0; ++i) {
        pos += step;
        last = value(static_cast<float>(pos));
        out[i] = last;
    }
    return i;
}

// The rest of a timed stage from env.pos, at most up to sample n, with the
// level of curve value c given by `level`; the sample that ends the stage
// goes through envTick. Answers the next sample index. Each direction of
// curve has its own loop, with the constants of curveWith held outside it.
template <class Level>
int32_t runStage(Envelope& env, double step, CurveConstants& constants, float curve, float* out, int32_t i, int32_t n,
                 Level level) {
    refreshCurve(constants, curve);
    const float e = constants.e;
    const float negK = -constants.k;
    const float range = 1.0f - e;
    double pos = env.pos;
    float last = env.level;
    if (constants.k < 0.001f) {  // straight: the curve is x itself
        i = stageSamples(pos, last, step, out, i, n, level);
    } else if (curve > 0.0f) {
        i = stageSamples(pos, last, step, out, i, n,
                         [level, negK, range](float x) { return level(risingCurve(negK, range, x)); });
    } else {
        i = stageSamples(pos, last, step, out, i, n,
                         [level, negK, e, range](float x) { return level(fallingCurve(negK, e, range, x)); });
    }
    env.pos = pos;
    env.level = last;
    if (i < n) out[i++] = envTick(env);
    return i;
}

// Samples i..n-1 of a level that stays.
[[gnu::always_inline]] inline void heldLevel(float* out, int32_t i, int32_t n, float level) {
#if defined(__aarch64__) || defined(__SSE2__)
    const Float4 levels{level, level, level, level};
    for (; i + 8 <= n; i += 8) {
        std::memcpy(out + i, &levels, sizeof levels);
        std::memcpy(out + i + 4, &levels, sizeof levels);
    }
#endif
    for (; i + 4 <= n; i += 4) {
#pragma GCC unroll 4
        for (int32_t j = i; j < i + 4; ++j) out[j] = level;
    }
    for (; i < n; ++i) out[i] = level;
}

// The held level gliding toward the sustain level, samples i..n-1.
[[gnu::always_inline]] inline void sustainTicks(Envelope& env, float* out, int32_t i, int32_t n) {
    float level = env.level;
    const float target = env.sustainLevel;
    const float coef = env.sustainCoef;
    // Once a step gives back the very bits it started from, every later step
    // does too: the glide has landed, and the rest of the call is that level.
    if (sameFloatBits(level + (target - level) * coef, level)) {
        heldLevel(out, i, n, level);
        return;
    }
    for (; i < n; ++i) {
        level += (target - level) * coef;
        out[i] = level;
    }
    env.level = level;
}

// The stages from sample i on, for an envelope that is not held.
[[gnu::noinline]] void stageTicks(Envelope& env, float* out, int32_t i, int32_t n) {
    while (i < n) {
        switch (env.state) {
            case EnvStage::Sustain:
                sustainTicks(env, out, i, n);
                return;
            case EnvStage::Attack:
                i = runStage(env, env.attackStep, env.attackConstants, env.attackCurve, out, i, n, attackLevel(env));
                break;
            case EnvStage::Decay:
                i = runStage(env, env.decayStep, env.decayConstants, env.decayCurve, out, i, n, decayLevel(env));
                break;
            case EnvStage::Release:
                i = runStage(env, env.releaseStep, env.releaseConstants, env.releaseCurve, out, i, n,
                             releaseLevel(env));
                break;
            default:  // idle, as envTick leaves it
                heldLevel(out, i, n, env.level);
                return;
        }
    }
}

}  // namespace

namespace {

// n samples of a curved stage that goes on past them, from pos on, its
// constant k below kInRangeK and its positions from 0 to 1. Where there are
// vector registers, four samples at a time: their positions one after the
// other, then the argument of exp, exp and the rest of each value side by
// side (the same operations sample by sample), a remainder too. Otherwise
// one sample after the other.
template <bool Rising, class Level>
[[gnu::always_inline]] inline void curvedRun(double& pos, double step, const CurveConstants& constants, float* out,
                                             int32_t n, Level level) {
    const float negK = -constants.k;
    const float e = constants.e;
    const float range = 1.0f - e;
    const auto value = [&](auto exp) [[gnu::always_inline]] {
        if constexpr (Rising)
            return level((1.0f - exp) / range);
        else
            return level((exp - e) / range);
    };
    const auto argument = [&](auto x) [[gnu::always_inline]] {
        if constexpr (Rising)
            return negK * x;
        else
            return negK * (1.0f - x);
    };
    int32_t i = 0;
#if defined(__aarch64__) || defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        const Float4 x = value(expInRange(argument(nextPositions(pos, step))));
        std::memcpy(out + i, &x, sizeof x);
    }
    if (i < n) {
        // The last one to three from four more positions, those past n
        // taken from a copy of pos and left out.
        double ahead = pos;
        const Float4 x = value(expInRange(argument(nextPositions(ahead, step))));
        for (int32_t j = 0; i < n; ++i, ++j) {
            pos += step;
            out[i] = x[j];
        }
    }
#else
    const auto nextArgument = [&]() [[gnu::always_inline]] {
        pos += step;
        return argument(static_cast<float>(pos));
    };
    for (; i < n; ++i) out[i] = value(expInRange(nextArgument()));
#endif
}

template <class Level>
[[gnu::always_inline]] inline void curvedRun(double& pos, double step, const CurveConstants& constants, float curve,
                                             float* out, int32_t n, Level level) {
    if (curve > 0.0f)
        curvedRun<true>(pos, step, constants, out, n, level);
    else
        curvedRun<false>(pos, step, constants, out, n, level);
}

// n steps of pos, the values they reach being known.
[[gnu::always_inline]] inline void skipSteps(double& pos, double step, int32_t n) {
#pragma GCC unroll 4
    for (int32_t i = 0; i < n; ++i) pos += step;
}

// n floats from `from` to `to`, four at a time where there are vector
// registers (a call of the library's copy would cost more for so few).
[[gnu::always_inline]] inline void copyFloats(const float* from, float* to, int32_t n) {
    int32_t i = 0;
#if defined(__aarch64__) || defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        Float4 x;
        std::memcpy(&x, from + i, sizeof x);
        std::memcpy(to + i, &x, sizeof x);
    }
#endif
    for (; i < n; ++i) to[i] = from[i];
}

// The steps along `memory` that led to pos, or -1 when pos lies on no
// attack it keeps with this step, curve and start level (none kept yet, or
// its attack left the kept stretch or changed its speed on the way). From
// position 0 every attack is on it; one that differs starts it anew.
int32_t stepsKept(AttackMemory& memory, double pos, double step, float curve, float startLevel) {
    const bool same = memory.step == step && memory.curve == curve && sameFloatBits(memory.startLevel, startLevel);
    if (pos == 0.0) {
        if (!same) {
            memory.step = step;
            memory.curve = curve;
            memory.startLevel = startLevel;
            memory.filled = 0;
        }
        return 0;
    }
    return same && memory.steps > 0 && pos == memory.pos ? memory.steps : -1;
}

// A timed stage whose position stays below 1 through all n samples (the
// same test as stageSamples' fast loop) and whose curve constants hold, a
// curve's k below kInRangeK: its n values, answering true. Otherwise
// nothing is done and it answers false. Nothing here calls a function, so
// a run saves few registers. A curved attack on the track of `memory`
// takes the levels it keeps and keeps those it computes in its stretch.
template <class Level>
[[gnu::always_inline]] inline bool steadyStage(Envelope& env, double step, const CurveConstants& constants, float curve,
                                               float* out, int32_t n, Level level, AttackMemory* memory = nullptr) {
    double pos = env.pos;
    if (n <= 0 || !stageClears(pos, step, n) || constants.curve != curve) return false;
    if (constants.k < 0.001f) {
        untestedSamples(pos, step, out, 0, n, level);
    } else if (!(constants.k < kInRangeK) || !(pos >= 0.0)) {
        return false;
    } else {
        const int32_t m = memory == nullptr ? -1 : stepsKept(*memory, pos, step, curve, env.startLevel);
        int32_t known = 0;
        if (m >= 0) {
            known = std::min(n, memory->filled - m);
            copyFloats(memory->values + m, out, known);
            skipSteps(pos, step, known);
        }
        if (known < n) curvedRun(pos, step, constants, curve, out + known, n - known, level);
        if (m >= 0) {
            const int32_t kept = std::min(n, kAttackMemory - m);
            if (kept > known) copyFloats(out + known, memory->values + m + known, kept - known);
            memory->filled = std::max(memory->filled, m + kept);
            memory->steps = kept == n ? m + n : 0;
            memory->pos = pos;
        }
    }
    env.pos = pos;
    env.level = out[n - 1];
    return true;
}

// Each stage runs as a loop of its own with the values of envTick; only the
// samples that change the stage go through envTick itself. A held note, the
// common case, takes the short way without the timed stages' setup, and so
// does a stage that goes on past the call with its curve constants known:
// a function of its own, which then calls nothing and saves few
// registers; the rest goes on in stageTicks.
[[gnu::noinline]] void ticks(Envelope& env, float* out, int32_t n) {
    switch (env.state) {
        case EnvStage::Sustain:
            sustainTicks(env, out, 0, n);
            return;
        case EnvStage::Attack:
            if (steadyStage(env, env.attackStep, env.attackConstants, env.attackCurve, out, n, attackLevel(env),
                            &env.attackMemory))
                return;
            break;
        case EnvStage::Decay:
            if (steadyStage(env, env.decayStep, env.decayConstants, env.decayCurve, out, n, decayLevel(env))) return;
            break;
        case EnvStage::Release:
            if (steadyStage(env, env.releaseStep, env.releaseConstants, env.releaseCurve, out, n, releaseLevel(env)))
                return;
            break;
        default:
            break;
    }
    stageTicks(env, out, 0, n);
}

}  // namespace

void envTicks(Envelope& env, float* out, int32_t n) {
    ticks(env, out, n);
}

namespace {

template <class E>
E& envelopeAt(E* first, size_t envStride, size_t k) {
    using Byte = std::conditional_t<std::is_const_v<E>, const char, char>;
    return *reinterpret_cast<E*>(reinterpret_cast<Byte*>(first) + k * envStride);
}

// envTicksEach from the first envelope that is not held on.
[[gnu::noinline]] uint32_t timedTicksEach(Envelope* first, size_t envStride, float* out, size_t outStride,
                                          const int32_t* from, int32_t end, uint32_t mask) {
    uint32_t idle = 0;
    for (; mask != 0; mask &= mask - 1) {
        const auto k = static_cast<size_t>(__builtin_ctz(mask));
        Envelope& env = envelopeAt(first, envStride, k);
        ticks(env, out + k * outStride + from[k], end - from[k]);
        if (!envActive(env)) idle |= 1u << k;
    }
    return idle;
}

}  // namespace

// Held envelopes, which stay active, in a loop that calls nothing, until
// one is not held.
uint32_t envTicksEach(Envelope* first, size_t envStride, float* out, size_t outStride, const int32_t* from, int32_t end,
                      uint32_t mask) {
    for (; mask != 0; mask &= mask - 1) {
        const auto k = static_cast<size_t>(__builtin_ctz(mask));
        Envelope& env = envelopeAt(first, envStride, k);
        if (env.state != EnvStage::Sustain) return timedTicksEach(first, envStride, out, outStride, from, end, mask);
        sustainTicks(env, out + k * outStride + from[k], 0, end - from[k]);
    }
    return 0;
}

// The most ticks for which the stage loops' own test clears the stage: a
// count found by a divide, then checked with that very test.
int32_t envStageRoom(const Envelope& env) {
    double step = 0.0;
    switch (env.state) {
        case EnvStage::Sustain:
            return kHeldRoom;
        case EnvStage::Attack:
            step = env.attackStep;
            break;
        case EnvStage::Decay:
            step = env.decayStep;
            break;
        case EnvStage::Release:
            step = env.releaseStep;
            break;
        default:
            return 0;
    }
    return clearedTicks(env.pos, step, kHeldRoom);
}

void envStart(Envelope& env) {
    env.pos = 0.0;
    env.startLevel = 0.0f;
    env.level = 0.0f;
    env.state = EnvStage::Attack;
}

void envRelease(Envelope& env) {
    if (env.state == EnvStage::Idle || env.state == EnvStage::Release) return;
    env.startLevel = env.level;
    env.pos = 0.0;
    env.state = EnvStage::Release;
}

void envFastRelease(Envelope& env) {
    env.pos = 0.0;
    env.releaseCurve = 0.0f;
    env.state = EnvStage::Release;
    env.startLevel = env.level;
    env.releaseStep = 1.0 / std::max(static_cast<double>(env.sampleRate) * 0.004, 1.0);
}

void envSetRate(Envelope& env, float rate) {
    env.sampleRate = rate;
    env.sustainCoef = 1.0f - std::exp(-1.0f / (0.005f * rate));
}

namespace {

// Per-sample position step of a stage lasting `ms` milliseconds, at least
// one sample long.
double stageStep(float ms, float sampleRate) {
    return 1.0 / std::max(static_cast<double>(ms) * 0.001 * static_cast<double>(sampleRate), 1.0);
}

}  // namespace

void envSetShape(Envelope& env, float attackMs, float decayMs, float sustainPercent, float releaseMs,
                 float attackCurvePercent, float decayCurvePercent, float releaseCurvePercent) {
    env.attackStep = stageStep(attackMs, env.sampleRate);
    env.decayStep = stageStep(decayMs, env.sampleRate);
    env.releaseStep = stageStep(releaseMs, env.sampleRate);
    env.sustainLevel = std::clamp(sustainPercent * 0.01f, 0.0f, 1.0f);
    env.attackCurve = attackCurvePercent * 0.01f;
    env.decayCurve = decayCurvePercent * 0.01f;
    env.releaseCurve = releaseCurvePercent * 0.01f;
}

}  // namespace brisvane
