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

#include "engine/brisvane.h"
#include "engine/clamp.h"
#include "engine/oscillator.h"
#include "engine/voice_chunk.h"

namespace brisvane {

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
