// The unison tables eight oscillators at a time in AVX2 (chosen at run time
// on x86_64). This file alone is compiled with AVX2 enabled; the engine
// calls it only where the processor has it.
#include "engine/unison.h"

#if defined(__AVX2__)
#include <immintrin.h>

#include "engine/float_exp.h"
#include "engine/float_sin_cos.h"
#include "engine/unison_tables.h"
#endif

namespace brisvane {

#if defined(__AVX2__)
namespace {

using Float8 = float __attribute__((vector_size(32)));
using float_exp::Double4;

// The eight floats widened, four to a vector, and back.
void widen(Float8 x, Double4& low, Double4& high) {
    low = _mm256_cvtps_pd(_mm256_castps256_ps128(x));
    high = _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1));
}
Float8 narrow(Double4 low, Double4 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(low)), _mm256_cvtpd_ps(high), 1);
}

// exp2Float of each lane: the fast way, the library's for arguments outside
// its range.
[[gnu::noinline, gnu::cold]] Float8 exp2OutsideLanes(Float8 x, Float8 out) {
    for (int j = 0; j < 8; ++j)
        if (!exp2Inline(x[j])) out[j] = std::exp2(x[j]);
    return out;
}
Float8 exp2Lanes(Float8 x) {
    Double4 low;
    Double4 high;
    widen(x, low, high);
    const Float8 out = narrow(float_exp::beforeRounding<true>(low), float_exp::beforeRounding<true>(high));
    using Bits8 = uint32_t __attribute__((vector_size(32)));
    using Int8 = int32_t __attribute__((vector_size(32)));
    // Without their sign bits the lanes compare as signed integers.
    const Int8 outside = reinterpret_cast<Int8>(reinterpret_cast<Bits8>(x) & 0x7fffffffu) >=
                         static_cast<int32_t>(float_exp::kExp2LimitBits);
    if (_mm256_movemask_ps(reinterpret_cast<__m256>(outside)) != 0) return exp2OutsideLanes(x, out);
    return out;
}

// The pan law's sine and cosine of angles 0..pi/2, or NaN.
void panSinCosLanes(Float8 angle, Float8& sine, Float8& cosine) {
    using namespace sin_cos;
    Double4 low;
    Double4 high;
    widen(angle, low, high);
    Double4 sineLow;
    Double4 sineHigh;
    Double4 cosineLow;
    Double4 cosineHigh;
    panPolynomials(low, low * kTwoOverPi >= 0.5, sineLow, cosineLow);
    panPolynomials(high, high * kTwoOverPi >= 0.5, sineHigh, cosineHigh);
    sine = narrow(sineLow, sineHigh);
    cosine = narrow(cosineLow, cosineHigh);
}

struct Avx2Lanes {
    using F = Float8;
    static constexpr int32_t kWidth = 8;
    static F exp2(F x) { return exp2Lanes(x); }
    static float exp2One(float x) { return exp2Lanes(Float8{} + x)[0]; }
    static void panSinCos(F angle, F& sine, F& cosine) { panSinCosLanes(angle, sine, cosine); }
    static float lane(F v, int32_t j) { return v[j]; }
};

// Leave the upper halves of the vector registers clear: legacy SSE code
// after dirty AVX state pays a transition on every instruction.
void ratiosAvx2(const UnisonTuning& tuning, const UnisonLanes& spreadRandom, const UnisonLanes& driftValue,
                UnisonLanes& ratio) {
    ratiosWith<Avx2Lanes>(tuning, spreadRandom, driftValue, ratio);
    _mm256_zeroupper();
}
void panGainsAvx2(int32_t count, float width, UnisonLanes& gainL, UnisonLanes& gainR) {
    panGainsWith<Avx2Lanes>(count, width, gainL, gainR);
    _mm256_zeroupper();
}

}  // namespace
#endif

UnisonTables avx2UnisonTables() {
#if defined(__AVX2__)
    return {ratiosAvx2, panGainsAvx2};
#else
    return {nullptr, nullptr};
#endif
}

}  // namespace brisvane
