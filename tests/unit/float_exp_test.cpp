// The inline exp and exp2 against the C library's, bit for bit: the limits
// where the library takes over, and a sweep over every float range, both
// one at a time and four lanes at a time.
#include "engine/float_exp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

uint32_t bitsOf(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

float fromBits(uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

struct Function {
    const char* name;
    float (*library)(float);
    float (*inlined)(float);
#if defined(__aarch64__) || defined(__SSE2__)
    brisvane::Float4 (*lanes)(brisvane::Float4);
#endif
};

const Function kFunctions[] = {
#if defined(__aarch64__) || defined(__SSE2__)
    {"exp", [](float x) { return std::exp(x); }, brisvane::expFloat, brisvane::expFloat4},
    {"exp2", [](float x) { return std::exp2(x); }, brisvane::exp2Float, brisvane::exp2Float4},
#else
    {"exp", [](float x) { return std::exp(x); }, brisvane::expFloat},
    {"exp2", [](float x) { return std::exp2(x); }, brisvane::exp2Float},
#endif
};

bool sameResult(float a, float b) {
    return std::isnan(a) ? std::isnan(b) : bitsOf(a) == bitsOf(b);
}

// Every argument in groups of four: each one alone and the group as lanes.
void expectLibraryBits(const Function& f, const std::vector<float>& args) {
    int mismatches = 0;
    const auto check = [&](float x, float got, const char* form) {
        const float want = f.library(x);
        if (sameResult(want, got) || ++mismatches > 8) return;
        ADD_FAILURE() << f.name << "(" << std::hexfloat << x << ") " << form << ": " << got << ", the library " << want;
    };
    for (size_t i = 0; i < args.size(); i += 4) {
        float lanes[4];
        for (size_t j = 0; j < 4; ++j) lanes[j] = args[std::min(i + j, args.size() - 1)];
#if defined(__aarch64__) || defined(__SSE2__)
        brisvane::Float4 x;
        std::memcpy(&x, lanes, sizeof x);
        const brisvane::Float4 y = f.lanes(x);
        for (int j = 0; j < 4; ++j) check(lanes[j], y[j], "in four lanes");
#endif
        for (const float x1 : lanes) check(x1, f.inlined(x1), "alone");
    }
    EXPECT_EQ(mismatches, 0) << f.name;
}

TEST(FloatExp, LimitsAndSpecialValuesMatchTheLibrary) {
    const std::vector<float> args = {
        0.0f, -0.0f, FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_MIN, -FLT_MIN, 1.0f, -1.0f, -9.0f, 0.5f / 32.0f,
        // exp: where the library takes over, overflow and the subnormal results
        std::nextafter(88.0f, 0.0f), 88.0f, 88.72283f, 88.72284f, 89.0f, -std::nextafter(88.0f, 0.0f), -88.0f,
        -103.27893f, -103.97208f, -103.97209f, -104.0f,
        // exp2: the same for 128 and the lowest subnormal result
        std::nextafter(128.0f, 0.0f), 128.0f, -std::nextafter(128.0f, 0.0f), -128.0f, -149.0f, -149.5f, -150.0f,
        -151.0f, FLT_MAX, -FLT_MAX, INFINITY, -INFINITY, NAN, -NAN};
    for (const Function& f : kFunctions) expectLibraryBits(f, args);
}

// Every 4099th bit pattern reaches every exponent of both signs (about a
// million arguments); the envelope curves, pitch and unison ratios pass
// -9..0 and about -20..20, swept more densely.
TEST(FloatExp, SweepMatchesTheLibrary) {
    std::vector<float> all;
    for (uint64_t bits = 0; bits <= 0xffffffffu; bits += 4099) all.push_back(fromBits(static_cast<uint32_t>(bits)));
    std::vector<float> used;
    for (float x = -20.0f; x <= 20.0f; x += 1.0f / 4096.0f) used.push_back(x);
    for (uint32_t bits = bitsOf(-9.0f); bits >= 0x80000000u && bits <= bitsOf(-9.0f); bits -= 1021)
        used.push_back(fromBits(bits));
    for (const Function& f : kFunctions) {
        expectLibraryBits(f, all);
        expectLibraryBits(f, used);
    }
}

}  // namespace
