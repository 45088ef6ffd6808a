// The ADSR amplitude envelope with curved attack, decay and release. It
// advances once per sample and decides when a voice ends: a voice is active
// exactly while its envelope is not Idle.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brisvane {

enum class EnvStage : int32_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

// exp(-k) of a curve, recomputed only when the curve changes.
struct CurveConstants {
    float curve = 0.0f;
    float k = 0.0f;  // 9 |curve|
    float e = 1.0f;  // exp(-k)
};

// The levels of an attack's first kAttackMemory samples, kept for the notes
// after it: an attack always starts at position 0, so every one with the
// same step, curve and start level passes the same positions and takes the
// same levels, and short attacks, the common case, then cost no exp after
// the first note. A curved attack that reaches a kept position goes on from
// the levels kept here; from anywhere else it computes them.
constexpr int32_t kAttackMemory = 256;
struct AttackMemory {
    double step = 0.0;  // of the attack the levels belong to
    float curve = 0.0f;
    float startLevel = 0.0f;
    int32_t filled = 0;  // values[m] is the level after m + 1 steps, for m below filled
    int32_t steps = 0;   // the steps that led to `pos` along it; 0 for none
    double pos = 0.0;
    float values[kAttackMemory] = {};

    // What a memory keeps holds for any envelope, so a copied envelope (a
    // voice handed to a tail) takes none of it: a copy starts empty, and an
    // assignment leaves the memory as it was.
    AttackMemory() = default;
    AttackMemory(const AttackMemory&) {}
    AttackMemory& operator=(const AttackMemory&) { return *this; }
};

// Positions and steps are double precision, levels and curves single.
struct Envelope {
    EnvStage state = EnvStage::Idle;
    float sampleRate = 44100.0f;
    float sustainCoef = 0.01f;  // per-sample glide toward the sustain level
    double pos = 0.0;           // 0..1 inside the current timed stage
    double attackStep = 0.01;
    double decayStep = 0.01;
    double releaseStep = 0.01;
    float startLevel = 0.0f;  // level at which the attack or release began
    float level = 0.0f;       // last output
    float sustainLevel = 0.8f;
    float attackCurve = 0.0f;  // -1..+1
    float decayCurve = 0.0f;
    float releaseCurve = 0.0f;
    CurveConstants attackConstants;
    CurveConstants decayConstants;
    CurveConstants releaseConstants;
    AttackMemory attackMemory;
};

// The curved segment 0..1 -> 0..1: straight at curve 0, exponential
// toward either end otherwise.
float envCurve(float curve, float x);
// The same values, with exp(-k) kept in `constants` between calls.
float envCurve(CurveConstants& constants, float curve, float x);
float envTick(Envelope& env);
// n ticks into out, the values of n calls of envTick.
void envTicks(Envelope& env, float* out, int32_t n);
// The same for each envelope k with bit k set in mask: the envelope k
// strides of envStride bytes after `first`, its values k strides of
// outStride floats after `out`, ticked for the values [from[k], end) there.
// One call for many envelopes costs less than a call each. Answers the
// mask's envelopes that are idle afterwards.
uint32_t envTicksEach(Envelope* first, size_t envStride, float* out, size_t outStride, const int32_t* from, int32_t end,
                      uint32_t mask);
// How many ticks from now surely leave the envelope in its stage: for a
// timed stage, any count up to it passes the stage loops' test for running
// without the per-sample one; a held level holds for kHeldRoom. Those ticks
// may then run later, in one call, if nothing reads or changes the envelope
// in between.
constexpr int32_t kHeldRoom = 1 << 30;
int32_t envStageRoom(const Envelope& env);
void envStart(Envelope& env);
void envRelease(Envelope& env);
void envFastRelease(Envelope& env);
void envSetRate(Envelope& env, float rate);
void envSetShape(Envelope& env, float attackMs, float decayMs, float sustainPercent, float releaseMs,
                 float attackCurvePercent, float decayCurvePercent, float releaseCurvePercent);

inline bool envActive(const Envelope& env) {
    return env.state != EnvStage::Idle;
}

}  // namespace brisvane
