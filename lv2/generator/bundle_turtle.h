// The Turtle files of the LV2 bundle, written from a plug-in's parameter
// table and from presets given as state chunks.
#pragma once

#include <string>
#include <vector>

#include "framework/plugin.h"

namespace lv2door {

struct Preset {
    std::string slug;                // file name without extension: "fm-bell"
    std::string label;               // shown to the user: "FM Bell"
    std::vector<float> plainValues;  // in parameter index order
};

std::string presetUri(const Preset& preset);

// manifest.ttl: the plug-in with its binary and description, and every preset.
std::string manifestTurtle(const std::vector<Preset>& presets);
// The plug-in description: features, the atom input, the audio outputs and
// one control port per parameter.
std::string pluginTurtle(const zel::Plugin& plugin);
// presets.ttl: every preset as port values.
std::string presetsTurtle(const zel::Plugin& plugin, const std::vector<Preset>& presets);

}  // namespace lv2door
