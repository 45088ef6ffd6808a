// Output stage, once per chunk after the voices: drive into the saturator,
// make-up gain, the modulation amplitude factor and the master volume glide.
#include "engine/output_stage.h"

#include <cmath>
#include <cstdint>

#include "engine/brisvane.h"
#include "engine/float_bits.h"
#include "engine/output_steady.h"

#if defined(__aarch64__)
#include "engine/lane_ops_neon.h"
#elif defined(__SSE2__)
#include "engine/lane_ops_sse2.h"
#elif defined(__arm__)
#include "framework/fp_control.h"
#endif

namespace brisvane {

namespace {

// The stage's law with gains that stay put for the whole chunk, four samples
// at a time where the baseline has vector registers.
template <bool Stereo>
void shapeSteadyBaseline(float* left, float* right, int32_t n, float gain, float pre, float post) {
#if defined(__aarch64__)
    shapeSteadyLanes<NeonLanes, Stereo>(left, right, n, gain, pre, post);
#elif defined(__SSE2__)
    shapeSteadyLanes<Sse2Lanes, Stereo>(left, right, n, gain, pre, post);
#else
    shapeSteadySamples<Stereo>(left, right, n, gain, pre, post);
#endif
}

// On 32-bit ARM NEON is optional: it is taken where the instance's voices
// take it (the processor has it) and while denormals flush, as NEON always
// does them.
void shapeSteady(bool stereo, bool neon, float* left, float* right, int32_t n, float gain, float pre, float post) {
#if defined(__arm__)
    if (neon && (zel::readFpControl() & zel::kFlushToZeroBits) != 0) {
        shapeSteadyNeon(stereo, left, right, n, gain, pre, post);
        return;
    }
#else
    (void)neon;
#endif
    if (stereo)
        shapeSteadyBaseline<true>(left, right, n, gain, pre, post);
    else
        shapeSteadyBaseline<false>(left, right, n, gain, pre, post);
}

}  // namespace

// Any thread that owns the engine. Whether a chunk with this drive and
// amplitude factor takes the stage's steady path: the volume has landed and
// the ramps rest at the very gains of the chunk (they are finite, so a step
// (gain - gain) / n is zero). The stage then leaves its state as it was, and
// chunks of the same values run as one.
bool Brisvane::outputHolds(float chunkDrive, float chunkAmpMod) const {
    const float pre = 1.0f + 4.0f * chunkDrive;
    const float post = 1.0f / (1.0f + 0.8f * chunkDrive);
    const bool rest = !outputPrimed || (sameFloatBits(pre, preGainPrev) && sameFloatBits(post, postGainPrev) &&
                                        sameFloatBits(chunkAmpMod, ampModPrev));
    return rest && volumeGain == volumeTarget && std::isfinite(pre) && std::isfinite(post) &&
           std::isfinite(chunkAmpMod);
}

// Audio thread. Works in place; right == left means one channel. Silent
// input (the cleared buffers of a chunk no voice rendered) stays silent once
// the volume glide has landed, so only the ramps move on then. The drive
// and amplitude factor are the control update's of the chunk.
void Brisvane::outputStage(float* left, float* right, int32_t n, float chunkDrive, float chunkAmpMod,
                           bool silentInput) {
    const float pre = 1.0f + 4.0f * chunkDrive;
    const float post = 1.0f / (1.0f + 0.8f * chunkDrive);
    const float amp = chunkAmpMod;
    if (!outputPrimed) {
        // The first chunk after prepare or reset starts without a ramp.
        preGainPrev = pre;
        postGainPrev = post;
        ampModPrev = amp;
        outputPrimed = true;
    }
    const bool unchanged = silentInput && volumeGain == volumeTarget;
    if (n >= 1 && !unchanged) {
        const float r = 1.0f / static_cast<float>(n);
        const float dPre = r * (pre - preGainPrev);
        const float dPost = r * (post - postGainPrev);
        const float dAmp = r * (amp - ampModPrev);
        const bool stereo = right != left;
        if (volumeGain == volumeTarget && dPre == 0.0f && dPost == 0.0f && dAmp == 0.0f) {
            // Nothing glides: the per-sample steps would add nothing.
            const float gain = ampModPrev * volumeGain;
            shapeSteady(stereo, voicePath_ == VoicePath::Neon, left, right, n, gain, preGainPrev, postGainPrev);
        } else {
            for (int32_t i = 0; i < n; ++i) {
                float g = volumeGain + (volumeTarget - volumeGain) * volumeCoef;
                if (std::fabs(volumeTarget - g) < 1e-6f) g = volumeTarget;
                volumeGain = g;
                preGainPrev += dPre;
                postGainPrev += dPost;
                ampModPrev += dAmp;
                left[i] = (ampModPrev * g) * (postGainPrev * saturate(preGainPrev * left[i]));
                if (stereo) right[i] = (ampModPrev * g) * (saturate(right[i] * preGainPrev) * postGainPrev);
            }
        }
    }
    // Land exactly, so that rounding in the ramps does not accumulate.
    preGainPrev = pre;
    postGainPrev = post;
    ampModPrev = amp;
}

}  // namespace brisvane
