// Four float lanes in NEON (arm64 always, 32-bit ARM when the processor has
// it): the operations the lane kernel is written in. 32-bit NEON has no
// divide, so there each lane divides in the scalar unit, which rounds
// exactly like the scalar code.
#pragma once

#include <arm_neon.h>

#include <cstddef>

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

inline float32x4_t neonNegate(float32x4_t a) {
    return vreinterpretq_f32_u32(veorq_u32(vreinterpretq_u32_f32(a), vdupq_n_u32(0x80000000u)));
}

struct NeonLanes {
    using F = float32x4_t;
    using M = uint32x4_t;
    using Sum = NeonLanes;
    static constexpr int kWidth = 4;

    static F set1(float x) { return vdupq_n_f32(x); }
    static F zero() { return vdupq_n_f32(0.0f); }
    static F load(const float* p) { return vld1q_f32(p); }
    static void store(float* p, F v) { vst1q_f32(p, v); }
    static void storeBlocks(float* p, ptrdiff_t, F v) { vst1q_f32(p, v); }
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
    static F laneIndex() {
        static const float kIndex[4] = {0.0f, 1.0f, 2.0f, 3.0f};
        return vld1q_f32(kIndex);
    }

    // Sixteen floats at p, four rows of four lanes, as four columns.
    static void loadColumns(const float* p, F out[4]) {
        const float32x4x4_t c = vld4q_f32(p);
        out[0] = c.val[0];
        out[1] = c.val[1];
        out[2] = c.val[2];
        out[3] = c.val[3];
    }
};

}  // namespace
}  // namespace brisvane
