// The vendor request the host's tooling uses: a one-line JSON description of
// the plug-in (identity, parameters, programs), and reading or writing every
// parameter at once as plain values.
#include <cstdio>
#include <cstring>

#include "framework/plugin.h"

namespace zel {

namespace {

// Answers numbered requests that pass everything through one raw pointer. For a description,
// describe() grows a single string front to back with the append and member helpers, which place
// commas by looking at the last character written, so members have to be appended in output order.
// The finished text stays in the plug-in's descriptorText and the host receives a pointer into it.
// The two value requests go through setParameterPlain and paramPlain, so numbers cross in plain
// units, not normalized ones. A refused request answers 0.
enum DescriptorCommand : intptr_t { kDescribe = 1, kSetAllValues = 2, kGetAllValues = 3 };

// Numbers as "%.9g" of the value widened to double: integers print without a
// decimal point, floats with enough digits to read back exactly.
void appendNumber(std::string& out, double value) {
    char buffer[32];
    // 0.1f prints as 0.100000001, which reads back as the same float. Integers of more than nine
    // digits would lose their last digits here.
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    out += buffer;
}

void appendString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(byte));
            out += buffer;
        } else {
            out += c;  // UTF-8 and 0x7F pass through
        }
    }
    out += '"';
}

// Opens an object member, with the separator unless it is the first one.
void appendKey(std::string& out, const char* key) {
    // Values end in a quote, digit, letter or closing bracket, so a trailing '{' means an object
    // just opened. The string must not be empty, and the key is written unescaped, so it has to be
    // a plain literal.
    if (out.back() != '{') out += ',';
    out += '"';
    out += key;
    out += "\":";
}

void appendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void member(std::string& out, const char* key, double value) {
    appendKey(out, key);
    appendNumber(out, value);
}

void member(std::string& out, const char* key, const std::string& text) {
    appendKey(out, key);
    appendString(out, text);
}

// Has its own name because a bool given to member() would convert to double and print as 1 or 0.
void memberBool(std::string& out, const char* key, bool value) {
    appendKey(out, key);
    appendBool(out, value);
}

// Calls appendItem(out, item) for each element; an empty vector still gives the member, as [].
template <typename T, typename AppendItem>
void memberArray(std::string& out, const char* key, const std::vector<T>& items, AppendItem appendItem) {
    appendKey(out, key);
    out += '[';
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        appendItem(out, items[i]);
    }
    out += ']';
}

const char* kindText(ParamKind kind) {
    switch (kind) {
        case ParamKind::Int:
            return "int";
        case ParamKind::Bool:
            return "bool";
        case ParamKind::Choice:
            return "choice";
        case ParamKind::Float:
        default:
            return "float";
    }
}

void appendParameter(std::string& out, int32_t index, const ParamSpec& spec) {
    out += '{';
    member(out, "index", index);
    member(out, "id", spec.id);
    member(out, "name", spec.name);
    member(out, "unit", spec.unit);
    member(out, "kind", kindText(spec.kind));
    member(out, "min", spec.min);
    member(out, "max", spec.max);
    member(out, "default", spec.defaultValue);
    member(out, "skew", spec.skew);
    memberBool(out, "log", spec.log);
    member(out, "decimals", spec.decimals);
    memberArray(out, "choices", spec.choices, appendString);
    out += '}';
}

void appendProgram(std::string& out, const Program& program) {
    out += '{';
    member(out, "name", program.name);
    memberArray(out, "values", program.values, [](std::string& o, float v) { appendNumber(o, v); });
    out += '}';
}

std::string describe(const Plugin& plugin) {
    std::string out = "{";
    member(out, "sdkTools", 1);
    member(out, "name", plugin.name != nullptr ? plugin.name : "");
    member(out, "vendor", plugin.vendor != nullptr ? plugin.vendor : "");
    appendKey(out, "uniqueId");
    char id[16];
    // Printed as an unsigned integer because appendNumber keeps nine digits: 1234567891 would come
    // out as 1.23456789e+09.
    std::snprintf(id, sizeof id, "%u", static_cast<unsigned>(static_cast<uint32_t>(plugin.uniqueId)));
    out += id;
    member(out, "version", plugin.version);
    memberBool(out, "isInstrument", plugin.isInstrument);
    memberBool(out, "mpe", plugin.hasMpe());
    member(out, "numInputs", plugin.numInputs);
    member(out, "numOutputs", plugin.numOutputs);
    appendKey(out, "params");
    out += '[';
    for (int32_t i = 0; i < plugin.numParams(); ++i) {
        if (i > 0) out += ',';
        appendParameter(out, i, plugin.params[static_cast<size_t>(i)]);
    }
    out += ']';
    memberArray(out, "programs", plugin.programs, appendProgram);
    out += '}';
    return out;
}

}  // namespace

// Any thread (host's dispatcher thread). `data` is untrusted host memory:
// read and written with memcpy, never through a cast float pointer.
int32_t Plugin::descriptorRequest(intptr_t subCommand, void* data) {
    if (data == nullptr) return 0;
    switch (subCommand) {
        case kDescribe: {
            // The text is kept in a member because the host gets only its address, which must
            // outlive this call. The next describe request replaces the text and ends the old
            // pointer's use.
            descriptorText = describe(*this);
            const char* text = descriptorText.c_str();
            std::memcpy(data, &text, sizeof text);
            return static_cast<int32_t>(descriptorText.size());
        }
        case kSetAllValues: {
            int32_t count;
            std::memcpy(&count, data, sizeof count);
            // The record is an int32 count followed by that many floats, 16 bytes for three
            // parameters. A differing count is refused before anything is written.
            if (count != numParams()) return 0;
            const auto* values = static_cast<const uint8_t*>(data) + sizeof count;
            for (int32_t i = 0; i < count; ++i) {
                float plain;
                std::memcpy(&plain, values + sizeof(float) * static_cast<size_t>(i), sizeof plain);
                setParameterPlain(i, plain);  // a NaN leaves that parameter as it is
            }
            // Requested after the last store, so the reset cannot run ahead of part of the new
            // set.
            requestReset();
            return count;
        }
        // Unlike the set request there is no leading count: the floats start at byte 0, and the
        // buffer needs room for numParams() of them.
        case kGetAllValues: {
            auto* values = static_cast<uint8_t*>(data);
            for (int32_t i = 0; i < numParams(); ++i) {
                const float plain = paramPlain(i);
                std::memcpy(values + sizeof(float) * static_cast<size_t>(i), &plain, sizeof plain);
            }
            return numParams();
        }
        default:
            return 0;
    }
}

}  // namespace zel
