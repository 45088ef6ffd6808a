// Output stage, once per chunk after the voices: drive into the saturator,
// make-up gain, the modulation amplitude factor and the master volume glide.
#include "engine/output_stage.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/brisvane.h"

namespace brisvane {

namespace {

#if defined(__aarch64__) || defined(__SSE2__)
// Four samples at a time where the baseline has vector registers: the same
// operations in the same order as saturate, lane by lane, so the same bits;
// the limits are chosen by mask instead of by branch.
using Float4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));

Float4 splat(float v) {
    return Float4{v, v, v, v};
}

Float4 select(Mask4 mask, Float4 a, Float4 b) {
    return reinterpret_cast<Float4>((mask & reinterpret_cast<Mask4>(a)) | (~mask & reinterpret_cast<Mask4>(b)));
}

[[gnu::always_inline]] inline Float4 saturate4(Float4 x) {
    const Float4 y = x * x;
    const Float4 pade = x * (splat(135135.0f) + y * (splat(17325.0f) + y * (splat(378.0f) + y))) /
                        (splat(135135.0f) + y * (splat(62370.0f) + y * (splat(3150.0f) + splat(28.0f) * y)));
    return select(x > splat(4.97f), splat(1.0f), select(x < splat(-4.97f), splat(-1.0f), pade));
}
#endif

// The stage's law with gains that stay put for the whole chunk, on one
// channel or, with Stereo, on both in the same pass.
template <bool Stereo>
void shapeSteady(float* left, float* right, int32_t n, float gain, float pre, float post) {
    int32_t i = 0;
#if defined(__aarch64__) || defined(__SSE2__)
    const Float4 gain4 = splat(gain);
    const Float4 pre4 = splat(pre);
    const Float4 post4 = splat(post);
    const auto shape4 = [&](float* samples) {
        Float4 x;
        std::memcpy(&x, samples, sizeof x);
        x = gain4 * (post4 * saturate4(pre4 * x));
        std::memcpy(samples, &x, sizeof x);
    };
    // Eight frames a turn where there are: half the loop's own instructions.
    for (; i + 8 <= n; i += 8) {
        shape4(left + i);
        shape4(left + i + 4);
        if constexpr (Stereo) {
            shape4(right + i);
            shape4(right + i + 4);
        }
    }
    for (; i + 4 <= n; i += 4) {
        shape4(left + i);
        if constexpr (Stereo) shape4(right + i);
    }
#endif
    for (; i < n; ++i) {
        left[i] = gain * (post * saturate(pre * left[i]));
        if constexpr (Stereo) right[i] = gain * (post * saturate(pre * right[i]));
    }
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
            if (stereo)
                shapeSteady<true>(left, right, n, gain, preGainPrev, postGainPrev);
            else
                shapeSteady<false>(left, right, n, gain, preGainPrev, postGainPrev);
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
