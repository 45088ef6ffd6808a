// Small plug-ins for framework tests. The instrument defines no programs and
// binds no MPE roles, so these subclasses supply what it leaves out, and they
// record what the framework calls on them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/plugin.h"

namespace testplug {

class RecordingPlugin : public zel::Plugin {
public:
    RecordingPlugin() {
        name = "Test";
        vendor = "Tests";
    }
    void process(zel::ProcessContext&) override {}
    void reset() override { ++resets; }
    void parameterChanged(int32_t index, float plain) override { changes.emplace_back(index, plain); }

    std::vector<std::pair<int32_t, float>> changes;  // (index, plain) in call order
    int32_t resets = 0;
};

inline zel::ParamSpec floatSpec(const char* id, float min, float max, float defaultValue) {
    return zel::makeFloat(id, id, min, max, defaultValue, "", 2);
}

inline zel::ParamSpec intSpec(const char* id, float min, float max, float defaultValue) {
    zel::ParamSpec spec = floatSpec(id, min, max, defaultValue);
    spec.kind = zel::ParamKind::Int;
    return spec;
}

// Three parameters and two programs; "Half" sets only the first value.
class ProgramPlugin : public RecordingPlugin {
public:
    ProgramPlugin() {
        addParameter(floatSpec("gain", -40.0f, 6.0f, 0.0f));
        addParameter(intSpec("steps", 1.0f, 16.0f, 8.0f));
        addParameter(zel::makeChoice("shape", "Shape", {"Sine", "Saw", "Pulse"}, 0));
        programs.push_back({"Bright", {-6.0f, 12.0f, 2.0f}});
        programs.push_back({"Half", {3.0f}});
        programs.push_back({"Extra values", {1.0f, 2.0f, 1.0f, 99.0f, 98.0f}});
    }
};

// The five MPE roles bound to parameters 1..5; parameter 0 has no role.
class MpePlugin : public RecordingPlugin {
public:
    static constexpr int32_t kFollower = 1, kEnabled = 2, kZone = 3, kMembers = 4, kBend = 5;
    MpePlugin() {
        addParameter(floatSpec("level", 0.0f, 1.0f, 0.5f));
        addParameter(zel::makeBool("follow", "follow", false));
        addParameter(zel::makeBool("mpeon", "mpeon", false));
        addParameter(intSpec("zone", 0.0f, 1.0f, 0.0f));
        addParameter(intSpec("members", 1.0f, 15.0f, 15.0f));
        addParameter(intSpec("bendrange", 0.0f, 96.0f, 48.0f));
        paramRoles[zel::kRoleMpeFollower] = kFollower;
        paramRoles[zel::kRoleMpeEnabled] = kEnabled;
        paramRoles[zel::kRoleMpeZone] = kZone;
        paramRoles[zel::kRoleMpeMemberCount] = kMembers;
        paramRoles[zel::kRoleMpeBendRange] = kBend;
    }
};

// Snapshot of every value cell, to show that a call changed nothing.
inline std::vector<float> cellValues(const zel::Plugin& plugin) {
    std::vector<float> values;
    for (int32_t i = 0; i < plugin.numParams(); ++i) values.push_back(plugin.paramValue(i));
    return values;
}

}  // namespace testplug
