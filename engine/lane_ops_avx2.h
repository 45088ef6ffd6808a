// Eight float lanes in AVX2 (chosen at run time on x86_64): the operations
// the lane kernel is written in. The sums across lanes run four-wide in SSE.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "engine/lane_ops_sse2.h"

namespace brisvane {
namespace {

struct Avx2Columns;

struct Avx2Lanes {
    using F = __m256;
    using M = __m256;
    using I = __m256i;
    using Sum = Sse2Lanes;
    using Columns = Avx2Columns;
    static constexpr int kWidth = 8;

    static F set1(float x) { return _mm256_set1_ps(x); }
    static F zero() { return _mm256_setzero_ps(); }
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static void storeRow(float* p, F v) { _mm256_store_ps(p, v); }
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

    static I truncate(F x) { return _mm256_cvttps_epi32(x); }
    static F toFloat(I i) { return _mm256_cvtepi32_ps(i); }
    // Each lane's two points are adjacent: one 64-bit load per lane, then
    // the first and second points apart (cheaper than two gathers).
    static void gatherPairs(const float* table, I idx, F& lo, F& hi) {
        alignas(32) int32_t at[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), idx);
        const __m256 x0 = _mm256_insertf128_ps(_mm256_castps128_ps256(Sse2Lanes::pointPairs(table, at[0], at[1])),
                                               Sse2Lanes::pointPairs(table, at[4], at[5]), 1);
        const __m256 x1 = _mm256_insertf128_ps(_mm256_castps128_ps256(Sse2Lanes::pointPairs(table, at[2], at[3])),
                                               Sse2Lanes::pointPairs(table, at[6], at[7]), 1);
        lo = _mm256_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
        hi = _mm256_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
    }
};

// The lane sums eight frames at a time: the columns of a block of four lanes
// by eight frames, each lane's pan gain broadcast from memory.
struct Avx2Columns {
    using F = __m256;
    using Gains = const float*;
    using Narrow = Sse2Lanes;  // the last four frames of a call
    static constexpr int kWidth = 8;

    static F zero() { return _mm256_setzero_ps(); }
    static F load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    static F add(F a, F b) { return _mm256_add_ps(a, b); }
    static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    static Gains loadGains(const float* p) { return p; }
    // p[i] += lane i of v for the first `count` lanes, 0 < count < 8.
    static void addFirst(float* p, F v, int32_t count) {
        __m128 part = _mm256_castps256_ps128(v);
        if (count >= 4) {
            _mm_storeu_ps(p, _mm_add_ps(_mm_loadu_ps(p), part));
            part = _mm256_extractf128_ps(v, 1);
            p += 4;
            count -= 4;
        }
        if (count > 0) Sse2Lanes::addFirst(p, part, count);
    }
    template <int L>
    static F mulLane(F a, Gains g) {
        return _mm256_mul_ps(a, _mm256_broadcast_ss(g + L));
    }

    // Eight rows of four lanes from p on, Row floats apart, as four
    // columns: rows f and f + 4 share a register, and the in-lane transpose
    // of the four registers leaves lane l's eight frames in column l.
    template <int Row>
    static void loadColumns(const float* p, F out[4]) {
        const auto rows = [p](int r) {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(p + Row * r)),
                                        _mm_load_ps(p + Row * (r + 4)), 1);
        };
        const F r0 = rows(0), r1 = rows(1), r2 = rows(2), r3 = rows(3);
        const F t0 = _mm256_unpacklo_ps(r0, r1);
        const F t1 = _mm256_unpacklo_ps(r2, r3);
        const F t2 = _mm256_unpackhi_ps(r0, r1);
        const F t3 = _mm256_unpackhi_ps(r2, r3);
        out[0] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
        out[1] = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
        out[2] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
        out[3] = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    }
};

}  // namespace
}  // namespace brisvane
