// The voice through the lane kernel: the phases of the parts all unison
// oscillators share (re-sync timer, FM modulator, sub) tick here per sample
// exactly as in the scalar voice, into per-frame arrays, with the gain; the
// kernel reads the FM and sub tables from them and renders the oscillators
// themselves.
#include <algorithm>
#include <array>

#include "engine/brisvane.h"
#include "engine/voice_chunk.h"

namespace brisvane {

static_assert(kLaneCount == kMaxUnison, "one lane per unison oscillator");
static_assert(kLaneMaxFrames % kLanePadFrames == 0 && kLanePadFrames % 4 == 0,
              "the kernel reads whole vectors of frames");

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

}  // namespace

// Audio thread. Writes only the voice.
void Brisvane::renderVoiceLanes(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                                float* right, int32_t n, bool stereo) {
    const VoiceChunk chunk = beginVoiceChunk(voice, in);
    alignas(32) std::array<float, kLaneMaxFrames> fm;
    alignas(32) std::array<float, kLaneMaxFrames> sub;
    alignas(32) std::array<float, kLaneMaxFrames + kLanePadFrames> fmPhases;
    alignas(32) std::array<float, kLaneMaxFrames + kLanePadFrames> subPhases;
    alignas(16) std::array<float, kLaneMaxFrames> gain;
    std::array<int32_t, kLaneMaxFrames> resyncAt;
    std::array<float, kLaneCount> resetPhase;
    const float* cosWave = cosTable.data();

    // Every field is set here or per call below: zeroing the whole block
    // first would cost a string store per call.
    LaneBlock block;
    block.phase = voice.phase.data();
    block.step = voice.step.data();
    block.gainL = in.gainL.data();
    block.gainR = in.gainR.data();
    block.fmPhase = chunk.fmOn ? fmPhases.data() : nullptr;
    block.fmTable = fmTable;
    block.fmScale = 0.5f * in.fmDepth;
    block.subPhase = chunk.subAmp > 0.0f ? subPhases.data() : nullptr;
    block.subAmp = chunk.subAmp;
    block.fm = fm.data();
    block.sub = sub.data();
    block.gain = gain.data();
    block.resyncAt = resyncAt.data();
    block.resetPhase = resetPhase.data();
    block.cosTable = cosWave;
    block.cosTableSize = kCosTableSize;
    block.count = chunk.count;
    block.stereo = stereo;
    block.waveA = in.waveA;
    block.blend = chunk.blend;
    block.gainA = chunk.gainA;
    block.gainB = chunk.gainB;
    block.pulseWidth = in.pulseWidth;

    for (int32_t start = 0; start < n; start += kLaneMaxFrames) {
        const int32_t m = std::min(n - start, kLaneMaxFrames);
        // The shared parts share no state, so each runs as its own loop with
        // its phase in a register.
        int32_t numResyncs = 0;
        if (chunk.resync) {
            float syncPhase = voice.syncPhase;
            for (int32_t i = 0; i < m; ++i)
                if (syncTick(syncPhase, chunk.syncStep)) resyncAt[static_cast<size_t>(numResyncs++)] = i;
            voice.syncPhase = syncPhase;
        }
        // The phases come serially, one sample after the other; the kernel
        // reads the tables for many samples at a time.
        const bool fmInUnit = chunk.fmOn && inUnit(voice.fmPhase) && inUnit(voice.fmStep);
        const bool subInUnit = chunk.subAmp > 0.0f && inUnit(voice.subPhase) && inUnit(chunk.subStep);
        if (fmInUnit && subInUnit) {
            // The common case in one loop, so that the two phase chains overlap.
            float fmPhase = voice.fmPhase;
            float subPhase = voice.subPhase;
            const float fmStep = voice.fmStep;
            const float subStep = chunk.subStep;
            for (int32_t i = 0; i < m; ++i) {
                const auto k = static_cast<size_t>(i);
                fmPhases[k] = fmPhase;
                subPhases[k] = subPhase;
                fmPhase = wrapOnce(fmPhase + fmStep);
                subPhase = wrapOnce(subPhase + subStep);
            }
            voice.fmPhase = fmPhase;
            voice.subPhase = subPhase;
        } else {
            if (chunk.fmOn) {
                float fmPhase = voice.fmPhase;
                const float fmStep = voice.fmStep;
                for (int32_t i = 0; i < m; ++i) fmPhases[static_cast<size_t>(i)] = fmAdvance(fmPhase, fmStep);
                voice.fmPhase = fmPhase;
            }
            if (chunk.subAmp > 0.0f) {
                float subPhase = voice.subPhase;
                for (int32_t i = 0; i < m; ++i) subPhases[static_cast<size_t>(i)] = subAdvance(subPhase, chunk.subStep);
                voice.subPhase = subPhase;
            }
        }
        // Whole vectors of the kernel read past the call's frames.
        if (chunk.fmOn) padPhases(fmPhases.data() + m);
        if (chunk.subAmp > 0.0f) padPhases(subPhases.data() + m);
        const float level = voice.velocityGain;
        const float* envAt = env + start;
        const float* notesAt = notes + start;
        // Four at a time, which the compiler turns into one vector step.
        int32_t i = 0;
        for (; i + 4 <= m; i += 4) {
#pragma GCC unroll 4
            for (int32_t j = i; j < i + 4; ++j) gain[static_cast<size_t>(j)] = envAt[j] * level * notesAt[j];
        }
        for (; i < m; ++i) gain[static_cast<size_t>(i)] = envAt[i] * level * notesAt[i];
        for (; (i & 3) != 0; ++i) gain[static_cast<size_t>(i)] = 0.0f;
        if (numResyncs > 0)
            for (int32_t j = 0; j < kLaneCount; ++j)
                resetPhase[static_cast<size_t>(j)] = resyncPhase(syncSkew, j, chunk.count);
        block.numResyncs = numResyncs;
        block.left = left + start;
        block.right = right + start;
        block.n = m;
        laneKernel(block);
    }
}

}  // namespace brisvane
