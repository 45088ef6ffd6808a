// The inline sine and cosine against the library's, bit for bit: the pan
// law's against sincosf (the edges of its range and of its ways, arguments
// that go to the library, a sweep over 0..pi/2, one at a time and four lanes
// at a time, and the gains), the LFOs' sine against sinf (the same over
// 0..2 pi).
#include "engine/float_sin_cos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/unison.h"

namespace {

using brisvane::floatBits;

float fromBits(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

bool sameResult(float a, float b) {
    return std::isnan(a) ? std::isnan(b) : floatBits(a) == floatBits(b);
}

// Every argument alone and, for the pan law's range, in groups of four as
// lanes.
void expectLibraryBits(const std::vector<float>& args, [[maybe_unused]] bool inLanes) {
    int mismatches = 0;
    const auto check = [&](float x, float sine, float cosine, const char* form) {
        float wantSine;
        float wantCosine;
        ::sincosf(x, &wantSine, &wantCosine);
        if ((sameResult(wantSine, sine) && sameResult(wantCosine, cosine)) || ++mismatches > 8) return;
        ADD_FAILURE() << "sincos(" << std::hexfloat << x << ") " << form << ": " << sine << " " << cosine
                      << ", the library " << wantSine << " " << wantCosine;
    };
    // Padded with its last argument to whole groups.
    std::vector<float> padded = args;
    padded.resize((args.size() + 3) / 4 * 4, args.back());
    for (size_t i = 0; i < padded.size(); ++i) {
        float sine;
        float cosine;
        brisvane::panSinCos(padded[i], sine, cosine);
        check(padded[i], sine, cosine, "alone");
#if defined(__aarch64__) || defined(__SSE2__)
        if (!inLanes || i % 4 != 3) continue;
        brisvane::Float4 group;
        std::memcpy(&group, &padded[i - 3], sizeof group);
        brisvane::Float4 sines;
        brisvane::Float4 cosines;
        brisvane::panSinCos4(group, sines, cosines);
        for (int j = 0; j < 4; ++j) check(group[j], sines[j], cosines[j], "in four lanes");
#endif
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(UnisonPanSinCos, EdgesAndOutsideArgumentsMatchTheLibrary) {
    const float quarterPi = 0.785398185f;
    const float halfPi = 1.57079637f;
    const std::vector<float> edges = {0.0f, FLT_TRUE_MIN, FLT_MIN,
                                      // where the library's own way for tiny angles ends, the swap at pi/4
                                      // and the end of the range
                                      std::nextafter(0x1p-12f, 0.0f), 0x1p-12f, 0.75f, std::nextafter(quarterPi, 0.0f),
                                      quarterPi, std::nextafter(quarterPi, 2.0f), std::nextafter(halfPi, 0.0f), halfPi,
                                      NAN};
    expectLibraryBits(edges, true);
    // To the library: above pi/2, negative, huge, not finite.
    const float aboveHalfPi = std::nextafter(halfPi, 2.0f);
    const std::vector<float> outside = {aboveHalfPi, 2.0f,    100.0f,  1e30f,    -0.0f,     -FLT_TRUE_MIN,
                                        -0.5f,       -halfPi, FLT_MAX, INFINITY, -INFINITY, NAN};
    expectLibraryBits(outside, false);
}

// The gains of the pan law as the library's sincosf gives them, bit for bit,
// over counts and widths, clipped and not a number too.
TEST(UnisonPanSinCos, PanGainsMatchTheLawWithTheLibrarysSine) {
    constexpr float kPi = 3.14159265358979f;
    for (const int32_t count : {1, 2, 3, 7, 16}) {
        for (const float width : {0.0f, 0.3f, 0.5f, 0.999f, 1.0f, 1.5f, -0.4f, NAN}) {
            brisvane::UnisonLanes gainL;
            brisvane::UnisonLanes gainR;
            brisvane::unisonPanGains(count, width, gainL, gainR);
            const float g = 0.5f / std::sqrt(static_cast<float>(count));
            const auto half = static_cast<float>((count + 1) / 2);
            for (size_t k = 0; k < gainL.size(); ++k) {
                const float pair = static_cast<float>(k / 2 + 1) * (k % 2 == 0 ? -1.0f : 1.0f);
                const float position = (count < 2 ? 0.0f * pair : pair / half) * width;
                const float theta = position < -1.0f ? 0.0f : (std::min(position, 1.0f) + 1.0f) * 0.25f * kPi;
                float sine;
                float cosine;
                ::sincosf(theta, &sine, &cosine);
                EXPECT_TRUE(sameResult(gainL[k], g * (std::sqrt(2.0f) * cosine)))
                    << "count " << count << " width " << width << " oscillator " << k;
                EXPECT_TRUE(sameResult(gainR[k], g * (std::sqrt(2.0f) * sine)))
                    << "count " << count << " width " << width << " oscillator " << k;
            }
        }
    }
}

// The pan law's angles are 0..pi/2: every 257th bit pattern of the range
// (all binades) and every 31st from pi/4 on, where the roles swap.
TEST(UnisonPanSinCos, SweepMatchesTheLibrary) {
    std::vector<float> args;
    const uint32_t last = floatBits(1.57079637f);
    for (uint32_t bits = 0; bits <= last; bits += 257) args.push_back(fromBits(bits));
    for (uint32_t bits = floatBits(0.785398185f); bits <= last; bits += 31) args.push_back(fromBits(bits));
    expectLibraryBits(args, true);
}

void expectLfoSineBits(const std::vector<float>& args) {
    int mismatches = 0;
    for (const float x : args) {
        const float want = std::sin(x);
        const float got = brisvane::lfoSine(x);
        if (sameResult(want, got) || ++mismatches > 8) continue;
        ADD_FAILURE() << "sin(" << std::hexfloat << x << "): " << got << ", the library " << want;
    }
    EXPECT_EQ(mismatches, 0);
}

// The quarter turns' ties, the turn's end, and what goes to the library.
TEST(ControlLfoSine, EdgesAndOutsideArgumentsMatchTheLibrary) {
    const float twoPi = 6.28318548f;
    std::vector<float> args = {0.0f, FLT_TRUE_MIN, FLT_MIN, 0x1p-12f, 0.75f, std::nextafter(twoPi, 0.0f), twoPi,
                               // to the library
                               std::nextafter(twoPi, 7.0f), 7.0f, 1e30f, -0.0f, -1.0f, INFINITY, NAN};
    for (int32_t quarter = 1; quarter <= 4; ++quarter) {
        const float tie = static_cast<float>(quarter - 0.5) * 1.57079637f;
        for (float x = tie, step = 0; step < 8; ++step, x = std::nextafter(x, 0.0f)) args.push_back(x);
        for (float x = tie, step = 0; step < 8; ++step, x = std::nextafter(x, 7.0f)) args.push_back(x);
    }
    expectLfoSineBits(args);
}

// The LFOs' angles are 2 pi times a phase 0..1: every 257th bit pattern of
// 0..2 pi and every 31st from 0.75 on, where the reduction starts.
TEST(ControlLfoSine, SweepMatchesTheLibrary) {
    std::vector<float> args;
    const uint32_t last = floatBits(6.28318548f);
    for (uint32_t bits = 0; bits <= last; bits += 257) args.push_back(fromBits(bits));
    for (uint32_t bits = floatBits(0.75f); bits <= last; bits += 31) args.push_back(fromBits(bits));
    expectLfoSineBits(args);
}

}  // namespace
