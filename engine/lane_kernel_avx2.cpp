// The lane kernel in AVX2, eight lanes wide. This file alone is compiled with
// AVX2 enabled; the engine calls it only where the processor has it.
#include "engine/lane_kernel.h"

#if defined(__AVX2__)
#include "engine/lane_ops_avx2.h"
#include "engine/lane_render.h"
#endif

namespace brisvane {

LaneKernel avx2LaneKernel() {
#if defined(__AVX2__)
    return renderLaneBlock<Avx2Lanes>;
#else
    return nullptr;
#endif
}

}  // namespace brisvane
