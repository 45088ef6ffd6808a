// One stretch of one voice under one set of chunk inputs: up to 16 unison
// oscillators, each a crossfade of two band-limited waveforms under one sine
// FM modulator, plus the sine sub-oscillator, panned per oscillator and
// scaled by the envelope values, velocity and polyphony gains it is given.
// Adds into the given buffers.
//
// renderVoiceReference is the plain one-oscillator-at-a-time form and the
// definition of the sound; renderVoiceLanes gives the same bits many
// oscillators at a time. renderVoice takes the instance's voice path.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/brisvane.h"
#include "engine/clamp.h"
#include "engine/oscillator.h"
#include "engine/voice_chunk.h"

namespace brisvane {

namespace {

constexpr float kMaxStep = 0.45f;  // before FM
constexpr float kFmOnDepth = 0.001f;
constexpr float kSubGain = 0.45f;

// Increment capped at `cap`; NaN or a negative value (a nonsense sample rate)
// gives 0, so that a phase always stays inside 0..1. For a float or a
// vector of them, lane by lane.
template <class T>
T cappedStep(T step, T cap, T zero) {
    const T capped = cap < step ? cap : step;  // std::min
    return step >= zero ? capped : zero;
}

// The capped steps of all sixteen oscillators at baseStep times their
// ratios; only the sounding ones are read. Four lanes at a time where the
// baseline has vector registers.
void cappedSteps(float baseStep, const float* ratio, float* step) {
#if defined(__aarch64__) || defined(__SSE2__)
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
#else
    for (int32_t k = 0; k < kMaxUnison; ++k) step[k] = cappedStep(baseStep * ratio[k], kMaxStep, 0.0f);
#endif
}

}  // namespace

// Audio thread. Levels once per call; pitch and steps when their inputs
// changed.
VoiceChunk Brisvane::beginVoiceChunk(Voice& voice, const VoiceInputs& in) const {
    const float semitones = ((coarse + static_cast<float>(voice.note)) + 0.01f * fine) + in.pitchMod - 69.0f;
    const PitchKey key{semitones, in.bendFactor, renderRate, in.ratioVersion};
    PitchKey& last = voice.pitchKey;
    if (key.semitones != last.semitones || key.bend != last.bend || key.rate != last.rate ||
        key.ratios != last.ratios) {
        voice.freq = std::exp2(semitones / 12.0f) * 440.0f * in.bendFactor;
        voice.baseStep = voice.freq / renderRate;
        cappedSteps(voice.baseStep, in.ratio.data(), voice.step.data());
        last = key;
    }
    const float freq = voice.freq;
    const float baseStep = voice.baseStep;
    const int32_t count = unisonCount;
    const bool fmOn = in.fmDepth > kFmOnDepth;
    if (fmOn) {
        voice.fmFreq = freq * fmRatio;
        voice.fmStep = voice.fmFreq / voice.sampleRate;
        if (!std::isfinite(voice.fmStep)) voice.fmStep = 0.0f;
    }
    // The sub takes no unison ratio, no FM and no cap: at extreme pitches its
    // step may reach a whole cycle, so its phase wraps to the fractional part.
    float subStep = baseStep * subRatio;
    if (!(subStep >= 0.0f && subStep < INFINITY)) subStep = 0.0f;
    VoiceChunk chunk{};
    chunk.count = count;
    chunk.fmOn = fmOn;
    chunk.resync = syncMode == kSyncLoop;
    chunk.blend = in.waveBlend > 0.0f;
    chunk.subStep = subStep;
    chunk.subAmp = in.subLevel * kSubGain;
    chunk.syncStep = syncRate / renderRate;
    chunk.gainA = in.levelA * (1.0f - in.waveBlend);
    chunk.gainB = in.waveBlend * in.levelB;
    return chunk;
}

// Audio thread. Writes only the voice.
void Brisvane::renderVoice(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                           float* right, int32_t n, bool stereo) {
    // The kernels know the three crossfade pairs of the wave morph. One
    // test of all four conditions: branches between them cost more here
    // than the compares.
    const bool lanes = (laneKernel != nullptr) & (unisonCount <= kMaxUnison) & (in.waveA >= kOscSine) &
                       (in.waveA <= kOscSaw) & (in.waveB == in.waveA + 1);
    if (lanes)
        renderVoiceLanes(voice, in, env, notes, left, right, n, stereo);
    else
        renderVoiceReference(voice, in, env, notes, left, right, n, stereo);
}

// Audio thread or tests: chunks of at most kChunk frames with the engine's
// inputs of now, the envelope ticking as they render.
void Brisvane::renderVoice(Voice& voice, float* left, float* right, int32_t n, bool stereo) {
    const VoiceInputs in = voiceInputs(voiceControls());
    std::array<float, kChunk> env;
    std::array<float, kChunk> notes;
    notes.fill(notesGain);
    for (int32_t start = 0; start < n; start += kChunk) {
        const int32_t m = std::min(n - start, kChunk);
        envTicks(voice.env, env.data(), m);
        renderVoice(voice, in, env.data(), notes.data(), left + start, right + start, m, stereo);
    }
}

// Audio thread. Writes only the voice.
void Brisvane::renderVoiceReference(Voice& voice, const VoiceInputs& in, const float* env, const float* notes,
                                    float* left, float* right, int32_t n, bool stereo) {
    const VoiceChunk chunk = beginVoiceChunk(voice, in);
    const int32_t count = chunk.count;
    const float* cosWave = cosTable.data();

    for (int32_t i = 0; i < n; ++i) {
        if (chunk.resync && syncTick(voice.syncPhase, chunk.syncStep)) {
            for (int32_t j = 0; j < kMaxUnison; ++j)
                voice.phase[static_cast<size_t>(j)] = resyncPhase(syncSkew, j, count);
        }

        const float fm = chunk.fmOn ? fmTick(voice.fmPhase, voice.fmStep, fmTable, in.fmDepth) : 1.0f;

        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int32_t j = 0; j < count; ++j) {
            const auto k = static_cast<size_t>(j);
            const float dt = std::min(fm * voice.step[k], kMaxStepWithFm);
            const float t = voice.phase[k];
            float v = chunk.gainA * oscWave(in.waveA, cosWave, t, dt, in.pulseWidth);
            if (chunk.blend) v += chunk.gainB * oscWave(in.waveB, cosWave, t, dt, in.pulseWidth);
            const float next = t + dt;
            voice.phase[k] = next >= 1.0f ? next - 1.0f : next;
            sumL += v * in.gainL[k];
            sumR += v * in.gainR[k];
        }

        if (chunk.subAmp > 0.0f) {
            const float s = chunk.subAmp * subTick(voice.subPhase, cosWave, chunk.subStep);
            sumL += s;
            sumR += s;
        }

        const float g = env[i] * voice.velocityGain * notes[i];
        left[i] += sumL * g;
        if (stereo) right[i] += sumR * g;
    }
}

}  // namespace brisvane
