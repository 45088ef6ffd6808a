// brisvane-lv2-bundle: writes the Turtle files of the LV2 bundle.
// Usage: brisvane-lv2-bundle OUTPUT_DIR [PRESET.state ...]
// The parameter table comes from the instrument itself and each preset is
// read through its own state-chunk reader, so the files cannot drift from
// the code.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/brisvane.h"
#include "lv2/generator/bundle_turtle.h"
#include "lv2/ports.h"

namespace {

// Only the part after the last slash is searched for a dot, so a dotted folder does no harm:
// "out/v1.2/fm-bell.state" gives "fm-bell". A name without a dot stays whole.
std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// "fm-bell" -> "FM Bell": words capitalised, two-letter words are initials.
std::string labelOf(const std::string& slug) {
    std::string label;
    size_t start = 0;
    // The last word ends at size(), which moves start to size() + 1 and stops the loop. For
    // "fm-bell" (7 characters) the words start at 0 and 3, then start is 8.
    while (start <= slug.size()) {
        size_t end = slug.find('-', start);
        if (end == std::string::npos) end = slug.size();
        std::string word = slug.substr(start, end - start);
        for (size_t i = 0; i < word.size(); ++i)
            if (i == 0 || word.size() <= 2)
                word[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[i])));
        if (!label.empty()) label += ' ';
        label += word;
        start = end + 1;
    }
    return label;
}

// The preset is filled only once the plug-in has accepted the chunk. Values are appended, so the
// caller has to pass an empty preset, as main does for each file.
bool readPreset(const std::string& path, lv2door::Preset& preset) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    // Stream buffer iterators take the raw bytes; formatted reading would skip those that look
    // like whitespace.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A new instance per file, so no values carry over from the preset read before.
    brisvane::Brisvane plugin;
    if (!plugin.setChunk(bytes.data(), static_cast<intptr_t>(bytes.size()))) return false;
    preset.slug = baseName(path);
    preset.label = labelOf(preset.slug);
    for (int32_t i = 0; i < plugin.numParams(); ++i) preset.plainValues.push_back(plugin.paramPlain(i));
    return true;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A failed open leaves the stream in its fail state, so it is reported here without a check of
    // its own.
    return static_cast<bool>(out);
}

}  // namespace

// Exit codes: 2 for missing arguments, 1 for a rejected preset or a failed write, 0 for success.
// All presets are read before the first file is written, so a rejected one leaves the output
// folder as it was.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR [PRESET.state ...]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<lv2door::Preset> presets;
    for (int i = 2; i < argc; ++i) {
        lv2door::Preset preset;
        if (!readPreset(argv[i], preset)) {
            std::fprintf(stderr, "brisvane-lv2-bundle: %s is not a state the plug-in accepts\n", argv[i]);
            return 1;
        }
        presets.push_back(preset);
    }
    const brisvane::Brisvane plugin;
    const std::string prefix = dir + "/";
    // Stops at the first write that fails; files written before it stay in the folder.
    if (!writeFile(prefix + "manifest.ttl", lv2door::manifestTurtle(presets)) ||
        !writeFile(prefix + lv2door::kDescriptionFile, lv2door::pluginTurtle(plugin)) ||
        !writeFile(prefix + lv2door::kPresetsFile, lv2door::presetsTurtle(plugin, presets))) {
        std::fprintf(stderr, "brisvane-lv2-bundle: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
