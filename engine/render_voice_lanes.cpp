// The voice through the lane kernel: the phases of the parts all unison
// oscillators share (re-sync timer, FM modulator, sub) tick here per sample
// exactly as in the scalar voice, into per-frame arrays, with the gain; the
// kernel reads the FM and sub tables from them and renders the oscillators
// themselves.
#include <algorithm>
#include <array>
#include <cstring>

#include "engine/brisvane.h"
#include "engine/voice_chunk.h"

namespace brisvane {

static_assert(kLaneCount == kMaxUnison, "one lane per unison oscillator");
static_assert(kLaneMaxFrames % kLanePadFrames == 0 && kLanePadFrames % 4 == 0,
              "the kernel reads whole vectors of frames");
static_assert((kLanePadFrames & (kLanePadFrames - 1)) == 0, "a multiple of the pad is a mask away");

namespace {

// kLanePadFrames zero phases from p on, as single stores: as a loop or a
// copy the compiler may turn them into a library call.
inline void padPhases(float* p) {
    static_assert(kLanePadFrames == 8, "eight stores");
    p[0] = 0.0f;
    p[1] = 0.0f;
    p[2] = 0.0f;
    p[3] = 0.0f;
    p[4] = 0.0f;
    p[5] = 0.0f;
    p[6] = 0.0f;
    p[7] = 0.0f;
}

// The FM modulator's and the sub's table phases of m frames, both phase and
// step in 0..1, where wrapOnce keeps them there. On arm64 side by side in
// one vector, lane by lane the same add, and a subtraction of 1 where the sum
// reached 1 or of +0 (which keeps its bits) elsewhere: fewer instructions
// than two chains of scalar compares and branches (SSE2 takes as many).
// Two frames a turn, except on 32-bit ARM, where that costs more than it
// saves.
inline void tickUnitPhases(float& fmPhase, float fmStep, float& subPhase, float subStep, float* fmOut, float* subOut,
                           int32_t m) {
#if defined(__aarch64__)
    using Float2 = float __attribute__((vector_size(8)));
    using Mask2 = int32_t __attribute__((vector_size(8)));
    const Float2 step{fmStep, subStep};
    const Float2 one{1.0f, 1.0f};
    Float2 phase{fmPhase, subPhase};
#pragma GCC unroll 2
    for (int32_t i = 0; i < m; ++i) {
        fmOut[i] = phase[0];
        subOut[i] = phase[1];
        const Float2 next = phase + step;
        phase = next - reinterpret_cast<Float2>((next >= one) & reinterpret_cast<Mask2>(one));
    }
    fmPhase = phase[0];
    subPhase = phase[1];
#else
    // One loop, so that the two phase chains overlap.
    float fm = fmPhase;
    float sub = subPhase;
#if defined(__SSE2__)
#pragma GCC unroll 2
#endif
    for (int32_t i = 0; i < m; ++i) {
        fmOut[i] = fm;
        subOut[i] = sub;
        fm = wrapOnce(fm + fmStep);
        sub = wrapOnce(sub + subStep);
    }
    fmPhase = fm;
    subPhase = sub;
#endif
}

// m envelope x velocity x polyphony gains, then zeros to a multiple of four.
inline void fillGains(float* gain, const float* env, const float* notes, float level, int32_t m) {
    int32_t i = 0;
    for (const int32_t whole = m & -4; i < whole; i += 4) {
#if defined(__aarch64__) || defined(__SSE2__)
        using Float4 = float __attribute__((vector_size(16)));
        Float4 e;
        Float4 g;
        std::memcpy(&e, env + i, sizeof e);
        std::memcpy(&g, notes + i, sizeof g);
        const Float4 out = e * level * g;
        std::memcpy(gain + i, &out, sizeof out);
#else
#pragma GCC unroll 4
        for (int32_t j = i; j < i + 4; ++j) gain[j] = env[j] * level * notes[j];
#endif
    }
    if (i == m) return;
    for (; i < m; ++i) gain[i] = env[i] * level * notes[i];
    for (; (i & 3) != 0; ++i) gain[i] = 0.0f;
}

}  // namespace

// Audio thread. Writes only the voice.
void Brisvane::renderVoiceLanes(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                                float* right, int32_t n, bool stereo) {
    const VoiceChunk chunk = beginVoiceChunk(voice, in);
    VoiceLaneScratch& scratch = laneScratch;
    float* const fmPhases = scratch.fmPhases.data();
    float* const subPhases = scratch.subPhases.data();

    // The tables and arrays are set once at construction; the rest of the
    // record here, or per call below.
    LaneBlock& block = scratch.block;
    block.phase = voice.phase.data();
    block.step = voice.step.data();
    block.gainL = in.gainL.data();
    block.gainR = in.gainR.data();
    block.fmPhase = chunk.fmOn ? fmPhases : nullptr;
    block.fmScale = 0.5f * in.fmDepth;
    block.subPhase = chunk.subAmp > 0.0f ? subPhases : nullptr;
    block.subAmp = chunk.subAmp;
    block.count = chunk.count;
    block.stereo = stereo;
    block.waveA = in.waveA;
    block.blend = chunk.blend;
    block.gainA = chunk.gainA;
    block.gainB = chunk.gainB;
    block.pulseWidth = in.pulseWidth;

    const bool fmOn = chunk.fmOn;
    const bool subOn = chunk.subAmp > 0.0f;
    // Both steps in 0..1 for the whole call: then phases in 0..1 stay there.
    const bool stepsInUnit = fmOn && subOn && inUnit(voice.fmStep) && inUnit(chunk.subStep);
    const LaneKernel kernel = laneKernel;
    const float level = voice.velocityGain;
    // Pieces of up to kLaneMaxFrames, the pointers moving on with them.
    for (int32_t framesLeft = n; framesLeft > 0;) {
        const int32_t m = std::min(framesLeft, kLaneMaxFrames);
        // The shared parts share no state, so each runs as its own loop with
        // its phase in a register.
        int32_t numResyncs = 0;
        if (chunk.resync) {
            float syncPhase = voice.syncPhase;
            for (int32_t i = 0; i < m; ++i)
                if (syncTick(syncPhase, chunk.syncStep)) scratch.resyncAt[static_cast<size_t>(numResyncs++)] = i;
            voice.syncPhase = syncPhase;
        }
        // The phases come serially, one sample after the other; the kernel
        // reads the tables for many samples at a time.
        if (stepsInUnit && inUnit(voice.fmPhase) && inUnit(voice.subPhase)) {
            tickUnitPhases(voice.fmPhase, voice.fmStep, voice.subPhase, chunk.subStep, fmPhases, subPhases, m);
        } else {
            if (fmOn) {
                float fmPhase = voice.fmPhase;
                const float fmStep = voice.fmStep;
                for (int32_t i = 0; i < m; ++i) fmPhases[i] = fmAdvance(fmPhase, fmStep);
                voice.fmPhase = fmPhase;
            }
            if (subOn) {
                float subPhase = voice.subPhase;
                for (int32_t i = 0; i < m; ++i) subPhases[i] = subAdvance(subPhase, chunk.subStep);
                voice.subPhase = subPhase;
            }
        }
        // Whole vectors of the kernel read past the call's frames, up to the
        // next multiple of the pad, which is at least one vector.
        if ((m & (kLanePadFrames - 1)) != 0) {
            if (fmOn) padPhases(fmPhases + m);
            if (subOn) padPhases(subPhases + m);
        }
        fillGains(scratch.gain.data(), env, notes, level, m);
        if (numResyncs > 0)
            for (int32_t j = 0; j < kLaneCount; ++j)
                scratch.resetPhase[static_cast<size_t>(j)] = resyncPhase(syncSkew, j, chunk.count);
        block.numResyncs = numResyncs;
        block.left = left;
        block.right = right;
        block.n = m;
        // The last piece (most calls have one) returns straight after the
        // kernel; the pointers move on only for another.
        if (m == framesLeft) return kernel(block);
        kernel(block);
        env += m;
        notes += m;
        left += m;
        right += m;
        framesLeft -= m;
    }
}

}  // namespace brisvane
