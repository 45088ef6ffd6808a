// Envelope stages, curves and the per-sample tick.
#include "engine/envelope.h"

#include <algorithm>
#include <cmath>

namespace brisvane {

namespace {

float curveWith(float curve, float k, float e, float x) {
    if (k < 0.001f) return x;
    if (curve > 0.0f) return (1.0f - std::exp(-k * x)) / (1.0f - e);
    return (std::exp(-k * (1.0f - x)) - e) / (1.0f - e);
}

}  // namespace

float envCurve(float curve, float x) {
    const float k = 9.0f * std::fabs(curve);
    return curveWith(curve, k, k < 0.001f ? 1.0f : std::exp(-k), x);
}

float envCurve(CurveConstants& constants, float curve, float x) {
    if (!(constants.curve == curve)) {
        constants.curve = curve;
        constants.k = 9.0f * std::fabs(curve);
        constants.e = std::exp(-constants.k);
    }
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

// The curve at which envCurve is the straight line.
bool straight(float curve) {
    return 9.0f * std::fabs(curve) < 0.001f;
}

}  // namespace

// The held and the plainly fading stages, the common ones, run as loops of
// their own; every other sample goes through envTick.
void envTicks(Envelope& env, float* out, int32_t n) {
    int32_t i = 0;
    while (i < n) {
        if (env.state == EnvStage::Sustain) {
            float level = env.level;
            const float target = env.sustainLevel;
            const float coef = env.sustainCoef;
            for (; i < n; ++i) {
                level += (target - level) * coef;
                out[i] = level;
            }
            env.level = level;
            return;
        }
        if (env.state == EnvStage::Release && straight(env.releaseCurve)) {
            double pos = env.pos;
            const double step = env.releaseStep;
            const float start = env.startLevel;
            float level = env.level;
            for (; i < n && pos + step < 1.0; ++i) {
                pos += step;
                level = start * (1.0f - static_cast<float>(pos));
                out[i] = level;
            }
            env.pos = pos;
            env.level = level;
            if (i < n) out[i++] = envTick(env);  // the end of the release
            continue;
        }
        out[i++] = envTick(env);
    }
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
