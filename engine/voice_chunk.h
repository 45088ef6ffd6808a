// What one render call of one voice needs besides the voice itself: the
// per-call settings derived from the engine, and the per-sample ticks of the
// parts every unison oscillator shares (re-sync timer, FM modulator, sub,
// envelope). The scalar voice and the lane kernels both build on these, so
// they step the shared state with the same operations in the same order.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/brisvane.h"
#include "engine/clamp.h"
#include "engine/fm_sine_table.h"
#include "engine/lane_kernel.h"
#include "engine/oscillator.h"

namespace brisvane {

struct VoiceChunk {
    int32_t count;  // sounding unison oscillators
    bool fmOn;
    bool resync;
    bool blend;
    float subStep;
    float subAmp;
    float syncStep;
    float gainA;  // level of the lower waveform
    float gainB;  // level of the upper waveform, used when blend is set
};

// The sync timer; true when the oscillators restart at this sample.
inline bool syncTick(float& syncPhase, float syncStep) {
    syncPhase += syncStep;
    if (syncPhase < 1.0f) return false;
    syncPhase -= 1.0f;
    return true;
}

// Restart phase of unison oscillator j of `count` for the skew 0..1.
inline float resyncPhase(float syncSkew, int32_t j, int32_t count) {
    return frac(syncSkew * static_cast<float>(j) / static_cast<float>(count));
}

// The phase at which the FM modulator's table is read for this sample;
// advances the modulator's phase.
inline float fmAdvance(float& fmPhase, float fmStep) {
    const float t = frac(fmPhase);
    fmPhase += fmStep;
    fmPhase -= truncExact(fmPhase);
    if (fmPhase < 0.0f) fmPhase += 1.0f;
    return t;
}

// The FM factor of this sample from the modulator's sine table; advances
// the modulator's phase.
inline float fmTick(float& fmPhase, float fmStep, const float* fmTable, float fmDepth) {
    const float s = tableLookup(fmTable, kFmTableSize, fmAdvance(fmPhase, fmStep));
    return 1.0f + 0.5f * fmDepth * s;
}

// The phase at which the sub-oscillator's table is read for this sample;
// advances its phase.
inline float subAdvance(float& subPhase, float subStep) {
    const float t = subPhase;
    subPhase = frac(subPhase + subStep);
    return t;
}

// The sub-oscillator's sample, before its level; advances its phase.
inline float subTick(float& subPhase, const float* cosTable, float subStep) {
    return tableLookup(cosTable, kCosTableSize, subAdvance(subPhase, subStep));
}

// A phase in 0..1 advanced by a step in 0..1 stays below 2, where its
// whole part is 0 or 1: there one conditional subtraction gives the
// phases of fmAdvance and subAdvance without the latency of trunc and floor.
inline bool inUnit(float x) {
    return x >= 0.0f && x < 1.0f;
}
inline float wrapOnce(float next) {
    return next >= 1.0f ? next - 1.0f : next;
}

}  // namespace brisvane
