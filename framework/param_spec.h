// A parameter's description and the four conversions that interpret it:
// normalized <-> plain and plain <-> text. This is the only place where kinds,
// ranges, skew and the logarithmic mapping are understood.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel {

enum class ParamKind : int32_t { Float = 0, Int = 1, Bool = 2, Choice = 3 };

struct ParamSpec {
    ParamKind kind = ParamKind::Float;
    std::string id;    // stable key in state chunks
    std::string name;  // shown to the user
    std::string unit;  // shown beside the value, never part of it
    float min = 0.0f;  // plain value at normalized 0
    float max = 1.0f;  // plain value at normalized 1
    float defaultValue = 0.0f;
    float skew = 1.0f;  // Float mapping exponent, 1 = linear
    bool log = false;   // Float log mapping, used only while min > 0 and max > 0
    int32_t decimals = 2;
    bool automatable = true;
    std::vector<std::string> choices;
};

// Builders for each kind; every field they do not take keeps its default
// (automatable, skew 1). An Int shows no decimals.
ParamSpec makeFloat(std::string id, std::string name, float min, float max, float defaultValue, std::string unit,
                    int32_t decimals, bool log = false);
ParamSpec makeInt(std::string id, std::string name, int32_t min, int32_t max, int32_t defaultValue,
                  std::string unit = "");
ParamSpec makeBool(std::string id, std::string name, bool defaultOn);
ParamSpec makeChoice(std::string id, std::string name, std::vector<std::string> choices, int32_t defaultIndex);

// Rounds to the nearest integer with halves away from zero (what every
// stepped parameter uses). Safe for any float: NaN and out-of-range values
// saturate instead of invoking undefined conversions.
int32_t roundHalfAway(float x);

// Audio-thread safe: no allocation.
float normalizedToPlain(const ParamSpec& spec, float normalized);
float plainToNormalized(const ParamSpec& spec, float plain);

// Host threads only (allocates).
std::string valueToText(const ParamSpec& spec, float plain);

// Clamps to 0..1; NaN is reported to the caller as "not a value" so that it
// never reaches a cell.
inline float clampNormalized(float n) {
    return n < 0.0f ? 0.0f : (n > 1.0f ? 1.0f : n);
}

}  // namespace zel
