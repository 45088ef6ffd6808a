// A float's bit pattern, for comparisons that must see the exact value: NaN
// equals itself, +0 differs from -0.
#pragma once

#include <cstdint>
#include <cstring>

namespace brisvane {

inline uint32_t floatBits(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline bool sameFloatBits(float a, float b) {
    return floatBits(a) == floatBits(b);
}

}  // namespace brisvane
