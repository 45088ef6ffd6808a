// The lane kernel in AVX2, eight lanes wide. This file alone is compiled with
// AVX2 enabled; the engine calls it only where the processor has it.
#include "engine/lane_kernel.h"

#if defined(__AVX2__)
#include "engine/lane_ops_avx2.h"
#include "engine/lane_render.h"
#endif

namespace brisvane {

#if defined(__AVX2__)
namespace {

// Leaves the upper halves of the vector registers clear: legacy SSE code
// after dirty AVX state pays a transition on every instruction.
// Up to four sounding lanes take one four-lane vector: eight would do
// twice the work for nothing.
void renderAvx2(const LaneBlock& b) {
    if (b.count <= 4)
        renderLaneBlock<Sse2Lanes, Avx2Lanes>(b);
    else
        renderLaneBlock<Avx2Lanes>(b);
    _mm256_zeroupper();
}

}  // namespace
#endif

LaneKernel avx2LaneKernel() {
#if defined(__AVX2__)
    return renderAvx2;
#else
    return nullptr;
#endif
}

}  // namespace brisvane
