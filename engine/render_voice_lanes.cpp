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
void Brisvane::renderVoiceLanes(Voice& voice, float* left, float* right, int32_t n, bool stereo) {
    const VoiceChunk chunk = beginVoiceChunk(voice);
    alignas(16) std::array<float, kLaneMaxFrames> fm;
    alignas(16) std::array<float, kLaneMaxFrames> sub;
    alignas(16) std::array<float, kLaneMaxFrames> gain;
    std::array<int32_t, kLaneMaxFrames> resyncAt;
    std::array<float, kLaneCount> resetPhase;
    const float* cosWave = cosTable.data();

    LaneBlock block{};
    block.phase = voice.phase.data();
    block.step = voice.step.data();
    block.gainL = unisonGainL.data();
    block.gainR = unisonGainR.data();
    block.fm = fm.data();
    block.sub = sub.data();
    block.gain = gain.data();
    block.resyncAt = resyncAt.data();
    block.resetPhase = resetPhase.data();
    block.cosTable = cosWave;
    block.cosTableSize = kCosTableSize;
    block.count = chunk.count;
    block.stereo = stereo;
    block.waveA = waveA;
    block.blend = chunk.blend;
    block.gainA = chunk.gainA;
    block.gainB = chunk.gainB;
    block.pulseWidth = pulseWidth;

    for (int32_t start = 0; start < n; start += kLaneMaxFrames) {
        const int32_t m = std::min(n - start, kLaneMaxFrames);
        int32_t numResyncs = 0;
        for (int32_t i = 0; i < m; ++i) {
            const auto k = static_cast<size_t>(i);
            if (chunk.resync && syncTick(voice, chunk.syncStep)) resyncAt[static_cast<size_t>(numResyncs++)] = i;
            fm[k] = chunk.fmOn ? fmTick(voice, fmDepth) : 1.0f;
            sub[k] = chunk.subAmp > 0.0f ? chunk.subAmp * subTick(voice, cosWave, chunk.subStep) : 0.0f;
            gain[k] = envTick(voice.env) * voice.velocityGain * notesGain;
        }
        for (int32_t i = m; (i & 3) != 0; ++i) {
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
