// Output stage, once per chunk after the voices: drive into the saturator,
// make-up gain, the modulation amplitude factor and the master volume glide.
#include "engine/output_stage.h"

#include <cmath>

#include "engine/brisvane.h"

namespace brisvane {

// Audio thread. Works in place; right == left means one channel. Silent
// input (the cleared buffers of a chunk no voice rendered) stays silent once
// the volume glide has landed, so only the ramps move on then.
void Brisvane::outputStage(float* left, float* right, int32_t n, bool silentInput) {
    const float pre = 1.0f + 4.0f * drive;
    const float post = 1.0f / (1.0f + 0.8f * drive);
    const float amp = ampMod;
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
    // Land exactly, so that rounding in the ramps does not accumulate.
    preGainPrev = pre;
    postGainPrev = post;
    ampModPrev = amp;
}

}  // namespace brisvane
