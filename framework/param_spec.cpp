// Parameter mapping and text conversion. All arithmetic is single precision,
// in the order written, so that every build maps values identically.
#include "framework/param_spec.h"

#include <climits>
#include <cmath>
#include <cstdio>

namespace zel {

namespace {

// Builds parameter descriptions and converts values by them, keeping no state of its own. The make
// functions all start from namedSpec and then fill in range, default and kind-specific fields.
// normalizedToPlain and plainToNormalized branch on the kind and share the same log test and
// choice count, so that one undoes the other; a change to one mapping needs its inverse changed
// too. Int and Choice snap to whole steps only on the way to plain.
ParamSpec namedSpec(ParamKind kind, std::string id, std::string name) {
    ParamSpec spec;
    spec.kind = kind;
    spec.id = std::move(id);
    spec.name = std::move(name);
    return spec;
}

}  // namespace

ParamSpec makeFloat(std::string id, std::string name, float min, float max, float defaultValue, std::string unit,
                    int32_t decimals, bool log) {
    ParamSpec spec = namedSpec(ParamKind::Float, std::move(id), std::move(name));
    spec.unit = std::move(unit);
    spec.min = min;
    spec.max = max;
    spec.defaultValue = defaultValue;
    spec.decimals = decimals;
    spec.log = log;
    return spec;
}

// The bounds are stored as floats, which hold every integer exactly only up to 16777216.
ParamSpec makeInt(std::string id, std::string name, int32_t min, int32_t max, int32_t defaultValue, std::string unit) {
    ParamSpec spec = namedSpec(ParamKind::Int, std::move(id), std::move(name));
    spec.unit = std::move(unit);
    spec.min = static_cast<float>(min);
    spec.max = static_cast<float>(max);
    spec.defaultValue = static_cast<float>(defaultValue);
    spec.decimals = 0;
    return spec;
}

ParamSpec makeBool(std::string id, std::string name, bool defaultOn) {
    ParamSpec spec = namedSpec(ParamKind::Bool, std::move(id), std::move(name));
    spec.min = 0.0f;
    spec.max = 1.0f;
    spec.defaultValue = defaultOn ? 1.0f : 0.0f;
    return spec;
}

ParamSpec makeChoice(std::string id, std::string name, std::vector<std::string> choices, int32_t defaultIndex) {
    ParamSpec spec = namedSpec(ParamKind::Choice, std::move(id), std::move(name));
    spec.choices = std::move(choices);
    spec.min = 0.0f;
    // The plain value is an index, so three choices give 0..2. The empty case is split off because
    // size() - 1 would wrap to a huge unsigned number.
    spec.max = spec.choices.empty() ? 0.0f : static_cast<float>(spec.choices.size() - 1);
    spec.defaultValue = static_cast<float>(defaultIndex);
    return spec;
}

int32_t roundHalfAway(float x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483520.0f) return INT32_MAX;  // largest float below 2^31
    if (x <= -2147483648.0f) return INT32_MIN;
    // Halves go outward: 2.5 gives 3 and -2.5 gives -3, whatever the processor's rounding mode.
    return static_cast<int32_t>(std::round(x));
}

namespace {

// Orders the bounds first, so a range with min above max clamps correctly too.
float clampToRange(float x, float a, float b) {
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    return x < lo ? lo : (x > hi ? hi : x);
}

// The log mapping divides by min and takes a logarithm of the ratio; with a bound at or below zero
// both directions fall back to the linear or skewed mapping.
bool usesLogMapping(const ParamSpec& spec) {
    return spec.log && spec.min > 0.0f && spec.max > 0.0f;
}

int32_t choiceCount(const ParamSpec& spec) {
    return static_cast<int32_t>(spec.choices.size());
}

}  // namespace

float normalizedToPlain(const ParamSpec& spec, float normalized) {
    const float n = clampNormalized(normalized);
    switch (spec.kind) {
        case ParamKind::Int:
            // For 1..16, a normalized 0.5 gives 8.5, which rounds to 9.
            return static_cast<float>(roundHalfAway(spec.min + n * (spec.max - spec.min)));
        case ParamKind::Choice: {
            const int32_t count = choiceCount(spec);
            if (count < 2) return 0.0f;
            // With three choices, index 0 lies below 0.25, index 2 starts at 0.75 and index 1
            // fills the middle.
            int32_t r = roundHalfAway(n * static_cast<float>(count - 1));
            r = r < 0 ? 0 : (r > count - 1 ? count - 1 : r);
            return static_cast<float>(r);
        }
        case ParamKind::Bool:
            return n >= 0.5f ? 1.0f : 0.0f;
        case ParamKind::Float:
        default:
            // Log takes precedence over skew. For 20..20000 the middle of the travel is 20 *
            // sqrt(1000), about 632.
            if (usesLogMapping(spec)) return spec.min * std::pow(spec.max / spec.min, n);
            if (spec.skew == 1.0f) return spec.min + n * (spec.max - spec.min);
            // For 0..100 with skew 0.5, a normalized 0.5 is squared to 0.25 and gives 25.
            return spec.min + (spec.max - spec.min) * std::pow(n, 1.0f / spec.skew);
    }
}

float plainToNormalized(const ParamSpec& spec, float plain) {
    if (spec.kind == ParamKind::Choice) {
        const int32_t count = choiceCount(spec);
        // A single choice would make the divisor below zero.
        if (count < 2) return 0.0f;
        return clampNormalized(plain / static_cast<float>(count - 1));
    }
    if (spec.kind == ParamKind::Bool) return plain >= 0.5f ? 1.0f : 0.0f;
    // Equal bounds would lead to 0/0 in either mapping below.
    if (spec.max == spec.min) return 0.0f;
    // Clamping first keeps the logarithm's argument positive and the base of pow within 0..1.
    const float x = clampToRange(plain, spec.min, spec.max);
    if (spec.kind == ParamKind::Float && usesLogMapping(spec))
        return clampNormalized(std::log(x / spec.min) / std::log(spec.max / spec.min));
    const float lin = (x - spec.min) / (spec.max - spec.min);
    if (spec.kind == ParamKind::Int || spec.skew == 1.0f) return clampNormalized(lin);
    return clampNormalized(std::pow(lin, spec.skew));
}

std::string valueToText(const ParamSpec& spec, float plain) {
    char buffer[64];
    switch (spec.kind) {
        case ParamKind::Int:
            std::snprintf(buffer, sizeof buffer, "%d", roundHalfAway(plain));
            return buffer;
        case ParamKind::Choice: {
            const int32_t count = choiceCount(spec);
            // Must precede the clamp, which would turn a count of 0 into index -1.
            if (count == 0) return std::string();
            int32_t r = roundHalfAway(plain);
            r = r < 0 ? 0 : (r > count - 1 ? count - 1 : r);
            return spec.choices[static_cast<size_t>(r)];
        }
        case ParamKind::Bool:
            return plain >= 0.5f ? "On" : "Off";
        case ParamKind::Float:
        default: {
            std::snprintf(buffer, sizeof buffer, "%.*f", spec.decimals, static_cast<double>(plain));
            // Small negatives can round to "-0.00"; the sign is dropped when only zeros and the
            // point follow. "-0.01" keeps it.
            if (buffer[0] == '-') {
                bool zero = true;
                for (const char* c = buffer + 1; *c != '\0'; ++c)
                    if (*c != '0' && *c != '.') zero = false;
                if (zero) return std::string(buffer + 1);
            }
            return buffer;
        }
    }
}

}  // namespace zel
