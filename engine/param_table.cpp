// The 50 parameters. Rows 0..32 and 49 come from the table; the four LFO
// groups are generated, since they differ only in their number.
#include "engine/param_table.h"

#include <string>

#include "engine/param_index.h"

namespace brisvane {

using zel::ParamKind;
using zel::ParamSpec;

namespace {

struct Row {
    const char* id;
    const char* name;
    ParamKind kind;
    float min, max, defaultValue;
    bool log;
    const char* unit;
    int32_t decimals;
};

constexpr ParamKind F = ParamKind::Float;
constexpr ParamKind I = ParamKind::Int;
constexpr ParamKind C = ParamKind::Choice;  // min/max/decimals come from makeChoice

// Choice rows carry their default index in `defaultValue`.
constexpr Row kRows[] = {
    {"volume", "Volume", F, -40, 6, -3, false, "dB", 1},
    {"voices", "Voices", I, 1, 16, 8, false, "", 0},
    {"layout", "Layout", C, 0, 0, 0, false, "", 2},
    {"octaves", "Octaves", I, 1, 6, 3, false, "", 0},
    {"notes", "Notes", I, 1, 8, 4, false, "", 0},
    {"coarse", "Coarse", I, -36, 36, 0, false, "st", 0},
    {"fine", "Fine", F, -100, 100, 0, false, "ct", 0},
    {"wave", "Wave", F, 0, 100, 66.667f, false, "%", 1},
    {"pwm", "PWM", F, 5, 95, 50, false, "%", 0},
    {"spread", "Spread", F, 0, 100, 30, false, "%", 0},
    {"sprmode", "Spread Mode", C, 0, 0, 0, false, "", 2},
    {"drift", "Drift", F, 0, 100, 15, false, "%", 0},
    {"drive", "Drive", F, 0, 100, 0, false, "%", 0},
    {"width", "Width", F, 0, 100, 50, false, "%", 0},
    {"bend", "Bend", I, 0, 24, 2, false, "st", 0},
    {"syncmode", "Sync Mode", C, 0, 0, 1, false, "", 2},
    {"syncrate", "Sync Rate", F, 0.05f, 20, 1, true, "Hz", 2},
    {"syncskew", "Sync Skew", F, 0, 100, 0, false, "%", 0},
    {"fmdepth", "FM Depth", F, 0, 100, 0, false, "%", 0},
    {"fmratio", "FM Ratio", F, 0.25f, 8, 1, true, "x", 2},
    {"attack", "Attack", F, 1, 5000, 5, true, "ms", 0},
    {"decay", "Decay", F, 1, 5000, 300, true, "ms", 0},
    {"sustain", "Sustain", F, 0, 100, 80, false, "%", 0},
    {"release", "Release", F, 1, 5000, 250, true, "ms", 0},
    {"atkcurve", "Atk Curve", F, -100, 100, 30, false, "%", 0},
    {"deccurve", "Dec Curve", F, -100, 100, 60, false, "%", 0},
    {"relcurve", "Rel Curve", F, -100, 100, 60, false, "%", 0},
    {"sublevel", "Sub Level", F, 0, 100, 0, false, "%", 0},
    {"suboct", "Sub Octave", C, 0, 0, 0, false, "", 2},
    {"wheeldest", "Wheel Dest", C, 0, 0, 0, false, "", 2},
    {"wheelamt", "Wheel Amount", F, -100, 100, 0, false, "%", 0},
    {"touchdest", "Touch Dest", C, 0, 0, 0, false, "", 2},
    {"touchamt", "Touch Amount", F, -100, 100, 0, false, "%", 0},
};
static_assert(sizeof kRows / sizeof kRows[0] == kLfo1Dest, "rows before the LFO groups");

using Names = std::vector<std::string>;

Names destinationsA() {
    return {"Off", "Pitch", "Wave", "PWM", "Spread", "FM Depth", "Drive", "Sub Level", "Width", "Volume"};
}

Names destinationsB() {
    Names names = destinationsA();
    names.push_back("LFO Depth");
    return names;
}

Names choicesOf(int32_t index) {
    switch (index) {
        case kLayout:
            return {"Unison", "Octaves", "Fifths"};
        case kSpreadMode:
            return {"Even", "Random"};
        case kSyncMode:
            return {"Free", "Note", "Loop"};
        case kSubOctave:
            return {"-1 Oct", "-2 Oct"};
        case kWheelDest:
        case kTouchDest:
            return destinationsB();
        default:
            return {};
    }
}

ParamSpec fromRow(int32_t index, const Row& row) {
    if (row.kind == ParamKind::Choice)
        return zel::makeChoice(row.id, row.name, choicesOf(index), static_cast<int32_t>(row.defaultValue));
    ParamSpec spec;
    spec.kind = row.kind;
    spec.id = row.id;
    spec.name = row.name;
    spec.unit = row.unit;
    spec.min = row.min;
    spec.max = row.max;
    spec.defaultValue = row.defaultValue;
    spec.log = row.log;
    spec.decimals = row.decimals;
    return spec;
}

ParamSpec floatParam(std::string id, std::string name, float min, float max, float def, bool log, const char* unit,
                     int32_t decimals) {
    ParamSpec spec;
    spec.id = std::move(id);
    spec.name = std::move(name);
    spec.unit = unit;
    spec.min = min;
    spec.max = max;
    spec.defaultValue = def;
    spec.log = log;
    spec.decimals = decimals;
    return spec;
}

}  // namespace

int32_t registerParameters(zel::Plugin& plugin) {
    int32_t index = 0;
    for (const Row& row : kRows) plugin.addParameter(fromRow(index++, row));

    for (int n = 1; n <= 4; ++n) {
        const std::string id = "lfo" + std::to_string(n);
        const std::string name = "LFO" + std::to_string(n) + " ";
        plugin.addParameter(zel::makeChoice(id + "dest", name + "Dest", destinationsA(), 0));
        plugin.addParameter(zel::makeChoice(id + "shape", name + "Shape", {"Sine", "Tri", "Saw", "Sqr"}, 0));
        plugin.addParameter(floatParam(id + "speed", name + "Speed", 0.05f, 20, 2, true, "Hz", 2));
        plugin.addParameter(floatParam(id + "depth", name + "Depth", -100, 100, 0, false, "%", 1));
    }

    plugin.addParameter(zel::makeChoice("lfomode", "LFO Mode", {"Free", "Note", "Sync", "S+N"}, 0));
    return plugin.numParams();
}

}  // namespace brisvane
