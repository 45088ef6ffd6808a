// exp and exp2 of a float, inline and four at a time. Both work in double:
// 2^(k/32) from a table of 32 entries, scaled by a power of two, times a
// cubic in the remainder. That is the method of the C library's expf and
// exp2f (glibc 2.28 on), with its constants and its operations in its order,
// without contraction, so every build gets the bits of the library's
// generic code. They were compared with the library over every float from
// -9 to 0 (exp, the envelope curves) and from -20 to 20 (exp2, pitch and
// unison ratios) on all three builds, and over all floats on x86_64: there
// the library's FMA variant rounds two arguments of exp the other way
// (32.56 and -63.1); everywhere else the bits are the same.
// tests/unit/float_exp_test.cpp keeps a sample of that comparison. Arguments
// outside the fast way's range (|x| of 88 and more for exp, 128 and more for
// exp2, the infinities and NaN) go to the library.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisvane {

#if defined(__aarch64__) || defined(__SSE2__)
using Float4 = float __attribute__((vector_size(16)));
#endif

namespace float_exp {

// 2^(i/32) as double bits, less i << 47: adding k << 47 for k = 32 q + i
// then gives the bits of 2^(k/32), the exponent carrying q. Each
// translation unit has its own copy (no weak symbol for an instruction-set
// file to define).
constexpr uint64_t kTable[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
inline constexpr double kEntries = 32.0;
// Adding this rounds a double below 2^51 to an integer, ties to even, and
// leaves the integer in the low bits; a 32nd of it rounds to 32nds.
inline constexpr double kShift = 0x1.8p52;
inline constexpr double kShift32 = kShift / kEntries;
inline constexpr double kInvLn2Scaled = 0x1.71547652b82fep+0 * kEntries;
// 2^r - 1 ~ r (c2 + r (c1 + r c0)) for |r| <= 1/64, and scaled for r in
// 32nds: exact, as they are powers of two apart.
inline constexpr double kC0 = 0x1.c6af84b912394p-5;
inline constexpr double kC1 = 0x1.ebfce50fac4f3p-3;
inline constexpr double kC2 = 0x1.62e42ff0c52d6p-1;
inline constexpr double kScaledC0 = kC0 / kEntries / kEntries / kEntries;
inline constexpr double kScaledC1 = kC1 / kEntries / kEntries;
inline constexpr double kScaledC2 = kC2 / kEntries;
// |x| bits from which the library takes over: 88 and 128.
inline constexpr uint32_t kExpLimitBits = 0x42b00000;
inline constexpr uint32_t kExp2LimitBits = 0x43000000;

inline uint32_t absBits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits & 0x7fffffffu;
}

inline uint64_t doubleBits(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

// 2^(k/32) for the k in the low bits of ki, a shifted double's bits.
inline double scaleOf(uint64_t ki) {
    const uint64_t bits = kTable[ki % 32] + (ki << 47);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

#if defined(__aarch64__) || defined(__SSE2__)
using Double2 = double __attribute__((vector_size(16)));
using Bits2 = uint64_t __attribute__((vector_size(16)));
using Bits4 = uint32_t __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));

// The same for two lanes.
inline Bits2 doubleBits(Double2 x) {
    return reinterpret_cast<Bits2>(x);
}
inline Double2 scaleOf(Bits2 ki) {
    const Bits2 entry{kTable[ki[0] % 32], kTable[ki[1] % 32]};
    return reinterpret_cast<Double2>(entry + (ki << 47));
}
#endif

#if defined(__AVX2__)
// The same for four lanes, in the translation units built with AVX2.
using Double4 = double __attribute__((vector_size(32)));
using Bits4x64 = uint64_t __attribute__((vector_size(32)));

inline Bits4x64 doubleBits(Double4 x) {
    return reinterpret_cast<Bits4x64>(x);
}
inline Double4 scaleOf(Bits4x64 ki) {
    const Bits4x64 entry{kTable[ki[0] % 32], kTable[ki[1] % 32], kTable[ki[2] % 32], kTable[ki[3] % 32]};
    return reinterpret_cast<Double4>(entry + (ki << 47));
}
#endif

// exp (Exp2 false) or exp2 (Exp2 true) of xd, a float widened, on the fast
// way before the final rounding; D is a double or a vector of them.
template <bool Exp2, class D>
inline D beforeRounding(D xd) {
    const D z = Exp2 ? xd : kInvLn2Scaled * xd;
    const double shift = Exp2 ? kShift32 : kShift;
    D kd = z + shift;
    const auto ki = doubleBits(kd);
    kd -= shift;
    const D r = z - kd;
    const D s = scaleOf(ki);
    // s 2^r, with r in 32nds for exp and in whole units for exp2
    const D p = (Exp2 ? kC0 : kScaledC0) * r + (Exp2 ? kC1 : kScaledC1);
    const D r2 = r * r;
    D y = (Exp2 ? kC2 : kScaledC2) * r + 1.0;
    y = p * r2 + y;
    return y * s;
}

}  // namespace float_exp

inline float expFloat(float x) {
    using namespace float_exp;
    if (absBits(x) >= kExpLimitBits) return std::exp(x);
    return static_cast<float>(beforeRounding<false>(static_cast<double>(x)));
}

// exp2Float's inline way and the arguments it takes: a caller that must not
// call the library on its common path tests the range itself.
inline bool exp2Inline(float x) {
    return float_exp::absBits(x) < float_exp::kExp2LimitBits;
}
inline float exp2InlineFloat(float x) {
    return static_cast<float>(float_exp::beforeRounding<true>(static_cast<double>(x)));
}

inline float exp2Float(float x) {
    if (!exp2Inline(x)) return std::exp2(x);
    return exp2InlineFloat(x);
}

#if defined(__aarch64__) || defined(__SSE2__)
namespace float_exp {

// The four floats widened, two to a vector, and back (the compiler's
// generic conversions go lane by lane through the integer registers).
inline void widen(Float4 x, Double2& low, Double2& high) {
#if defined(__aarch64__)
    low = vcvt_f64_f32(vget_low_f32(x));
    high = vcvt_high_f64_f32(x);
#else
    low = _mm_cvtps_pd(x);
    high = _mm_cvtps_pd(_mm_movehl_ps(x, x));
#endif
}
inline Float4 narrow(Double2 low, Double2 high) {
#if defined(__aarch64__)
    return vcvt_high_f32_f64(vcvt_f32_f64(low), high);
#else
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
#endif
}

// Whether any of the four |x| bits a reaches limit.
inline bool anyReaches(Bits4 a, uint32_t limit) {
#if defined(__aarch64__)
    return vmaxvq_u32(a) >= limit;
#else
    // Without their sign bits the lanes compare as signed integers.
    const Int4 reached = reinterpret_cast<Int4>(a) >= static_cast<int32_t>(limit);
    return _mm_movemask_ps(reinterpret_cast<__m128>(reached)) != 0;
#endif
}

// The lanes of x out of the fast way's range, from the library.
template <bool Exp2>
[[gnu::noinline, gnu::cold]] inline Float4 outsideLanes(Float4 x, Float4 out) {
    for (int j = 0; j < 4; ++j) {
        const bool outside = absBits(x[j]) >= (Exp2 ? kExp2LimitBits : kExpLimitBits);
        if (outside) out[j] = Exp2 ? std::exp2(x[j]) : std::exp(x[j]);
    }
    return out;
}

template <bool Exp2>
inline Float4 exp4(Float4 x) {
    Double2 low;
    Double2 high;
    widen(x, low, high);
    const Float4 out = narrow(beforeRounding<Exp2>(low), beforeRounding<Exp2>(high));
    if (anyReaches(reinterpret_cast<Bits4>(x) & 0x7fffffffu, Exp2 ? kExp2LimitBits : kExpLimitBits))
        return outsideLanes<Exp2>(x, out);
    return out;
}

}  // namespace float_exp

inline Float4 expFloat4(Float4 x) {
    return float_exp::exp4<false>(x);
}
inline Float4 exp2Float4(Float4 x) {
    return float_exp::exp4<true>(x);
}
#endif

}  // namespace brisvane
