// Envelope stages, curves and the per-sample tick.
#include "engine/envelope.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brisvane {

namespace {

bool sameBits(float a, float b) {
    uint32_t x;
    uint32_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

float curveWith(float curve, float k, float e, float x) {
    if (k < 0.001f) return x;
    if (curve > 0.0f) return (1.0f - std::exp(-k * x)) / (1.0f - e);
    return (std::exp(-k * (1.0f - x)) - e) / (1.0f - e);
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

// The rest of a timed stage from env.pos, at most up to sample n, with the
// level of curve value c given by `level`; the sample that ends the stage
// goes through envTick. Answers the next sample index.
template <class Level>
int32_t runStage(Envelope& env, double step, CurveConstants& constants, float curve, float* out, int32_t i, int32_t n,
                 Level level) {
    refreshCurve(constants, curve);
    const float k = constants.k;
    const float e = constants.e;
    double pos = env.pos;
    float last = env.level;
    if (k < 0.001f) {  // straight: the curve is x itself
        for (; i < n && pos + step < 1.0; ++i) {
            pos += step;
            last = level(static_cast<float>(pos));
            out[i] = last;
        }
    } else {
        for (; i < n && pos + step < 1.0; ++i) {
            pos += step;
            last = level(curveWith(curve, k, e, static_cast<float>(pos)));
            out[i] = last;
        }
    }
    env.pos = pos;
    env.level = last;
    if (i < n) out[i++] = envTick(env);
    return i;
}

// The held level gliding toward the sustain level, samples i..n-1.
void sustainTicks(Envelope& env, float* out, int32_t i, int32_t n) {
    float level = env.level;
    const float target = env.sustainLevel;
    const float coef = env.sustainCoef;
    // Once a step gives back the very bits it started from, every later step
    // does too: the glide has landed, and the rest of the call is that level.
    if (sameBits(level + (target - level) * coef, level)) {
        for (; i + 4 <= n; i += 4) {
#pragma GCC unroll 4
            for (int32_t j = i; j < i + 4; ++j) out[j] = level;
        }
        for (; i < n; ++i) out[i] = level;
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
            case EnvStage::Attack: {
                const float start = env.startLevel;
                i = runStage(env, env.attackStep, env.attackConstants, env.attackCurve, out, i, n,
                             [start](float c) { return start + (1.0f - start) * c; });
                break;
            }
            case EnvStage::Decay: {
                const float sustain = env.sustainLevel;
                i = runStage(env, env.decayStep, env.decayConstants, env.decayCurve, out, i, n,
                             [sustain](float c) { return 1.0f + (sustain - 1.0f) * c; });
                break;
            }
            case EnvStage::Release: {
                const float start = env.startLevel;
                i = runStage(env, env.releaseStep, env.releaseConstants, env.releaseCurve, out, i, n,
                             [start](float c) { return start * (1.0f - c); });
                break;
            }
            default:
                out[i++] = envTick(env);
                break;
        }
    }
}

}  // namespace

// Each stage runs as a loop of its own with the values of envTick; only the
// samples that change the stage go through envTick itself. A held note, the
// common case, takes the short way without the timed stages' setup.
void envTicks(Envelope& env, float* out, int32_t n) {
    if (env.state == EnvStage::Sustain)
        sustainTicks(env, out, 0, n);
    else
        stageTicks(env, out, 0, n);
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
