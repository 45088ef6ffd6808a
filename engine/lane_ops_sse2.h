// Four float lanes in SSE2, the x86_64 baseline: the operations the lane
// kernel is written in. Comparisons give all-ones or all-zero lanes.
#pragma once

#include <emmintrin.h>

#include <cstddef>

namespace brisvane {
namespace {

struct Sse2Lanes {
    using F = __m128;
    using M = __m128;
    using Sum = Sse2Lanes;
    static constexpr int kWidth = 4;

    static F set1(float x) { return _mm_set1_ps(x); }
    static F zero() { return _mm_setzero_ps(); }
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    // Lanes 4k..4k+3 to p + k * blockStride.
    static void storeBlocks(float* p, ptrdiff_t, F v) { _mm_store_ps(p, v); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F div(F a, F b) { return _mm_div_ps(a, b); }
    // std::min(x, cap): x unless cap < x.
    static F minCap(F x, F cap) { return _mm_min_ps(cap, x); }
    static M lt(F a, F b) { return _mm_cmplt_ps(a, b); }
    static M gt(F a, F b) { return _mm_cmpgt_ps(a, b); }
    static M ge(F a, F b) { return _mm_cmpge_ps(a, b); }
    static M orMask(M a, M b) { return _mm_or_ps(a, b); }
    static F select(M m, F a, F b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
    static F keep(M m, F a) { return _mm_and_ps(m, a); }
    static F neg(F a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    static F negWhere(M m, F a) { return _mm_xor_ps(a, _mm_and_ps(m, _mm_set1_ps(-0.0f))); }
    // a * lane L of g.
    template <int L>
    static F mulLane(F a, F g) {
        return _mm_mul_ps(a, _mm_shuffle_ps(g, g, _MM_SHUFFLE(L, L, L, L)));
    }
    // -f where early, f where late, 0 elsewhere.
    static F negatedEarly(M early, M late, F f) { return keep(orMask(early, late), negWhere(early, f)); }
    static F laneIndex() { return _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f); }

    // Sixteen floats at p, four rows of four lanes, as four columns.
    static void loadColumns(const float* p, F out[4]) {
        F r0 = _mm_load_ps(p), r1 = _mm_load_ps(p + 4), r2 = _mm_load_ps(p + 8), r3 = _mm_load_ps(p + 12);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[0] = r0;
        out[1] = r1;
        out[2] = r2;
        out[3] = r3;
    }
};

}  // namespace
}  // namespace brisvane
