// Program selection and program names. A plug-in without programs shows the
// host one program called "Default" whose selection changes nothing.
#include <algorithm>

#include "framework/plugin.h"

namespace zel {

namespace {
constexpr const char* kDefaultProgramName = "Default";
}

// Any thread.
void Plugin::setProgram(int32_t index) {
    if (index < 0 || programs.empty() || index >= static_cast<int32_t>(programs.size())) return;
    currentProgram = index;
    const Program& program = programs[static_cast<size_t>(index)];
    const size_t count = std::min(params.size(), program.values.size());
    for (size_t i = 0; i < count; ++i) setParameterPlain(static_cast<int32_t>(i), program.values[i]);
    requestReset();
}

// Any thread.
bool Plugin::programName(int32_t index, std::string& out) const {
    out.clear();
    if (index < 0) index = currentProgram;
    if (index < 0) return false;
    if (programs.empty()) {
        if (index != 0) return false;
        out = kDefaultProgramName;
        return true;
    }
    if (index >= static_cast<int32_t>(programs.size())) return false;
    out = programs[static_cast<size_t>(index)].name;
    return true;
}

// Any thread. Empty when currentProgram names no program.
std::string Plugin::currentProgramName() const {
    std::string text;
    programName(-1, text);
    return text;
}

}  // namespace zel
