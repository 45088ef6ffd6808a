// What one render call of one voice needs besides the voice itself: the
// per-call settings derived from the engine, and the per-sample ticks of the
// parts every unison oscillator shares (re-sync timer, FM modulator, sub,
// envelope). The scalar voice and the lane kernels both build on these, so
// they step the shared state with the same operations in the same order.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/brisvane.h"
#include "engine/clamp.h"
#include "engine/float_bits.h"
#include "engine/float_exp.h"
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
// Tested by the bits, one integer compare instead of two float ones: +0 up
// to the float below 1 are exactly the bits below 1's. -0 is left out, as
// are the negatives and NaN, and takes the general way.
inline bool inUnit(float x) {
    return floatBits(x) < floatBits(1.0f);
}
inline float wrapOnce(float next) {
    return next >= 1.0f ? next - 1.0f : next;
}

constexpr float kFmOnDepth = 0.001f;  // FM depths up to this leave the modulator off
constexpr float kSubGain = 0.45f;     // the sub level at full sub

// Increment capped at `cap`; NaN or a negative value (a nonsense sample rate)
// gives 0, so that a phase always stays inside 0..1. For a float or a
// vector of them, lane by lane.
template <class T>
inline T cappedStep(T step, T cap, T zero) {
    const T capped = cap < step ? cap : step;  // std::min
    return step >= zero ? capped : zero;
}

// The capped steps of all sixteen oscillators at baseStep times their
// ratios; only the sounding ones are read. Four lanes at a time where the
// baseline has vector registers.
#if defined(__aarch64__) || defined(__SSE2__)
inline void cappedSteps(float baseStep, const float* ratio, float* step) {
    using Float4 = float __attribute__((vector_size(16)));
    const Float4 base{baseStep, baseStep, baseStep, baseStep};
    const Float4 cap{kMaxStep, kMaxStep, kMaxStep, kMaxStep};
#pragma GCC unroll 4
    for (int32_t k = 0; k < kMaxUnison; k += 4) {
        Float4 r;
        std::memcpy(&r, ratio + k, sizeof r);
        const Float4 out = cappedStep(base * r, cap, Float4{});
        std::memcpy(step + k, &out, sizeof out);
    }
}
#else
// The sixteen products baseStep times ratio, uncapped; with FindLargest
// also the largest bits of the ratios, else 0.
template <bool FindLargest>
inline uint32_t stepProducts(float baseStep, const float* ratio, float* step) {
    uint32_t maxBits = 0;
#pragma GCC unroll 16
    for (int32_t k = 0; k < kMaxUnison; ++k) {
        step[k] = baseStep * ratio[k];
        if (FindLargest) {
            const uint32_t bits = floatBits(ratio[k]);
            maxBits = bits > maxBits ? bits : maxBits;
        }
    }
    return maxBits;
}

// The products capped, given the ratios' largest bits. Without vector
// registers each cap and zero test is a compare and a flag transfer. Ratios
// whose bits are all below infinity's are finite and +0 or more (-0, the
// negatives and NaN have larger bits), and so is a base step with such
// bits; the largest ratio is then the one with the largest bits, and as
// rounding keeps the order, no product exceeds the base step times it. When
// that product is at most the cap, every product lies in +0..kMaxStep,
// which both tests pass unchanged.
inline void capStepProducts(float baseStep, uint32_t maxRatioBits, float* step) {
    constexpr uint32_t kInfinityBits = 0x7f800000u;
    float maxRatio;
    std::memcpy(&maxRatio, &maxRatioBits, sizeof maxRatio);
    if (maxRatioBits < kInfinityBits && floatBits(baseStep) < kInfinityBits &&
        floatBits(baseStep * maxRatio) <= floatBits(kMaxStep))
        return;
    for (int32_t k = 0; k < kMaxUnison; ++k) step[k] = cappedStep(step[k], kMaxStep, 0.0f);
}

inline void cappedSteps(float baseStep, const float* ratio, float* step) {
    capStepProducts(baseStep, stepProducts<true>(baseStep, ratio, step), step);
}
#endif

// A pitch in semitones from A4: the tuned note plus the inputs' pitch
// modulation.
inline float semitonesFrom(float tunedNote, const VoiceInputs& in) {
    return tunedNote + in.pitchMod - 69.0f;
}

// The voice's note with the tuning, before modulation: voiceSemitones adds
// the pitch modulation to it.
inline float Brisvane::tunedNote(const Voice& voice) const {
    return (coarse + static_cast<float>(voice.note)) + 0.01f * fine;
}

// The voice's pitch under these inputs, in semitones from A4.
inline float Brisvane::voiceSemitones(const Voice& voice, const VoiceInputs& in) const {
    return semitonesFrom(tunedNote(voice), in);
}

// Whether steps derived under `last` hold for this pitch and these inputs
// at this rate.
inline bool pitchKeyHolds(const PitchKey& last, const VoiceInputs& in, float semitones, float rate) {
    return semitones == last.semitones && in.bendFactor == last.bend && rate == last.rate &&
           in.ratioVersion == last.ratios;
}

// Whether the voice's steps were derived from this pitch and these inputs.
inline bool Brisvane::pitchKeyHolds(const Voice& voice, const VoiceInputs& in, float semitones) const {
    return brisvane::pitchKeyHolds(voice.pitchKey, in, semitones, renderRate);
}

// The levels of the lower and the upper waveform of the crossfade.
inline float lowerWaveLevel(const VoiceInputs& in) {
    return in.levelA * (1.0f - in.waveBlend);
}
inline float upperWaveLevel(const VoiceInputs& in) {
    return in.waveBlend * in.levelB;
}

// Audio thread. Frequency and steps for the pitch, from octaveFactor =
// exp2Float(semitones / 12).
// KeepLargest: without vector registers, the ratios' largest bits are kept
// for the voices that follow (the short calls of modulation, where every
// voice derives its steps in every chunk).
template <bool KeepLargest>
inline void Brisvane::derivePitch(Voice& voice, const VoiceInputs& in, float semitones, float octaveFactor) {
    voice.freq = octaveFactor * 440.0f * in.bendFactor;
    voice.baseStep = voice.freq / renderRate;
    deriveSteps<KeepLargest>(in, voice.baseStep, voice.step.data());
    voice.pitchKey = PitchKey{semitones, in.bendFactor, renderRate, in.ratioVersion};
}

// Audio thread. The capped steps of the oscillators at baseStep for the
// inputs' ratios (see derivePitch).
template <bool KeepLargest>
inline void Brisvane::deriveSteps(const VoiceInputs& in, float baseStep, float* step) {
#if !defined(__aarch64__) && !defined(__SSE2__)
    if (KeepLargest) {
        // Every voice of a chunk shares its ratios, and the voices render
        // one after the other over the same chunks: their largest bits are
        // kept by the ratios' version, found once for all voices.
        LargestRatio& largest = largestRatios[in.ratioVersion % kLargestRatios];
        if (in.ratioVersion == largest.version)
            stepProducts<false>(baseStep, in.ratio.data(), step);
        else
            largest = {in.ratioVersion, stepProducts<true>(baseStep, in.ratio.data(), step)};
        capStepProducts(baseStep, largest.bits, step);
    } else {
        cappedSteps(baseStep, in.ratio.data(), step);
    }
#else
    cappedSteps(baseStep, in.ratio.data(), step);
#endif
}

// The FM modulator's step at its frequency; 0 where that is not finite.
// For a float or a vector of them, lane by lane.
template <class T>
inline T fmStepAt(T fmFreq, float sampleRate) {
    const T step = fmFreq / sampleRate;
    return step < INFINITY && step > -INFINITY ? step : T{};  // std::isfinite
}

// The sub takes no unison ratio, no FM and no cap: at extreme pitches its
// step may reach a whole cycle, so its phase wraps to the fractional part.
// 0 for a step that is negative, NaN or infinite. For a float or a vector
// of them, lane by lane.
template <class T>
inline T subStepAt(T baseStep, float subRatio) {
    const T step = baseStep * subRatio;
    return step >= 0.0f && step < INFINITY ? step : T{};
}

// Audio thread. The per-call settings, and the FM modulator's step, of a
// voice whose steps are derived.
inline VoiceChunk Brisvane::chunkSettings(Voice& voice, const VoiceInputs& in) const {
    const float freq = voice.freq;
    const float baseStep = voice.baseStep;
    const int32_t count = unisonCount;
    const bool fmOn = in.fmDepth > kFmOnDepth;
    if (fmOn) {
        voice.fmFreq = freq * fmRatio;
        voice.fmStep = fmStepAt(voice.fmFreq, voice.sampleRate);
    }
    VoiceChunk chunk{};
    chunk.count = count;
    chunk.fmOn = fmOn;
    chunk.resync = syncMode == kSyncLoop;
    chunk.blend = in.waveBlend > 0.0f;
    chunk.subStep = subStepAt(baseStep, subRatio);
    chunk.subAmp = in.subLevel * kSubGain;
    chunk.syncStep = syncRate / renderRate;
    chunk.gainA = lowerWaveLevel(in);
    chunk.gainB = upperWaveLevel(in);
    return chunk;
}

// Audio thread. Levels once per call; pitch and steps when their inputs
// changed. Defined here so that both voice renders inline it: under
// modulation it runs for every voice and chunk.
inline VoiceChunk Brisvane::beginVoiceChunk(Voice& voice, const VoiceInputs& in) {
    const float semitones = voiceSemitones(voice, in);
    if (!pitchKeyHolds(voice, in, semitones)) derivePitch<false>(voice, in, semitones, exp2Float(semitones / 12.0f));
    return chunkSettings(voice, in);
}

}  // namespace brisvane
