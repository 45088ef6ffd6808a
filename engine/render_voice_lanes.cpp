// The voice through the lane kernel: the parts all unison oscillators share
// (re-sync timer, FM modulator, sub, envelope) tick here per sample exactly
// as in the scalar voice, into per-frame arrays; the kernel renders the
// oscillators themselves.
#include <algorithm>
#include <array>

#include "engine/brisvane.h"
#include "engine/voice_chunk.h"

namespace brisvane {

static_assert(kLaneCount == kMaxUnison, "one lane per unison oscillator");
static_assert(kLaneMaxFrames % 4 == 0, "the kernel sums four frames at a time");

// Audio thread. Writes only the voice.
void Brisvane::renderVoiceLanes(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                                float* right, int32_t n, bool stereo) {
    const VoiceChunk chunk = beginVoiceChunk(voice, in);
    alignas(16) std::array<float, kLaneMaxFrames> fm;
    alignas(16) std::array<float, kLaneMaxFrames> sub;
    alignas(16) std::array<float, kLaneMaxFrames> gain;
    std::array<int32_t, kLaneMaxFrames> resyncAt;
    std::array<float, kLaneCount> resetPhase;
    const float* cosWave = cosTable.data();

    LaneBlock block{};
    block.phase = voice.phase.data();
    block.step = voice.step.data();
    block.gainL = in.gainL.data();
    block.gainR = in.gainR.data();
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
        const bool fmInUnit = chunk.fmOn && inUnit(voice.fmPhase) && inUnit(voice.fmStep);
        const bool subInUnit = chunk.subAmp > 0.0f && inUnit(voice.subPhase) && inUnit(chunk.subStep);
        if (fmInUnit && subInUnit) {
            // The common case in one loop, so that the two phase chains overlap.
            float fmPhase = voice.fmPhase;
            float subPhase = voice.subPhase;
            const float fmStep = voice.fmStep;
            const float depth = in.fmDepth;
            for (int32_t i = 0; i < m; ++i) {
                const auto k = static_cast<size_t>(i);
                fm[k] = fmTickInUnit(fmPhase, fmStep, fmTable, depth);
                sub[k] = chunk.subAmp * subTickInUnit(subPhase, cosWave, chunk.subStep);
            }
            voice.fmPhase = fmPhase;
            voice.subPhase = subPhase;
        } else {
            if (chunk.fmOn) {
                float fmPhase = voice.fmPhase;
                const float fmStep = voice.fmStep;
                const float depth = in.fmDepth;
                for (int32_t i = 0; i < m; ++i) fm[static_cast<size_t>(i)] = fmTick(fmPhase, fmStep, fmTable, depth);
                voice.fmPhase = fmPhase;
            } else {
                fm.fill(1.0f);
            }
            if (chunk.subAmp > 0.0f) {
                float subPhase = voice.subPhase;
                for (int32_t i = 0; i < m; ++i)
                    sub[static_cast<size_t>(i)] = chunk.subAmp * subTick(subPhase, cosWave, chunk.subStep);
                voice.subPhase = subPhase;
            } else {
                sub.fill(0.0f);
            }
        }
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
        for (; (i & 3) != 0; ++i) {
            sub[static_cast<size_t>(i)] = 0.0f;
            gain[static_cast<size_t>(i)] = 0.0f;
        }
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
