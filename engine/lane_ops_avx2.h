// Eight float lanes in AVX2 (chosen at run time on x86_64): the operations
// the lane kernel is written in. The sums across lanes run four-wide in SSE.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "engine/lane_ops_sse2.h"

namespace brisvane {
namespace {

struct Avx2Lanes {
    using F = __m256;
    using M = __m256;
    using Sum = Sse2Lanes;
    static constexpr int kWidth = 8;

    static F set1(float x) { return _mm256_set1_ps(x); }
    static F zero() { return _mm256_setzero_ps(); }
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static void storeBlocks(float* p, ptrdiff_t blockStride, F v) {
        _mm_store_ps(p, _mm256_castps256_ps128(v));
        _mm_store_ps(p + blockStride, _mm256_extractf128_ps(v, 1));
    }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static F div(F a, F b) { return _mm256_div_ps(a, b); }
    static F minCap(F x, F cap) { return _mm256_min_ps(cap, x); }
    static M lt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    static M gt(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static M ge(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    static M orMask(M a, M b) { return _mm256_or_ps(a, b); }
    static F select(M m, F a, F b) { return _mm256_blendv_ps(b, a, m); }
    static F keep(M m, F a) { return _mm256_and_ps(m, a); }
    static F neg(F a) { return _mm256_xor_ps(a, _mm256_set1_ps(-0.0f)); }
    static F negWhere(M m, F a) { return _mm256_xor_ps(a, _mm256_and_ps(m, _mm256_set1_ps(-0.0f))); }
    // -f where early, f where late, 0 elsewhere.
    static F negatedEarly(M early, M late, F f) { return keep(orMask(early, late), negWhere(early, f)); }
    static F laneIndex() { return _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f); }
};

}  // namespace
}  // namespace brisvane
