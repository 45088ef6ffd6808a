// Four float lanes in NEON (arm64 always, 32-bit ARM when the processor has
// it): the operations the lane kernel is written in. 32-bit NEON has no
// divide, so there each lane divides in the scalar unit, which rounds
// exactly like the scalar code.
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

namespace brisvane {
namespace {

#if defined(__aarch64__)
inline uint32x4_t neonGreater(float32x4_t a, float32x4_t b) {
    return vcgtq_f32(a, b);
}
inline uint32x4_t neonGreaterEqual(float32x4_t a, float32x4_t b) {
    return vcgeq_f32(a, b);
}
inline float32x4_t neonMin(float32x4_t a, float32x4_t b) {
    return vminq_f32(a, b);
}
#else
// GCC 12 turns these 32-bit NEON intrinsics into one scalar VFP compare per
// lane (NEON flushes denormals, VFP need not), so they are written out. The
// host wrapper flushes denormals for the whole block, so both units agree.
inline uint32x4_t neonGreater(float32x4_t a, float32x4_t b) {
    uint32x4_t r;
    asm("vcgt.f32 %q0, %q1, %q2" : "=w"(r) : "w"(a), "w"(b));
    return r;
}
inline uint32x4_t neonGreaterEqual(float32x4_t a, float32x4_t b) {
    uint32x4_t r;
    asm("vcge.f32 %q0, %q1, %q2" : "=w"(r) : "w"(a), "w"(b));
    return r;
}
inline float32x4_t neonMin(float32x4_t a, float32x4_t b) {
    float32x4_t r;
    asm("vmin.f32 %q0, %q1, %q2" : "=w"(r) : "w"(a), "w"(b));
    return r;
}
#endif

#if defined(__aarch64__)
inline float32x4_t neonNegate(float32x4_t a) {
    return vreinterpretq_f32_u32(veorq_u32(vreinterpretq_u32_f32(a), vdupq_n_u32(0x80000000u)));
}
#else
// vneg flips the sign bit alone, as the exclusive or with it does, and
// needs no register for the sign mask; written out, as GCC 12 makes the
// intrinsic one scalar VFP negation per lane.
inline float32x4_t neonNegate(float32x4_t a) {
    float32x4_t r;
    asm("vneg.f32 %q0, %q1" : "=w"(r) : "w"(a));
    return r;
}
#endif

struct NeonLanes {
    using F = float32x4_t;
    using M = uint32x4_t;
    using I = int32x4_t;
    using Sum = NeonLanes;
    using Columns = NeonLanes;
    using Narrow = NeonLanes;
    using Gains = float32x4_t;
    static constexpr int kWidth = 4;

    static F set1(float x) { return vdupq_n_f32(x); }
    static F zero() { return vdupq_n_f32(0.0f); }
    static F load(const float* p) { return vld1q_f32(p); }
    static void store(float* p, F v) { vst1q_f32(p, v); }
    static void storeRow(float* p, F v) { vst1q_f32(p, v); }
    static F add(F a, F b) { return vaddq_f32(a, b); }
    static F sub(F a, F b) { return vsubq_f32(a, b); }
    static F mul(F a, F b) { return vmulq_f32(a, b); }
#if defined(__aarch64__)
    static F div(F a, F b) {
        return vdivq_f32(a, b);
    }
#else
    // The quotient lanes are the single registers s0..s3 of q0; fixing the
    // operands there keeps GCC from moving every lane through a core
    // register (and spilling the loop's vectors around it).
    static F div(F a, F b) {
        register F q asm("q0") = a;
        register F d asm("q1") = b;
        asm("vdiv.f32 s0, s0, s4\n\t"
            "vdiv.f32 s1, s1, s5\n\t"
            "vdiv.f32 s2, s2, s6\n\t"
            "vdiv.f32 s3, s3, s7"
            : "+w"(q)
            : "w"(d));
        return q;
    }
#endif
    // std::min(x, cap) for the x that occur (never NaN).
    static F minCap(F x, F cap) {
        return neonMin(x, cap);
    }
    static M lt(F a, F b) {
        return neonGreater(b, a);
    }
    static M gt(F a, F b) {
        return neonGreater(a, b);
    }
    static M ge(F a, F b) {
        return neonGreaterEqual(a, b);
    }
    static M orMask(M a, M b) {
        return vorrq_u32(a, b);
    }
    static F select(M m, F a, F b) {
        return vbslq_f32(m, a, b);
    }
    static F keep(M m, F a) {
        return vreinterpretq_f32_u32(vandq_u32(m, vreinterpretq_u32_f32(a)));
    }
    static F neg(F a) {
        return neonNegate(a);
    }
    static F negWhere(M m, F a) {
        return vbslq_f32(m, neonNegate(a), a);
    }
    // -f where early, f where late, 0 elsewhere.
    static F negatedEarly(M early, M late, F f) {
        return vbslq_f32(early, neonNegate(f), keep(late, f));
    }
    // a * lane L of g.
    template <int L>
    static F mulLane(F a, F g) {
#if defined(__aarch64__)
        return vmulq_laneq_f32(a, g, L);
#else
        return vmulq_lane_f32(a, L < 2 ? vget_low_f32(g) : vget_high_f32(g), L & 1);
#endif
    }
#if !defined(__aarch64__)
    // 32-bit NEON multiplies by a lane of a d register and accumulates
    // without fusing: vmla rounds the product, then the sum, as a multiply
    // and an add do. Two call constants then take half a register between
    // them, and a panned sum one instruction.
    using Pair = float32x2_t;
    static Pair pair(float a, float b) {
        return vset_lane_f32(b, vdup_n_f32(a), 1);
    }
    template <int L>
    static F mulPair(F a, Pair p) {
        return vmulq_lane_f32(a, p, L);
    }
    // sum + a * lane L of p.
    template <int L>
    static F addMulPair(F sum, F a, Pair p) {
        return vmlaq_lane_f32(sum, a, p, L);
    }
    // sum + a * lane L of g.
    template <int L>
    static F addMulLane(F sum, F a, F g) {
        return addMulPair<L & 1>(sum, a, L < 2 ? vget_low_f32(g) : vget_high_f32(g));
    }
#endif
    static F laneIndex() {
        static const float kIndex[4] = {0.0f, 1.0f, 2.0f, 3.0f};
        return vld1q_f32(kIndex);
    }

    // static_cast<int32_t> of each lane (toward zero), and back.
    static I truncate(F x) {
        return vcvtq_s32_f32(x);
    }
    static F toFloat(I i) {
        return vcvtq_f32_s32(i);
    }
    // table[idx] and table[idx + 1] of each lane.
    static void gatherPairs(const float* table, I idx, F& lo, F& hi) {
        // Byte offsets, shifted once for all four lanes.
        const uint32x4_t at = vshlq_n_u32(vreinterpretq_u32_s32(idx), 2);
        const auto* bytes = reinterpret_cast<const unsigned char*>(table);
        const auto* p0 = reinterpret_cast<const float*>(bytes + vgetq_lane_u32(at, 0));
        const auto* p1 = reinterpret_cast<const float*>(bytes + vgetq_lane_u32(at, 1));
        const auto* p2 = reinterpret_cast<const float*>(bytes + vgetq_lane_u32(at, 2));
        const auto* p3 = reinterpret_cast<const float*>(bytes + vgetq_lane_u32(at, 3));
        // Each pair is adjacent: one two-float load per lane, then the
        // first and second halves apart.
        const float32x4_t pairs01 = vcombine_f32(vld1_f32(p0), vld1_f32(p1));
        const float32x4_t pairs23 = vcombine_f32(vld1_f32(p2), vld1_f32(p3));
        lo = vuzpq_f32(pairs01, pairs23).val[0];
        hi = vuzpq_f32(pairs01, pairs23).val[1];
    }

    // p[i] += lane i of v for the first `count` lanes, 0 < count < 4: the
    // floats past them are neither read nor written.
    static void addFirst(float* p, F v, int32_t count) {
        float32x2_t part = vget_low_f32(v);
        if ((count & 2) != 0) {
            vst1_f32(p, vadd_f32(vld1_f32(p), part));
            part = vget_high_f32(v);
            p += 2;
        }
        if ((count & 1) != 0) vst1_lane_f32(p, vadd_f32(vld1_dup_f32(p), part), 0);
    }

    // Four lanes' pan gains, each taken by mulLane.
    static Gains loadGains(const float* p) {
        return vld1q_f32(p);
    }

    // Sixteen floats at p, four rows of four lanes, as four columns.
    template <int Row>
    static void loadColumns(const float* p, F out[4]) {
        static_assert(Row == 4, "rows of one vector");
        const float32x4x4_t c = vld4q_f32(p);
        out[0] = c.val[0];
        out[1] = c.val[1];
        out[2] = c.val[2];
        out[3] = c.val[3];
    }
};

}  // namespace
}  // namespace brisvane
