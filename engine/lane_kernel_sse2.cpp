// The lane kernel in SSE2, four lanes wide: the x86_64 baseline.
#include "engine/lane_kernel.h"

#if defined(__SSE2__)
#include "engine/lane_ops_sse2.h"
#include "engine/lane_render.h"
#endif

namespace brisvane {

LaneKernel sse2LaneKernel() {
#if defined(__SSE2__)
    return renderLaneBlock<Sse2Lanes>;
#else
    return nullptr;
#endif
}

}  // namespace brisvane
