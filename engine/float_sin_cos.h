// Sine and cosine of a float with the C library's bits over the angles the
// engine takes: sine and cosine of the pan law's 0..pi/2, one or four at a
// time, and the sine of the LFOs' 0..2 pi. Both work in double: the angle
// less its nearest whole number of quarter turns, then short polynomials,
// the quarter turns choosing between the sine's and the cosine's and the
// sign. That is the method of the library's sincosf and sinf (glibc 2.28 on)
// below 120, with its constants and its operations in its order, without
// contraction; over these ranges the library's fused (arm64, x86_64) and
// unfused (armhf) builds agree, so every build gets the library's bits.
// They were compared with the library over every float from 0 to pi/2 (pan)
// and from 0 to 2 pi (LFO) on all three builds;
// tests/unit/float_sin_cos_test.cpp keeps a sample of that comparison.
// Below 2^-12 the library answers the angle (and 1) without its
// polynomials; they round to the same there, so no test is made for those.
#pragma once

#include <cmath>
#include <cstdint>

#include "engine/float_bits.h"
#include "engine/float_exp.h"

namespace brisvane {

namespace sin_cos {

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
// Bits of the largest angle of each inline way: pi/2 and 2 pi, rounded up.
inline constexpr uint32_t kQuarterTurnBits = 0x3fc90fdb;
inline constexpr uint32_t kTurnBits = 0x40c90fdb;

// Sine and cosine of the reduced argument x, x2 its square, before the
// rounding to float; D is a double or a vector of them.
template <class D>
inline D sinePolynomial(D x, D x2) {
    const D x3 = x2 * x;
    const D s1 = kS2 + x2 * kS3;
    const D x5 = x3 * x2;
    const D s = x + x3 * kS1;
    return s + x5 * s1;
}
template <class D>
inline D cosinePolynomial(D x2) {
    const D x4 = x2 * x2;
    const D c2 = kC3 + x2 * kC4;
    const D c1 = kC0 + x2 * kC1;
    const D x6 = x4 * x2;
    const D c = c1 + x4 * kC2;
    return c + x6 * c2;
}

// Pan angles, whose quarter turns are 0 or 1: from pi/4 on (ties away from
// zero) the argument is angle - pi/2 and the roles swap.
template <class D, class M>
inline void panPolynomials(D x, M swapped, D& sine, D& cosine) {
    const D reduced = swapped ? x - kHalfPi : x;
    const D r2 = reduced * reduced;
    const D s = sinePolynomial(swapped ? -reduced : reduced, r2);
    const D c = cosinePolynomial(r2);
    sine = swapped ? c : s;
    cosine = swapped ? s : c;
}

}  // namespace sin_cos

// The pan way's arguments: 0 to pi/2 (a negative angle's bits lie above).
inline bool panSinCosInline(float angle) {
    return floatBits(angle) <= sin_cos::kQuarterTurnBits;
}

// An angle 0..pi/2, or NaN (which gives NaN, as the library does).
inline void panSinCosInside(float angle, float& sine, float& cosine) {
    using namespace sin_cos;
    const auto x = static_cast<double>(angle);
    double s;
    double c;
    panPolynomials(x, x * kTwoOverPi >= 0.5, s, c);
    sine = static_cast<float>(s);
    cosine = static_cast<float>(c);
}

inline void panSinCos(float angle, float& sine, float& cosine) {
    if (panSinCosInline(angle))
        panSinCosInside(angle, sine, cosine);
    else
        ::sincosf(angle, &sine, &cosine);
}

// The sine of an LFO angle; 0 to 2 pi take the inline way, other arguments
// go to the library. Odd quarter turns take the cosine's polynomial, the
// second and third the negation. Adding 1/2 and truncating rounds to the
// nearest quarter turn here: no angle lies close enough to a tie to round
// the other way.
inline float lfoSine(float angle) {
    using namespace sin_cos;
    if (!(floatBits(angle) <= kTurnBits)) return std::sin(angle);
    const auto x = static_cast<double>(angle);
    const auto quarters = static_cast<int32_t>(x * kTwoOverPi + 0.5);
    const double r = x - static_cast<double>(quarters) * kHalfPi;
    const double r2 = r * r;
    const double v = (quarters & 1) != 0 ? cosinePolynomial(r2) : sinePolynomial(r, r2);
    return static_cast<float>((quarters & 2) != 0 ? -v : v);
}

#if defined(__aarch64__) || defined(__SSE2__)
namespace sin_cos {

using float_exp::Double2;

// Both of two lanes 0..pi/2.
inline void panLanes(Double2 x, Double2& sine, Double2& cosine) {
    panPolynomials(x, x * kTwoOverPi >= 0.5, sine, cosine);
}

}  // namespace sin_cos

// Four angles 0..pi/2, or NaN (which gives NaN, as the library does).
inline void panSinCos4(Float4 angle, Float4& sine, Float4& cosine) {
    using namespace sin_cos;
    Double2 low;
    Double2 high;
    float_exp::widen(angle, low, high);
    Double2 sineLow;
    Double2 sineHigh;
    Double2 cosineLow;
    Double2 cosineHigh;
    panLanes(low, sineLow, cosineLow);
    panLanes(high, sineHigh, cosineHigh);
    sine = float_exp::narrow(sineLow, sineHigh);
    cosine = float_exp::narrow(cosineLow, cosineHigh);
}
#endif

}  // namespace brisvane
