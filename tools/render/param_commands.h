// What the tool does with parameters: sets one by id through the plug-in's
// own text entry (--set ID=TEXT), and lists them all (--list-params).
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

#include "param_catalog.h"

namespace render {

class PluginHost;

struct Setting {
    std::string id;
    std::string text;
};

class SettingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws SettingError naming the id and what it accepts when the id is
// unknown or the plug-in refuses the text. Answers a warning when a word
// the plug-in accepted is not what it shows afterwards (a text read as a
// number it only begins with, such as "1/8" taken as 1 Hz); else empty.
std::string applySetting(PluginHost& plugin, const ParamCatalog& catalog, const Setting& setting);

// One line per parameter: index, id, name, range and unit, default, and the
// plug-in's current display text.
void printParams(PluginHost& plugin, const ParamCatalog& catalog, std::FILE* out);

}  // namespace render
