// The pan law's inline sine and cosine against the library's sincosf, bit
// for bit: the edges of its range and of its ways, arguments that go to the
// library, and a sweep over 0..pi/2, one at a time and four lanes at a time.
#include "engine/pan_sin_cos.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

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

// Every argument in groups of four: each one alone and the group as lanes.
void expectLibraryBits(const std::vector<float>& args) {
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
        if (i % 4 != 3) continue;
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
    const std::vector<float> args = {0.0f, -0.0f, FLT_TRUE_MIN, FLT_MIN,
                                     // the tiny way's end, the swap at pi/4, and the inline way's end
                                     std::nextafter(0x1p-12f, 0.0f), 0x1p-12f, 0.75f, std::nextafter(quarterPi, 0.0f),
                                     quarterPi, std::nextafter(quarterPi, 2.0f), std::nextafter(halfPi, 0.0f), halfPi,
                                     // to the library: above pi/2, negative, huge, not finite
                                     std::nextafter(halfPi, 2.0f), 2.0f, 100.0f, 1e30f, -FLT_TRUE_MIN, -0.5f, -halfPi,
                                     FLT_MAX, INFINITY, -INFINITY, NAN};
    expectLibraryBits(args);
}

// The pan law's angles are 0..pi/2: every 257th bit pattern of the range
// (all binades) and every 31st from pi/4 on, where the roles swap.
TEST(UnisonPanSinCos, SweepMatchesTheLibrary) {
    std::vector<float> args;
    const uint32_t last = floatBits(1.57079637f);
    for (uint32_t bits = 0; bits <= last; bits += 257) args.push_back(fromBits(bits));
    for (uint32_t bits = floatBits(0.785398185f); bits <= last; bits += 31) args.push_back(fromBits(bits));
    expectLibraryBits(args);
}

}  // namespace
