// Sine and cosine of the pan law's angles, 0..pi/2, inline and four at a
// time. Both work in double: angles from pi/4 on are taken from pi/2 with
// the sine and cosine swapped, then two short polynomials give both. That
// is the method of the C library's sincosf (glibc 2.28 on) over this range,
// with its constants and its operations in its order, without contraction;
// over this range the library's fused and unfused builds agree, so every
// build gets the library's bits. They were compared with the library over
// every float from 0 to pi/2 on all three builds.
// tests/unit/pan_sin_cos_test.cpp keeps a sample of that comparison. One
// angle at a time, other arguments (negative, above pi/2, NaN) go to the
// library; four at a time take the pan law's range only.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/float_bits.h"
#include "engine/float_exp.h"

namespace brisvane {

namespace pan_sin_cos {

inline constexpr double kHalfPi = 0x1.921fb54442d18p+0;
inline constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
// cos x ~ 1 + x^2 (c1 + x^2 c2) + x^6 (c3 + x^2 c4) and
// sin x ~ x + x^3 s1 + x^5 (s2 + x^2 s3) for |x| <= pi/4.
inline constexpr double kC0 = 1.0;
inline constexpr double kC1 = -0x1.ffffffd0c621cp-2;
inline constexpr double kC2 = 0x1.55553e1068f19p-5;
inline constexpr double kC3 = -0x1.6c087e89a359dp-10;
inline constexpr double kC4 = 0x1.99343027bf8c3p-16;
inline constexpr double kS1 = -0x1.555545995a603p-3;
inline constexpr double kS2 = 0x1.1107605230bc4p-7;
inline constexpr double kS3 = -0x1.994eb3774cf24p-13;
// Bits of the largest angle of the inline way (pi/2 rounded up). Below
// 2^-12 the library answers the angle and 1 without its polynomials; they
// round to the same there, so the inline way takes them for those too.
inline constexpr uint32_t kLimitBits = 0x3fc90fdb;

// Sine and cosine of the (reduced) argument x, x2 = its square, before the
// rounding to float; D is a double or a vector of them.
template <class D>
inline void polynomials(D x, D x2, D& sine, D& cosine) {
    const D x4 = x2 * x2;
    const D x3 = x2 * x;
    const D c2 = kC3 + x2 * kC4;
    const D s1 = kS2 + x2 * kS3;
    const D c1 = kC0 + x2 * kC1;
    const D x5 = x3 * x2;
    const D x6 = x4 * x2;
    const D s = x + x3 * kS1;
    const D c = c1 + x4 * kC2;
    sine = s + x5 * s1;
    cosine = c + x6 * c2;
}

}  // namespace pan_sin_cos

// The inline way's arguments: 0 to pi/2 (a negative angle's bits lie above).
inline bool panSinCosInline(float angle) {
    return floatBits(angle) <= pan_sin_cos::kLimitBits;
}

// An angle 0..pi/2, or NaN (which gives NaN, as the library does).
inline void panSinCosInside(float angle, float& sine, float& cosine) {
    using namespace pan_sin_cos;
    const auto x = static_cast<double>(angle);
    // From pi/4 on (the quadrant of pi/2, ties away from zero) the argument
    // is angle - pi/2 and the roles swap.
    const bool swapped = x * kTwoOverPi >= 0.5;
    const double reduced = swapped ? x - kHalfPi : x;
    double s;
    double c;
    polynomials(swapped ? -reduced : reduced, reduced * reduced, s, c);
    sine = static_cast<float>(swapped ? c : s);
    cosine = static_cast<float>(swapped ? s : c);
}

inline void panSinCos(float angle, float& sine, float& cosine) {
    if (panSinCosInline(angle))
        panSinCosInside(angle, sine, cosine);
    else
        ::sincosf(angle, &sine, &cosine);
}

#if defined(__aarch64__) || defined(__SSE2__)
namespace pan_sin_cos {

using float_exp::Double2;

// Both of two lanes 0..pi/2.
inline void lanes(Double2 x, Double2& sine, Double2& cosine) {
    const auto swapped = x * kTwoOverPi >= 0.5;
    const Double2 reduced = swapped ? x - kHalfPi : x;
    Double2 s;
    Double2 c;
    polynomials(swapped ? -reduced : reduced, reduced * reduced, s, c);
    sine = swapped ? c : s;
    cosine = swapped ? s : c;
}

}  // namespace pan_sin_cos

// Four angles 0..pi/2, or NaN (which gives NaN, as the library does).
inline void panSinCos4(Float4 angle, Float4& sine, Float4& cosine) {
    using namespace pan_sin_cos;
    Double2 low;
    Double2 high;
    float_exp::widen(angle, low, high);
    Double2 sineLow;
    Double2 sineHigh;
    Double2 cosineLow;
    Double2 cosineHigh;
    lanes(low, sineLow, cosineLow);
    lanes(high, sineHigh, cosineHigh);
    sine = float_exp::narrow(sineLow, sineHigh);
    cosine = float_exp::narrow(cosineLow, cosineHigh);
}
#endif

}  // namespace brisvane
