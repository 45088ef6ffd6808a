// The 50 parameters as one constant table, in host index order. The choice
// lists are static arrays whose entries line up with the engine's enums; the
// framework builders turn each row into a ParamSpec at construction.
#include "engine/param_table.h"

#include <cstddef>
#include <iterator>

#include "engine/lfo.h"
#include "engine/mod_dest.h"
#include "engine/param_index.h"
#include "engine/unison.h"
#include "engine/voice_settings.h"

namespace brisvane {

namespace {

using zel::ParamKind;

// An entry's position is the value its parameter takes, so "Fifths" is 2 because it stands third.
// Reordering a list changes what an existing value means.
constexpr const char* kLayoutNames[] = {"Unison", "Octaves", "Fifths"};
constexpr const char* kSpreadModeNames[] = {"Even", "Random"};
constexpr const char* kSyncModeNames[] = {"Free", "Note", "Loop"};
constexpr const char* kSubOctaveNames[] = {"-1 Oct", "-2 Oct"};
// The wheel and pressure offer every destination, the LFOs all but the last.
constexpr const char* kModDestNames[] = {"Off",   "Pitch",     "Wave",  "PWM",    "Spread",   "FM Depth",
                                         "Drive", "Sub Level", "Width", "Volume", "LFO Depth"};
constexpr const char* kLfoShapeNames[] = {"Sine", "Tri", "Saw", "Sqr"};
constexpr const char* kLfoModeNames[] = {"Free", "Note", "Sync", "S+N"};

// These checks compare each list's length with its last enumerator plus one: three layout names
// require kLayoutFifths to be 2. A name or enumerator added on one side alone stops the build, but
// two swapped names still pass, so order has to be kept by hand.
static_assert(std::size(kLayoutNames) == kLayoutFifths + 1, "one name per unison layout");
static_assert(std::size(kSpreadModeNames) == kSpreadRandom + 1, "one name per spread mode");
static_assert(std::size(kSyncModeNames) == kSyncLoop + 1, "one name per sync mode");
static_assert(std::size(kSubOctaveNames) == kSubTwoOctavesDown + 1, "one name per sub octave");
static_assert(std::size(kModDestNames) == kModLfoDepth + 1, "one name per modulation destination");
static_assert(std::size(kLfoShapeNames) == kLfoSquare + 1, "one name per LFO shape");
static_assert(std::size(kLfoModeNames) == kLfoModeSyncNote + 1, "one name per LFO mode");

// A view of a name array: it owns nothing, so the array must outlive it, as the static ones here
// do. The default, null and zero, is what rows that aren't choices carry.
struct ChoiceList {
    const char* const* names = nullptr;
    int32_t count = 0;
};

// N is deduced from the array, so the count follows the list when names are added or removed.
template <size_t N>
constexpr ChoiceList listOf(const char* const (&names)[N]) {
    return {names, static_cast<int32_t>(N)};
}

constexpr ChoiceList kControllerDestinations = listOf(kModDestNames);
// Shares the controllers' array but passes the last entry's index as the count. With eleven names
// kModLfoDepth is 10, so the LFOs get entries 0 to 9, "Off" to "Volume", and a value means the
// same destination in both lists. This works only while "LFO Depth" stays last.
constexpr ChoiceList kLfoDestinations = {kModDestNames, kModLfoDepth};

// Reaches the framework as a flag: specOf passes true for Log and false for Linear.
enum class Scale { Linear, Log };

struct ParamRow {
    ParamIndex index;
    ParamKind kind;
    const char* id;
    const char* name;
    const char* unit;
    // Int and choice values are held as floats too and cast back in specOf. Whole numbers up to
    // 16,777,216 survive that exactly, far above anything in the table.
    float min, max, defaultValue;  // a choice's default is its entry
    int32_t decimals;
    Scale scale;
    ChoiceList choices;
};

constexpr ParamRow floatRow(ParamIndex index, const char* id, const char* name, float min, float max, float def,
                            const char* unit, int32_t decimals, Scale scale = Scale::Linear) {
    return {index, ParamKind::Float, id, name, unit, min, max, def, decimals, scale, {}};
}

// Borrows floatRow for the layout, with zero decimals and a linear scale, then changes the kind,
// which is what makes specOf cast the range back to integers.
constexpr ParamRow intRow(ParamIndex index, const char* id, const char* name, int32_t min, int32_t max, int32_t def,
                          const char* unit = "") {
    ParamRow row =
        floatRow(index, id, name, static_cast<float>(min), static_cast<float>(max), static_cast<float>(def), unit, 0);
    row.kind = ParamKind::Int;
    return row;
}

// def counts from zero and has to be below choices.count. For an LFO destination that means at
// most 9, although the shared array holds eleven names.
constexpr ParamRow choiceRow(ParamIndex index, const char* id, const char* name, ChoiceList choices, int32_t def) {
    // Range and decimals come from the list in makeChoice.
    return {index, ParamKind::Choice, id, name, "", 0, 0, static_cast<float>(def), 0, Scale::Linear, choices};
}

constexpr Scale kLog = Scale::Log;

// Being constexpr lets the checks below read the rows at compile time. A new parameter needs its
// row at the position its ParamIndex value gives, not simply at the end. Rows marked kLog have a
// minimum above zero (0.05, 0.25 or 1), which a logarithmic scale needs, since zero has no
// logarithm.
constexpr ParamRow kParamTable[] = {
    floatRow(kVolume, "volume", "Volume", -40, 6, -3, "dB", 1),
    intRow(kVoices, "voices", "Voices", 1, 16, 8),
    choiceRow(kLayout, "layout", "Layout", listOf(kLayoutNames), kLayoutUnison),
    intRow(kOctaves, "octaves", "Octaves", 1, 6, 3),
    intRow(kNotes, "notes", "Notes", 1, 8, 4),
    intRow(kCoarse, "coarse", "Coarse", -36, 36, 0, "st"),
    floatRow(kFine, "fine", "Fine", -100, 100, 0, "ct", 0),
    floatRow(kWave, "wave", "Wave", 0, 100, 66.667f, "%", 1),
    floatRow(kPwm, "pwm", "PWM", 5, 95, 50, "%", 0),
    floatRow(kSpread, "spread", "Spread", 0, 100, 30, "%", 0),
    choiceRow(kSpreadMode, "sprmode", "Spread Mode", listOf(kSpreadModeNames), kSpreadEven),
    floatRow(kDrift, "drift", "Drift", 0, 100, 15, "%", 0),
    floatRow(kDrive, "drive", "Drive", 0, 100, 0, "%", 0),
    floatRow(kWidth, "width", "Width", 0, 100, 50, "%", 0),
    intRow(kBend, "bend", "Bend", 0, 24, 2, "st"),
    choiceRow(kSyncMode, "syncmode", "Sync Mode", listOf(kSyncModeNames), kSyncNote),
    floatRow(kSyncRate, "syncrate", "Sync Rate", 0.05f, 20, 1, "Hz", 2, kLog),
    floatRow(kSyncSkew, "syncskew", "Sync Skew", 0, 100, 0, "%", 0),
    floatRow(kFmDepth, "fmdepth", "FM Depth", 0, 100, 0, "%", 0),
    floatRow(kFmRatio, "fmratio", "FM Ratio", 0.25f, 8, 1, "x", 2, kLog),
    floatRow(kAttack, "attack", "Attack", 1, 5000, 5, "ms", 0, kLog),
    floatRow(kDecay, "decay", "Decay", 1, 5000, 300, "ms", 0, kLog),
    floatRow(kSustain, "sustain", "Sustain", 0, 100, 80, "%", 0),
    floatRow(kRelease, "release", "Release", 1, 5000, 250, "ms", 0, kLog),
    floatRow(kAttackCurve, "atkcurve", "Atk Curve", -100, 100, 30, "%", 0),
    floatRow(kDecayCurve, "deccurve", "Dec Curve", -100, 100, 60, "%", 0),
    floatRow(kReleaseCurve, "relcurve", "Rel Curve", -100, 100, 60, "%", 0),
    floatRow(kSubLevel, "sublevel", "Sub Level", 0, 100, 0, "%", 0),
    choiceRow(kSubOctave, "suboct", "Sub Octave", listOf(kSubOctaveNames), kSubOneOctaveDown),
    choiceRow(kWheelDest, "wheeldest", "Wheel Dest", kControllerDestinations, kModOff),
    floatRow(kWheelAmount, "wheelamt", "Wheel Amount", -100, 100, 0, "%", 0),
    choiceRow(kTouchDest, "touchdest", "Touch Dest", kControllerDestinations, kModOff),
    floatRow(kTouchAmount, "touchamt", "Touch Amount", -100, 100, 0, "%", 0),
    choiceRow(kLfo1Dest, "lfo1dest", "LFO1 Dest", kLfoDestinations, kModOff),
    choiceRow(kLfo1Shape, "lfo1shape", "LFO1 Shape", listOf(kLfoShapeNames), kLfoSine),
    floatRow(kLfo1Speed, "lfo1speed", "LFO1 Speed", 0.05f, 20, 2, "Hz", 2, kLog),
    floatRow(kLfo1Depth, "lfo1depth", "LFO1 Depth", -100, 100, 0, "%", 1),
    choiceRow(kLfo2Dest, "lfo2dest", "LFO2 Dest", kLfoDestinations, kModOff),
    choiceRow(kLfo2Shape, "lfo2shape", "LFO2 Shape", listOf(kLfoShapeNames), kLfoSine),
    floatRow(kLfo2Speed, "lfo2speed", "LFO2 Speed", 0.05f, 20, 2, "Hz", 2, kLog),
    floatRow(kLfo2Depth, "lfo2depth", "LFO2 Depth", -100, 100, 0, "%", 1),
    choiceRow(kLfo3Dest, "lfo3dest", "LFO3 Dest", kLfoDestinations, kModOff),
    choiceRow(kLfo3Shape, "lfo3shape", "LFO3 Shape", listOf(kLfoShapeNames), kLfoSine),
    floatRow(kLfo3Speed, "lfo3speed", "LFO3 Speed", 0.05f, 20, 2, "Hz", 2, kLog),
    floatRow(kLfo3Depth, "lfo3depth", "LFO3 Depth", -100, 100, 0, "%", 1),
    choiceRow(kLfo4Dest, "lfo4dest", "LFO4 Dest", kLfoDestinations, kModOff),
    choiceRow(kLfo4Shape, "lfo4shape", "LFO4 Shape", listOf(kLfoShapeNames), kLfoSine),
    floatRow(kLfo4Speed, "lfo4speed", "LFO4 Speed", 0.05f, 20, 2, "Hz", 2, kLog),
    floatRow(kLfo4Depth, "lfo4depth", "LFO4 Depth", -100, 100, 0, "%", 1),
    choiceRow(kLfoMode, "lfomode", "LFO Mode", listOf(kLfoModeNames), kLfoModeFree),
};

// The array takes its size from its rows, so a forgotten row shows up here. Together with the
// order check below, this means each index from 0 to kNumParams - 1 has exactly one row.
static_assert(std::size(kParamTable) == kNumParams, "one row per parameter");

// Row k must describe parameter k: the host numbers parameters by position.
constexpr bool rowsInIndexOrder() {
    // If the Volume and Voices rows changed places, row 0 would hold index 1 and the check would
    // fail at k = 0.
    for (size_t k = 0; k < std::size(kParamTable); ++k)
        if (kParamTable[k].index != static_cast<int32_t>(k)) return false;
    return true;
}
static_assert(rowsInIndexOrder(), "rows in ParamIndex order");

// The row's kind decides which fields count: only floats use decimals and scale, and only choices
// use the name list.
zel::ParamSpec specOf(const ParamRow& row) {
    switch (row.kind) {
        case ParamKind::Int:
            return zel::makeInt(row.id, row.name, static_cast<int32_t>(row.min), static_cast<int32_t>(row.max),
                                static_cast<int32_t>(row.defaultValue), row.unit);
        case ParamKind::Choice:
            // The braces hold a begin and an end pointer, so count decides where the names stop:
            // an LFO destination ends after "Volume". The row's zero min and max are not passed
            // on.
            return zel::makeChoice(row.id, row.name, {row.choices.names, row.choices.names + row.choices.count},
                                   static_cast<int32_t>(row.defaultValue));
        // Shares its branch with default, so a kind without a case of its own would be built as a
        // float.
        case ParamKind::Float:
        default:
            return zel::makeFloat(row.id, row.name, row.min, row.max, row.defaultValue, row.unit, row.decimals,
                                  row.scale == Scale::Log);
    }
}

}  // namespace

void registerParameters(zel::Plugin& plugin) {
    // Adds the rows from first to last, so the checked table order becomes the order of the
    // addParameter calls.
    for (const ParamRow& row : kParamTable) plugin.addParameter(specOf(row));
}

}  // namespace brisvane
