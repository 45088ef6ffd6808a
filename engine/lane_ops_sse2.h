// Four float lanes in SSE2, the x86_64 baseline: the operations the lane
// kernel is written in. Comparisons give all-ones or all-zero lanes.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace brisvane {
namespace {

struct Sse2Lanes {
    using F = __m128;
    using M = __m128;
    using I = __m128i;
    using Sum = Sse2Lanes;
    using Columns = Sse2Lanes;
    using Narrow = Sse2Lanes;
    using Gains = __m128;
    static constexpr int kWidth = 4;

    static F set1(float x) { return _mm_set1_ps(x); }
    static F zero() { return _mm_setzero_ps(); }
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    // All lanes to p, aligned.
    static void storeRow(float* p, F v) { _mm_store_ps(p, v); }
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

    // static_cast<int32_t> of each lane, and back.
    static I truncate(F x) { return _mm_cvttps_epi32(x); }
    static F toFloat(I i) { return _mm_cvtepi32_ps(i); }
    // table[i], table[i + 1], table[j], table[j + 1].
    static F pointPairs(const float* table, int32_t i, int32_t j) {
        // A 64-bit load that may be unaligned (table + i is only 4-aligned).
        const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + i)));
        return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(table + j));
    }
    // table[idx] and table[idx + 1] of each lane: one 64-bit load per lane,
    // then the first and second points apart.
    static void gatherPairs(const float* table, I idx, F& lo, F& hi) {
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), idx);
        const F x0 = pointPairs(table, at[0], at[1]);
        const F x1 = pointPairs(table, at[2], at[3]);
        lo = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
        hi = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
    }

    // p[i] += lane i of v for the first `count` lanes, 0 < count < 4: the
    // floats past them are neither read nor written.
    static void addFirst(float* p, F v, int32_t count) {
        if ((count & 2) != 0) {
            const __m128 sum = _mm_add_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p)), v);
            _mm_storel_pi(reinterpret_cast<__m64*>(p), sum);
            v = _mm_movehl_ps(v, v);
            p += 2;
        }
        if ((count & 1) != 0) _mm_store_ss(p, _mm_add_ss(_mm_load_ss(p), v));
    }

    // Four lanes' pan gains, each taken by mulLane.
    static Gains loadGains(const float* p) { return _mm_loadu_ps(p); }

    // Four rows of four lanes from p on, Row floats apart, as four columns.
    template <int Row>
    static void loadColumns(const float* p, F out[4]) {
        F r0 = _mm_load_ps(p), r1 = _mm_load_ps(p + Row), r2 = _mm_load_ps(p + 2 * Row), r3 = _mm_load_ps(p + 3 * Row);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        out[0] = r0;
        out[1] = r1;
        out[2] = r2;
        out[3] = r3;
    }
};

}  // namespace
}  // namespace brisvane
