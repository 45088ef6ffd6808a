// Parameter discovery: the vendor descriptor first, the chunk's ids second.
#include "param_catalog.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "json_value.h"
#include "plugin_host.h"

namespace render {

namespace {

// Collects a plug-in's parameters into a catalog that can be searched by id, and words their
// ranges and defaults for the user. ParamCatalog::read tries the JSON descriptor first; if that
// yields no parameters, it asks the plug-in for names and units and pairs them by position with
// the ids found in its state chunk. Entries from that second route keep `described` false, which
// makes rangeText and defaultText answer empty text instead of presenting placeholder limits as
// real.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

uint32_t littleEndian(const uint8_t* p) {
    // Each byte is widened before its shift; shifting a promoted int by 24 could run into the sign
    // bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Answers false for text that does not parse, for a "params" that is not an array and for an empty
// array, and read() then turns to the chunk.
bool fromDescriptor(const std::string& json, std::vector<ParamInfo>& out) {
    JsonValue root;
    try {
        root = parseJson(json);
    } catch (const JsonError&) {
        return false;
    }
    const JsonValue& params = root["params"];
    if (params.type != JsonValue::Type::Array) return false;
    for (size_t i = 0; i < params.items.size(); ++i) {
        const JsonValue& p = params.items[i];
        ParamInfo info;
        info.index = static_cast<int32_t>(p["index"].numberOr(static_cast<double>(i)));
        info.id = p["id"].stringOr("");
        info.name = p["name"].stringOr("");
        info.unit = p["unit"].stringOr("");
        info.kind = p["kind"].stringOr("float");
        info.min = p["min"].numberOr(0.0);
        info.max = p["max"].numberOr(1.0);
        // Uses the minimum as the fallback, so `min` has to be read first.
        info.defaultValue = p["default"].numberOr(info.min);
        for (const JsonValue& choice : p["choices"].items) info.choices.push_back(choice.stringOr(""));
        info.described = true;
        out.push_back(info);
    }
    return !out.empty();
}

}  // namespace

// After the 12-byte head, each record is a length byte, the id and a value of 4 bytes, or 8 from
// version 2 on. In version 2 the id "volume" takes 1 + 6 + 8 = 15 bytes, so the next record starts
// at 27.
std::vector<std::string> chunkIds(const std::vector<uint8_t>& chunk) {
    std::vector<std::string> ids;
    if (chunk.size() < 12 || std::memcmp(chunk.data(), "ZELP", 4) != 0) return ids;
    const uint32_t version = littleEndian(&chunk[4]);
    const uint32_t count = littleEndian(&chunk[8]);
    const size_t valueBytes = version >= 2 ? 8 : 4;
    size_t p = 12;
    for (uint32_t i = 0; i < count && p < chunk.size(); ++i) {
        const size_t length = chunk[p];
        // `count` comes from the chunk itself and may promise more than is there. A record that
        // would run past the end stops the walk, and the ids read so far are kept.
        if (p + 1 + length + valueBytes > chunk.size()) break;
        ids.emplace_back(reinterpret_cast<const char*>(&chunk[p + 1]), length);
        p += 1 + length + valueBytes;
    }
    return ids;
}

ParamCatalog ParamCatalog::read(PluginHost& plugin) {
    ParamCatalog catalog;
    if (fromDescriptor(plugin.descriptor(), catalog.params_)) return catalog;
    catalog.params_.clear();
    const std::vector<std::string> ids = chunkIds(plugin.getChunk());
    for (int32_t i = 0; i < plugin.numParams(); ++i) {
        ParamInfo info;
        info.index = i;
        // Assumes the chunk lists its ids in index order. Parameters beyond the end of that list
        // get an empty id.
        info.id = static_cast<size_t>(i) < ids.size() ? ids[static_cast<size_t>(i)] : "";
        info.name = plugin.paramName(i);
        info.unit = plugin.paramUnit(i);
        catalog.params_.push_back(info);
    }
    return catalog;
}

// Skips parameters without an id, so searching for empty text finds nothing. The pointer refers
// into this catalog and must not outlive it.
const ParamInfo* ParamCatalog::find(const std::string& id) const {
    for (const ParamInfo& param : params_) {
        if (!param.id.empty() && param.id == id) return &param;
    }
    return nullptr;
}

std::string ParamCatalog::idList() const {
    std::string list;
    for (const ParamInfo& param : params_) {
        if (param.id.empty()) continue;
        if (!list.empty()) list += ", ";
        list += param.id;
    }
    return list;
}

std::string rangeText(const ParamInfo& param) {
    if (!param.described) return "";
    // Choices are tested before the kind, so a parameter that lists them shows their names
    // whatever its kind says.
    if (!param.choices.empty()) {
        std::string list;
        for (const std::string& choice : param.choices) list += (list.empty() ? "" : " | ") + choice;
        return list;
    }
    if (param.kind == "bool") return "off | on";
    std::string text = number(param.min) + ".." + number(param.max);
    return param.unit.empty() ? text : text + " " + param.unit;
}

std::string defaultText(const ParamInfo& param) {
    if (!param.described) return "";
    // For a parameter with choices the default is a position in that list, rounded to the nearest:
    // 1.0 picks the second. A position outside the list falls through to the forms below.
    const double index = std::round(param.defaultValue);
    if (!param.choices.empty() && index >= 0 && index < static_cast<double>(param.choices.size())) {
        return param.choices[static_cast<size_t>(index)];
    }
    if (param.kind == "bool") return param.defaultValue >= 0.5 ? "on" : "off";
    return number(param.defaultValue);
}

}  // namespace render
