// Plugin operations that add parameters and store their values. Every write
// follows the same steps: normalized value, clamp, store, count, parameterChanged.
#include <cmath>
#include <cstdlib>

#include "framework/plugin.h"

namespace zel {

// Keeps the parameter list and its stored values in step: params[i] describes the cell
// paramValues[i], and the index returned here addresses both. Cells hold normalized values; text
// and plain values are converted on the way to setNormalized, which stores and announces them. The
// default set here is stored without being counted or announced.
int32_t Plugin::addParameter(const ParamSpec& spec) {
    params.push_back(spec);
    auto cell = std::make_unique<ParamCell>();
    cell->store(clampNormalized(plainToNormalized(spec, spec.defaultValue)));
    paramValues.push_back(std::move(cell));
    return numParams() - 1;
}

bool Plugin::setNormalized(int32_t index, float normalized) {
    // NaN is refused here because clampNormalized lets it through.
    if (index < 0 || index >= numParams() || std::isnan(normalized)) return false;
    const float n = clampNormalized(normalized);
    paramValues[static_cast<size_t>(index)]->store(n);
    // Counted after the store with release order, so a thread that acquires the new count also
    // sees the new value.
    paramWrites.fetch_add(1, std::memory_order_release);
    parameterChanged(index, normalizedToPlain(params[static_cast<size_t>(index)], n));
    return true;
}

bool Plugin::setParameterPlain(int32_t index, float plainValue) {
    // Tested before converting, since a Bool would turn NaN into a valid 0.
    if (index < 0 || index >= numParams() || std::isnan(plainValue)) return false;
    return setNormalized(index, plainToNormalized(params[static_cast<size_t>(index)], plainValue));
}

bool Plugin::textToValue(int32_t index, const char* text) {
    if (index < 0 || text == nullptr || index >= numParams()) return false;
    const ParamSpec& spec = params[static_cast<size_t>(index)];
    float plain = 0.0f;
    bool parsed = false;
    if (spec.kind == ParamKind::Bool) {
        const std::string t(text);
        if (t == "on" || t == "On") {
            plain = 1.0f;
            parsed = true;
        } else if (t == "off" || t == "Off") {
            plain = 0.0f;
            parsed = true;
        }
    }
    if (spec.kind == ParamKind::Choice) {
        if (spec.choices.empty()) return false;
        for (size_t i = 0; i < spec.choices.size(); ++i) {
            // The match is exact, including case, and the first of two equal names wins.
            if (spec.choices[i] == text) {
                setParameterPlain(index, static_cast<float>(i));
                return true;
            }
        }
        return false;
    }
    // A Bool also takes numbers, so "0.7" means on. strtod stops at the first character it cannot
    // use: "12.5 dB" reads as 12.5.
    if (!parsed) {
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        if (end == text) return false;
        plain = static_cast<float>(value);  // "nan" is refused by the store
    }
    return setParameterPlain(index, plain);
}

std::string Plugin::getParameterDisplay(int32_t index) {
    const ParamSpec& spec = params[static_cast<size_t>(index)];
    const float plain = normalizedToPlain(spec, paramValue(index));
    std::string text;
    if (displayOverride(index, text, plain)) return text;
    return valueToText(spec, plain);
}

}  // namespace zel
