// Control-rate update, once per chunk before the voices render: controller
// smoothing, the four LFOs, modulation routing and the per-chunk values every
// voice reads (waveform morph, levels, pulse width, FM, drive, sub, pitch,
// amplitude, detune and width), plus the unison tables when they are stale.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "engine/brisvane.h"
#include "engine/clamp.h"
#include "engine/float_bits.h"
#include "engine/float_sin_cos.h"
#include "engine/oscillator.h"
#include "engine/param_index.h"
#include "engine/unison.h"
#include "engine/wave_morph.h"

namespace brisvane {

namespace {

constexpr float kTwoPi = 6.28318530717959f;

// One-pole step toward `target` that lands exactly once within `snap`.
void smoothToward(float& value, float target, float coef, float snap) {
    value += (target - value) * coef;
    if (std::fabs(target - value) < snap) value = target;
}

// LFO waveform at phase 0..1; every shape but the square starts at 0. The
// sine, the common shape, takes one test; an unknown code plays it too.
float lfoWave(LfoShape shape, float phase) {
    if (static_cast<uint32_t>(shape) - 1u > 2u) return lfoSine(kTwoPi * phase);
    if (shape == kLfoSquare) return phase < 0.5f ? 1.0f : -1.0f;
    if (shape == kLfoSaw) return phase < 0.5f ? 2.0f * phase : 2.0f * phase - 2.0f;
    if (phase < 0.25f) return 4.0f * phase;  // triangle
    if (phase < 0.75f) return 2.0f - 4.0f * phase;
    return 4.0f * phase - 4.0f;
}

// Loudness factor of the pulse: evens its RMS (without the mean) with the
// saw's 0.5774, down to a floor for very narrow pulses.
float pulseLevel(float pw) {
    return 0.5774f / std::max(2.0f * std::sqrt(pw * (1.0f - pw)), 0.2f);
}

// Whether modulation of `dest` is read in this chunk: without a sounding
// voice only the output stage's drive and amplitude are.
bool routedNow(ModDest dest, bool voicesSound) {
    if (dest == kModOff) return false;
    return voicesSound || dest == kModDrive || dest == kModVolume;
}

// What a destination that modulation adds to takes: its target and the
// scale of a unit of modulation there (semitones for the pitch, the pulse
// width's swing for the pwm; 1 leaves the value's bits as they are).
struct AddedMod {
    float ModTargets::*target;
    float scale;
};
constexpr AddedMod kAddedMods[] = {
    {&ModTargets::pitch, 12.0f},   {&ModTargets::wave, 1.0f},    {&ModTargets::pwm, 0.45f},
    {&ModTargets::spread, 1.0f},   {&ModTargets::fmDepth, 1.0f}, {&ModTargets::drive, 1.0f},
    {&ModTargets::subLevel, 1.0f}, {&ModTargets::width, 1.0f},
};
static_assert(std::size(kAddedMods) == kModWidth - kModPitch + 1, "one entry from pitch to width");

}  // namespace

// Audio thread. Inlined into its callers here: a call for each routed
// source every chunk costs more than the look-up.
[[gnu::always_inline]] inline void Brisvane::applyMod(ModTargets& mods, ModDest dest, float value, float depth) {
    const auto added = static_cast<uint32_t>(dest) - static_cast<uint32_t>(kModPitch);
    if (added < std::size(kAddedMods)) {
        const AddedMod& mod = kAddedMods[added];
        mods.*mod.target += mod.scale * value;
    } else if (dest == kModVolume) {
        // Only ever lowers: value lies within +-|depth|.
        mods.amp *= 1.0f + 0.5f * (value - std::fabs(depth));
    }
    // Off, LFO Depth (scales the LFOs instead) and unknown codes do nothing.
}

// Audio thread. Each LFO is evaluated at its phase before the advance and
// smoothed, routed or not: an LFO's output carries over to when it is
// routed. Answers the LFOs' destinations or'ed together: kModOff when none
// is routed. Inlined into its one caller, which runs every chunk even in
// silence.
[[gnu::always_inline]] inline int32_t Brisvane::advanceLfos(int32_t n, float coef) {
    const float frames = static_cast<float>(n);
    const float rate = renderRate;
    int32_t dests = kModOff;
#if defined(__aarch64__)
    // The waveforms one by one, then the four advances and glides side by
    // side: the same operations lane by lane, so the same bits.
    alignas(16) float w[kNumLfos];
    for (size_t k = 0; k < lfos.size(); ++k) {
        w[k] = lfoWave(lfos[k].shape, lfos[k].phase);
        dests |= lfos[k].dest;
    }
    const auto lanes = [this](float Lfo::*member) {
        return float32x4_t{lfos[0].*member, lfos[1].*member, lfos[2].*member, lfos[3].*member};
    };
    float32x4_t advance = vdivq_f32(vmulq_n_f32(lanes(&Lfo::rateHz), frames), vdupq_n_f32(rate));
    // At an absurdly low sample rate the advance overflows to infinity,
    // whose fractional part is NaN; the phase then holds still instead.
    advance =
        vreinterpretq_f32_u32(vandq_u32(vcaleq_f32(advance, vdupq_n_f32(FLT_MAX)), vreinterpretq_u32_f32(advance)));
    const float32x4_t next = vaddq_f32(lanes(&Lfo::phase), advance);
    const float32x4_t phase = vsubq_f32(next, vrndmq_f32(next));
    const float32x4_t target = vld1q_f32(w);
    float32x4_t value = lanes(&Lfo::value);
    value = vaddq_f32(value, vmulq_n_f32(vsubq_f32(target, value), coef));
    value = vbslq_f32(vcltq_f32(vabdq_f32(target, value), vdupq_n_f32(1e-4f)), target, value);
    lfos[0].phase = vgetq_lane_f32(phase, 0);
    lfos[1].phase = vgetq_lane_f32(phase, 1);
    lfos[2].phase = vgetq_lane_f32(phase, 2);
    lfos[3].phase = vgetq_lane_f32(phase, 3);
    lfos[0].value = vgetq_lane_f32(value, 0);
    lfos[1].value = vgetq_lane_f32(value, 1);
    lfos[2].value = vgetq_lane_f32(value, 2);
    lfos[3].value = vgetq_lane_f32(value, 3);
#else
    for (Lfo& lfo : lfos) {
        const float w = lfoWave(lfo.shape, lfo.phase);
        // At an absurdly low sample rate the advance overflows to infinity,
        // whose fractional part is NaN; the phase then holds still instead.
        const float advance = lfo.rateHz * frames / rate;
        lfo.phase = frac(lfo.phase + (std::isfinite(advance) ? advance : 0.0f));
        smoothToward(lfo.value, w, coef, 1e-4f);
        dests |= lfo.dest;
    }
#endif
    return dests;
}

// Audio thread. The routed LFOs' outputs into the targets, in LFO order.
void Brisvane::runLfos(ModTargets& mods, float depthScale, bool voicesSound) {
    for (const Lfo& lfo : lfos) {
        if (!routedNow(lfo.dest, voicesSound)) continue;
        const float a = clampTo(depthScale * lfo.amount, -1.0f, 1.0f);
        applyMod(mods, lfo.dest, lfo.value * a, a);
    }
}

// Audio thread. The one-pole coefficients of a chunk of n frames.
void Brisvane::computeChunkSmoothing(ChunkSmoothing& s, int32_t n) {
    s.frames = n;
    s.rate = renderRate;
    s.controller = 1.0f - std::exp(-static_cast<float>(n) / (0.01f * renderRate));
    s.lfo = 1.0f - std::exp(-static_cast<float>(n) / (0.002f * renderRate));
}

// Audio thread. Wheel and pressure routing from the parameters.
void Brisvane::readControllerRouting(uint32_t writes) {
    ControllerRouting& r = routing;
    r.read = true;
    r.paramWrites = writes;
    r.wheelDest = choiceParam<ModDest>(kWheelDest);
    r.wheelAmount = paramPlain(kWheelAmount) * 0.01f;
    r.touchDest = choiceParam<ModDest>(kTouchDest);
    r.touchAmount = paramPlain(kTouchAmount) * 0.01f;
}

// Whether the chunk values were last derived without modulation from the
// parameters of now (bit for bit), including the voices' values if they
// are read.
[[gnu::always_inline]] inline bool Brisvane::unmodulatedValuesHold(bool voicesSound) const {
    if (!unmodulated.valid || (voicesSound && !unmodulated.voices)) return false;
    const UnmodulatedInputs& was = unmodulated.inputs;
    const uint32_t differ = (floatBits(driveParam) ^ floatBits(was[0])) |
                            (floatBits(fmDepthParam) ^ floatBits(was[1])) |
                            (floatBits(subLevelParam) ^ floatBits(was[2])) | (floatBits(pwmParam) ^ floatBits(was[3])) |
                            (floatBits(waveParam) ^ floatBits(was[4])) | (floatBits(spreadParam) ^ floatBits(was[5])) |
                            (floatBits(widthParam) ^ floatBits(was[6]));
    return differ == 0;
}

// Audio thread; n is the chunk length, 1..32 frames.
void Brisvane::controlUpdate(int32_t n, bool voicesSound) {
    if (pressureStale) {
        float pressure = channelPressure;
        for (float p : notePressure) pressure = std::fmax(pressure, p);  // fmax skips NaN
        pressureInput = pressure;
        pressureStale = false;
    }

    const ChunkSmoothing& smoothed = chunkSmoothing(n);
    const float coef = smoothed.controller;
    smoothToward(wheelSmoothed, modWheel, coef, 1e-4f);
    smoothToward(pressureSmoothed, pressureInput, coef, 1e-4f);

    const uint32_t writes = parameterWrites();
    if (!routing.read || writes != routing.paramWrites) readControllerRouting(writes);
    const int32_t lfoDests = advanceLfos(n, smoothed.lfo);

    const ModDest wheelDest = routing.wheelDest;
    const ModDest touchDest = routing.touchDest;
    const bool modulated = (lfoDests | wheelDest | touchDest) != kModOff;
    if (!modulated && unmodulatedValuesHold(voicesSound)) {
        // The values of the last chunk, which the same parameters give again.
        if (voicesSound && unisonTablesStale()) refreshUnisonTables();
        return;
    }

    ModTargets mods;
    if (modulated) {
        const float wheelAmount = routing.wheelAmount;
        const float touchAmount = routing.touchAmount;
        float depthScale = 1.0f;
        if (wheelDest == kModLfoDepth) depthScale = 1.0f + wheelAmount * (wheelSmoothed - 1.0f);
        if (touchDest == kModLfoDepth) depthScale += touchAmount * pressureSmoothed;
        depthScale = clampTo(depthScale, 0.0f, 2.0f);
        runLfos(mods, depthScale, voicesSound);
        if (routedNow(wheelDest, voicesSound)) applyMod(mods, wheelDest, wheelAmount * wheelSmoothed, wheelAmount);
        if (routedNow(touchDest, voicesSound)) applyMod(mods, touchDest, touchAmount * pressureSmoothed, touchAmount);
    }
    chunkValues(mods, voicesSound);
    if (modulated)
        unmodulated.valid = false;
    else
        rememberUnmodulated(voicesSound);
}

void Brisvane::rememberUnmodulated(bool voicesSound) {
    // The voices' values hold from the chunk that derived them until the
    // inputs change, through chunks in which no voice sounds.
    unmodulated.voices = voicesSound || unmodulatedValuesHold(true);
    unmodulated.valid = true;
    unmodulated.inputs = {driveParam, fmDepthParam, subLevelParam, pwmParam, waveParam, spreadParam, widthParam};
}

// Audio thread. The chunk's values from the parameters and the modulation:
// the output stage's, then what only the voices read, which waits for a
// chunk in which one sounds.
void Brisvane::chunkValues(const ModTargets& mods, bool voicesSound) {
    drive = clamp01(driveParam + mods.drive);
    ampMod = mods.amp;
    if (!voicesSound) return;
    fmDepth = clamp01(fmDepthParam + mods.fmDepth);
    subLevel = clamp01(subLevelParam + mods.subLevel);
    pitchMod = mods.pitch;
    pulseWidth = clampTo(pwmParam + mods.pwm, 0.05f, 0.95f);

    // Sine -> triangle -> saw -> pulse over the wave range.
    const WaveMorph morph = waveMorph(waveParam + mods.wave);
    waveA = morph.lower;
    waveB = static_cast<OscShape>(morph.lower + 1);
    waveBlend = morph.blend;
    // Every waveform at the RMS of the triangle and the saw.
    levelA = waveA == kOscSine ? 0.8165f : 1.0f;
    levelB = waveA == kOscSaw ? pulseLevel(pulseWidth) : 1.0f;  // B is the pulse

    spread = clamp01(spreadParam + mods.spread);
    width = clamp01(widthParam + mods.width);
    span.controlsLogged = false;
    if (unisonTablesStale()) refreshUnisonTables();
}

// Audio thread, in a chunk in which a voice sounds. The ratios cover the
// sounding oscillators only, so a new count recomputes them as well as the
// pan gains.
void Brisvane::refreshUnisonTables() {
    const bool countChanged = unisonCount != cachedUnisonCount;
    if (spread != cachedSpread || countChanged) {
        unisonTables.ratios({unisonCount, layout, octaves, spreadMode, spread, drift}, spreadRandom, driftValue,
                            unisonRatio);
        ++unisonRatioVersion;
        cachedSpread = spread;
        span.controlsLogged = false;
    }
    if (width != cachedWidth || countChanged) {
        unisonTables.panGains(unisonCount, width, unisonGainL, unisonGainR);
        ++unisonGainVersion;
        cachedWidth = width;
        cachedUnisonCount = unisonCount;
        span.controlsLogged = false;
    }
}

}  // namespace brisvane
