// One chunk of one voice: up to 16 unison oscillators, each a crossfade of
// two band-limited waveforms under one sine FM modulator, plus the sine
// sub-oscillator, panned per oscillator and scaled by envelope, velocity and
// polyphony gain. Adds into the chunk's output buffers.
#include <algorithm>
#include <cmath>

#include "engine/brisvane.h"
#include "engine/clamp.h"
#include "engine/fm_sine_table.h"
#include "engine/oscillator.h"

namespace brisvane {

namespace {

constexpr float kMaxStep = 0.45f;        // before FM
constexpr float kMaxStepWithFm = 0.49f;  // keeps the two correction regions apart
constexpr float kFmOnDepth = 0.001f;
constexpr float kSubGain = 0.45f;

// Increment capped at `cap`; NaN or a negative value (a nonsense sample rate)
// gives 0, so that a phase always stays inside 0..1.
float cappedStep(float step, float cap) {
    return step >= 0.0f ? std::min(step, cap) : 0.0f;
}

}  // namespace

// Audio thread. Writes only the voice; ticks its envelope once per sample.
void Brisvane::renderVoice(Voice& voice, float* left, float* right, int32_t n, bool stereo) {
    // Pitch once per call.
    const float semitones = ((coarse + static_cast<float>(voice.note)) + 0.01f * fine) + pitchMod - 69.0f;
    const float freq = std::exp2(semitones / 12.0f) * 440.0f * bendFactor;
    const float baseStep = freq / renderRate;
    const int32_t count = unisonCount;
    for (int32_t j = 0; j < count; ++j) {
        const auto k = static_cast<size_t>(j);
        voice.step[k] = cappedStep(baseStep * unisonRatio[k], kMaxStep);
    }
    const bool fmOn = fmDepth > kFmOnDepth;
    if (fmOn) {
        voice.fmFreq = freq * fmRatio;
        voice.fmStep = voice.fmFreq / voice.sampleRate;
        if (!std::isfinite(voice.fmStep)) voice.fmStep = 0.0f;
    }
    // The sub takes no unison ratio, no FM and no cap: at extreme pitches its
    // step may reach a whole cycle, so its phase wraps to the fractional part.
    float subStep = baseStep * subRatio;
    if (!(subStep >= 0.0f && subStep < INFINITY)) subStep = 0.0f;
    const float subAmp = subLevel * kSubGain;
    const bool resync = syncMode == 2;
    const float syncStep = syncRate / renderRate;
    const float* fmTable = fmSineTable();
    const float* cosWave = cosTable.data();
    const bool blend = waveBlend > 0.0f;
    const float gainA = levelA * (1.0f - waveBlend);
    const float gainB = waveBlend * levelB;

    for (int32_t i = 0; i < n; ++i) {
        if (resync) {
            voice.syncPhase += syncStep;
            if (voice.syncPhase >= 1.0f) {
                voice.syncPhase -= 1.0f;
                for (int32_t j = 0; j < kMaxUnison; ++j)
                    voice.phase[static_cast<size_t>(j)] =
                        frac(syncSkew * static_cast<float>(j) / static_cast<float>(count));
            }
        }

        float fm = 1.0f;
        if (fmOn) {
            const float s = tableLookup(fmTable, kFmTableSize, frac(voice.fmPhase));
            voice.fmPhase += voice.fmStep;
            voice.fmPhase -= std::trunc(voice.fmPhase);
            if (voice.fmPhase < 0.0f) voice.fmPhase += 1.0f;
            fm = 1.0f + 0.5f * fmDepth * s;
        }

        float sumL = 0.0f;
        float sumR = 0.0f;
        for (int32_t j = 0; j < count; ++j) {
            const auto k = static_cast<size_t>(j);
            const float dt = std::min(fm * voice.step[k], kMaxStepWithFm);
            const float t = voice.phase[k];
            float v = gainA * oscWave(waveA, cosWave, t, dt, pulseWidth);
            if (blend) v += gainB * oscWave(waveB, cosWave, t, dt, pulseWidth);
            const float next = t + dt;
            voice.phase[k] = next >= 1.0f ? next - 1.0f : next;
            sumL += v * unisonGainL[k];
            sumR += v * unisonGainR[k];
        }

        if (subAmp > 0.0f) {
            const float s = tableLookup(cosWave, kCosTableSize, voice.subPhase);
            voice.subPhase = frac(voice.subPhase + subStep);
            sumL += subAmp * s;
            sumR += subAmp * s;
        }

        const float g = envTick(voice.env) * voice.velocityGain * notesGain;
        left[i] += sumL * g;
        if (stereo) right[i] += sumR * g;
    }
}

}  // namespace brisvane
