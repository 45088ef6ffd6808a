// The instrument's descriptor as committed in tests/data: a line for the
// header, one per parameter and one for the end. Saved states key on the ids
// and host automation on the indices it lists, so it changes only on
// purpose: a changed parameter updates the file in the same commit.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace testdesc {

// A descriptor text cut where the committed file breaks its lines.
inline std::vector<std::string> descriptorLines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 9, "{\"index\":") == 0 || text.compare(i, 12, "],\"programs\"") == 0) lines.emplace_back();
        lines.back() += text[i];
    }
    return lines;
}

inline std::vector<std::string> committedDescriptorLines() {
    std::ifstream file(BRISVANE_TEST_DATA_DIR "/instrument_descriptor.json");
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// The text of the string member `key` in one line (no escapes in our ids).
inline std::string stringMember(const std::string& line, const std::string& key) {
    const std::string open = "\"" + key + "\":\"";
    const size_t start = line.find(open);
    if (start == std::string::npos) return std::string();
    const size_t from = start + open.size();
    return line.substr(from, line.find('"', from) - from);
}

}  // namespace testdesc
