// --set and --list-params.
#include "param_commands.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "plugin_host.h"

namespace render {

namespace {

std::string accepted(const ParamInfo& param) {
    if (!param.choices.empty()) return "its choices are " + rangeText(param);
    if (param.kind == "bool") return "it takes on or off";
    if (param.described) return "it takes a number in " + rangeText(param);
    return "see --list-params";
}

// The unit follows numbers only: a label such as "Saw" or "1/4" stands alone.
std::string withUnit(const std::string& text, const std::string& unit) {
    if (unit.empty() || text.empty()) return text;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() ? text + " " + unit : text;
}

}  // namespace

void applySetting(PluginHost& plugin, const ParamCatalog& catalog, const Setting& setting) {
    const std::string what = "--set " + setting.id + "=" + setting.text;
    const ParamInfo* param = catalog.find(setting.id);
    if (param == nullptr) {
        const std::string ids = catalog.idList();
        if (ids.empty()) {
            throw SettingError(what + ": the plug-in names no parameter ids (it answers neither the "
                                      "descriptor nor the chunk request)");
        }
        throw SettingError(what + ": no parameter has the id '" + setting.id + "'; valid ids: " + ids);
    }
    if (!plugin.setParamText(param->index, setting.text)) {
        throw SettingError(what + ": " + param->name + " (" + param->id + ") refused '" + setting.text + "'; " +
                           accepted(*param));
    }
}

void printParams(PluginHost& plugin, const ParamCatalog& catalog, std::FILE* out) {
    struct Row {
        std::string cells[6];
    };
    std::vector<Row> rows;
    // The range goes last: a choice list can be long.
    rows.push_back({{"index", "id", "name", "default", "value", "range"}});
    for (const ParamInfo& param : catalog.params()) {
        const std::string unit = param.unit.empty() ? plugin.paramUnit(param.index) : param.unit;
        rows.push_back({{std::to_string(param.index), param.id, param.name,
                         withUnit(defaultText(param), unit), withUnit(plugin.paramDisplay(param.index), unit),
                         rangeText(param)}});
    }
    size_t widths[6] = {};
    for (const Row& row : rows) {
        for (int c = 0; c < 6; ++c) widths[c] = std::max(widths[c], row.cells[c].size());
    }
    for (const Row& row : rows) {
        std::fprintf(out, "%*s", static_cast<int>(widths[0]), row.cells[0].c_str());
        for (int c = 1; c < 6; ++c) {
            std::fprintf(out, "  %-*s", c == 5 ? 0 : static_cast<int>(widths[c]), row.cells[c].c_str());
        }
        std::fputc('\n', out);
    }
}

}  // namespace render
