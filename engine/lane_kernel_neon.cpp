// The lane kernel in NEON, four lanes wide. On 32-bit ARM this file alone is
// compiled with NEON enabled; the engine calls it only where the processor
// has it.
#include "engine/lane_kernel.h"

#if defined(__ARM_NEON)
#if defined(__arm__) && !defined(__clang__)
// With 16 quad registers, scheduling before register allocation spreads each
// frame's operations until the loop's constants spill; scheduling after it
// alone keeps them in registers.
#pragma GCC optimize("no-schedule-insns")
#endif
#include "engine/lane_ops_neon.h"
#include "engine/lane_render.h"
#endif

namespace brisvane {

LaneKernel neonLaneKernel() {
#if defined(__ARM_NEON)
    return renderLaneBlock<NeonLanes>;
#else
    return nullptr;
#endif
}

}  // namespace brisvane
