// --set and --list-params.
#include "param_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "plugin_host.h"

namespace render {

namespace {

// The wording finishes a sentence begun in applySetting, after the refused text. The order of
// tests matters: a parameter with a choice list is described by that list even when its kind is
// bool. The number range is quoted only when the parameter is marked as described, and the last
// line covers the rest.
std::string accepted(const ParamInfo& param) {
    if (!param.choices.empty()) return "its choices are " + rangeText(param);
    if (param.kind == "bool") return "it takes on or off";
    if (param.described) return "it takes a number in " + rangeText(param);
    return "see --list-params";
}

// strtod must consume the whole text, so "20" and "1e3" pass, while "1/8" stops at the slash and
// "5 ms" at the space. Empty text needs its own test, because there the end pointer equals both
// the start and the end of the string.
bool isNumber(const std::string& text) {
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size();
}

// The unit follows numbers only: a label such as "Saw" or "1/4" stands alone.
std::string withUnit(const std::string& text, const std::string& unit) {
    // A display that already carries a unit, such as "5 ms", is not a number here and so does not
    // get a second one.
    return unit.empty() || !isNumber(text) ? text : text + " " + unit;
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has. The casts are needed because tolower is undefined for negative char values.
bool sameWord(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::string applySetting(PluginHost& plugin, const ParamCatalog& catalog, const Setting& setting) {
    const std::string what = "--set " + setting.id + "=" + setting.text;
    const ParamInfo* param = catalog.find(setting.id);
    if (param == nullptr) {
        const std::string ids = catalog.idList();
        if (ids.empty()) {
            throw SettingError(what +
                               ": the plug-in names no parameter ids (it answers neither the "
                               "descriptor nor the chunk request)");
        }
        throw SettingError(what + ": no parameter has the id '" + setting.id + "'; valid ids: " + ids);
    }
    if (!plugin.setParamText(param->index, setting.text)) {
        throw SettingError(what + ": " + param->name + " (" + param->id + ") refused '" + setting.text + "'; " +
                           accepted(*param));
    }
    // Read back only after the text is set, since the check compares what the plug-in shows now
    // with what was asked.
    const std::string shown = plugin.paramDisplay(param->index);
    // Numbers are exempt because the display may format them differently, for example "20" as
    // "20.00". Words must match apart from case: "fifths" shown as "Fifths" gives no warning.
    if (isNumber(setting.text) || sameWord(shown, setting.text)) return "";
    return what + ": " + param->id + " now shows '" + shown + "'";
}

void printParams(PluginHost& plugin, const ParamCatalog& catalog, std::FILE* out) {
    struct Row {
        std::string cells[6];
    };
    std::vector<Row> rows;
    // The range goes last: a choice list can be long.
    rows.push_back({{"index", "id", "name", "default", "value", "range"}});
    for (const ParamInfo& param : catalog.params()) {
        // The catalog's unit wins; the plug-in is asked only when the catalog has none.
        const std::string unit = param.unit.empty() ? plugin.paramUnit(param.index) : param.unit;
        rows.push_back({{std::to_string(param.index), param.id, param.name, withUnit(defaultText(param), unit),
                         withUnit(plugin.paramDisplay(param.index), unit), rangeText(param)}});
    }
    size_t widths[6] = {};
    // The heading is an ordinary row, so it counts towards the widths too. Widths are in bytes, as
    // fprintf pads.
    for (const Row& row : rows) {
        for (int c = 0; c < 6; ++c) widths[c] = std::max(widths[c], row.cells[c].size());
    }
    for (const Row& row : rows) {
        std::fprintf(out, "%*s", static_cast<int>(widths[0]), row.cells[0].c_str());
        for (int c = 1; c < 6; ++c) {
            // Width 0 leaves the last column unpadded, so lines do not end in a run of spaces.
            std::fprintf(out, "  %-*s", c == 5 ? 0 : static_cast<int>(widths[c]), row.cells[c].c_str());
        }
        std::fputc('\n', out);
    }
}

}  // namespace render
