// The output stage's steady law in NEON, four samples at a time, for 32-bit
// ARM. This file alone of the stage is compiled with NEON enabled; the stage
// calls it only where the processor has it.
#include "engine/output_steady.h"

#if defined(__arm__) && defined(__ARM_NEON)
#include "engine/lane_ops_neon.h"

namespace brisvane {

void shapeSteadyNeon(bool stereo, float* left, float* right, int32_t n, float gain, float pre, float post) {
    if (stereo)
        shapeSteadyLanes<NeonLanes, true>(left, right, n, gain, pre, post);
    else
        shapeSteadyLanes<NeonLanes, false>(left, right, n, gain, pre, post);
}

}  // namespace brisvane
#endif
