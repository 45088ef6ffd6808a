// A small JSON reader for the plug-in's descriptor: objects, arrays,
// strings, numbers, true, false and null, with a nesting limit. Enough for
// trusted, machine-written text; not a general-purpose library.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace render {

struct JsonValue {
    enum class Type { Null, Bool, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text;
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // Member access that answers a shared null value when absent.
    const JsonValue& operator[](const std::string& key) const;
    std::string stringOr(const std::string& fallback) const { return type == Type::String ? text : fallback; }
    double numberOr(double fallback) const { return type == Type::Number ? number : fallback; }
};

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

JsonValue parseJson(const std::string& text);  // throws JsonError

}  // namespace render
