// Turtle text for the bundle. Numbers are written so that reading them back
// as single floats gives the same bits; stepped ports get integers.
#include "lv2/generator/bundle_turtle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "lv2/ports.h"

namespace lv2door {

namespace {

// Builds three Turtle documents as strings: the manifest that lists the plug-in and its presets,
// the plug-in's port description, and the preset values. Each starts with these prefixes, as each
// is parsed on its own. A parameter's id becomes its port symbol, which is how a preset value
// finds its port, and its position in params fixes the port index. Defaults, limits and preset
// values all pass through numberLiteral, so a parameter's numbers are written in one style.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Adds the surrounding quotes and puts a backslash before quotes and backslashes, either of which
// would otherwise end or alter the literal.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A float as the shortest Turtle decimal or double literal that reads back
// as the same float.
std::string floatLiteral(float value) {
    char text[32];
    // Nine significant digits identify any finite float, so the last try needs no fallback. 0.1f
    // already reads back from 0.1 at six digits, while one third needs eight: 0.33333334.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    std::string out = text;
    // %g writes 440.0f as 440, which Turtle would read as an integer, so it becomes 440.0. Text
    // with an exponent, such as 1e+06, is already a double literal.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

bool stepped(const zel::ParamSpec& spec) {
    return spec.kind != zel::ParamKind::Float;
}

std::string numberLiteral(const zel::ParamSpec& spec, float value) {
    // Whole numbers match the integer or toggled property that writeParamPort gives these ports.
    if (stepped(spec)) return std::to_string(zel::roundHalfAway(value));
    return floatLiteral(value);
}

// The units vocabulary's term for a unit text, or empty when it has none.
std::string unitTerm(const std::string& unit) {
    static const std::pair<const char*, const char*> kTerms[] = {
        {"dB", "units:db"}, {"st", "units:semitone12TET"}, {"ct", "units:cent"}, {"%", "units:pc"}, {"Hz", "units:hz"},
        {"ms", "units:ms"},
    };
    // The match is exact, including case; a unit that is not listed gets an inline definition from
    // writeUnit.
    for (const auto& term : kTerms)
        if (unit == term.first) return term.second;
    return "";
}

void writeUnit(std::ostringstream& out, const zel::ParamSpec& spec) {
    if (spec.unit.empty() || spec.kind == zel::ParamKind::Choice || spec.kind == zel::ParamKind::Bool) return;
    const std::string term = unitTerm(spec.unit);
    if (!term.empty()) {
        out << " ;\n        units:unit " << term;
        return;
    }
    // The render text is a printf format: two decimals and the unit oct give %.2foct, and a
    // stepped parameter gets %.0f whatever its decimals say.
    const std::string render = "%." + std::to_string(stepped(spec) ? 0 : spec.decimals) + "f" + spec.unit;
    out << " ;\n        units:unit [\n            a units:Unit ;\n            rdfs:label " << quoted(spec.unit)
        << " ;\n            units:symbol " << quoted(spec.unit) << " ;\n            units:render " << quoted(render)
        << "\n        ]";
}

// Writes only the inside of a port node; pluginTurtle supplies the brackets. The maximum ends
// without a semicolon, so each optional property after it must begin with its own.
void writeParamPort(std::ostringstream& out, const zel::ParamSpec& spec, uint32_t index) {
    out << "        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(spec.id) << " ;\n"
        << "        lv2:name " << quoted(spec.name) << " ;\n"
        << "        lv2:default " << numberLiteral(spec, spec.defaultValue) << " ;\n"
        << "        lv2:minimum " << numberLiteral(spec, spec.min) << " ;\n"
        << "        lv2:maximum " << numberLiteral(spec, spec.max);
    switch (spec.kind) {
        case zel::ParamKind::Int:
            out << " ;\n        lv2:portProperty lv2:integer";
            break;
        case zel::ParamKind::Bool:
            out << " ;\n        lv2:portProperty lv2:toggled";
            break;
        case zel::ParamKind::Choice:
            out << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration";
            // A choice's value is its place in the list, counted from 0: the third label gets
            // rdf:value 2.
            for (size_t c = 0; c < spec.choices.size(); ++c)
                out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(spec.choices[c]) << " ; rdf:value " << c
                    << " ]";
            break;
        case zel::ParamKind::Float:
            // A logarithmic scale has no place for zero or negative limits, so a log parameter
            // with such a range is written without the property.
            if (spec.log && spec.min > 0.0f && spec.max > 0.0f)
                out << " ;\n        lv2:portProperty pprops:logarithmic";
            break;
    }
    writeUnit(out, spec);
    out << "\n";
}

}  // namespace

// The manifest and the presets file must name a preset identically, so both take its URI from
// here. The slug goes in unescaped and therefore has to be valid inside a URI, and two presets
// sharing one would merge into a single subject.
std::string presetUri(const Preset& preset) {
    return std::string(kPluginUri) + ":preset:" + preset.slug;
}

std::string manifestTurtle(const std::vector<Preset>& presets) {
    std::ostringstream out;
    out << kPrefixes;
    out << "<" << kPluginUri << ">\n    a lv2:Plugin ;\n    lv2:binary <" << kBinaryName << "> ;\n"
        << "    rdfs:seeAlso <" << kDescriptionFile << "> .\n";
    // Only the type, the plug-in and the file are listed here; the label and values are in the
    // presets file.
    for (const Preset& preset : presets)
        out << "\n<" << presetUri(preset) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << kPluginUri << "> ;\n"
            << "    rdfs:seeAlso <" << kPresetsFile << "> .\n";
    return out.str();
}

std::string pluginTurtle(const zel::Plugin& plugin) {
    std::ostringstream out;
    out << kPrefixes;
    // urid:map is required because instantiate answers null without it. The two supported atom
    // types are the ones readAtomInput acts on.
    out << "<" << kPluginUri << ">\n"
        << "    a lv2:Plugin , lv2:InstrumentPlugin , doap:Project ;\n"
        << "    doap:name " << quoted(plugin.name) << " ;\n"
        << "    doap:maintainer [ foaf:name " << quoted(plugin.vendor) << " ] ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    lv2:port [\n"
        << "        a lv2:InputPort , atom:AtomPort ;\n"
        << "        atom:bufferType atom:Sequence ;\n"
        << "        atom:supports midi:MidiEvent , time:Position ;\n"
        << "        lv2:designation lv2:control ;\n"
        << "        lv2:index " << kPortControl << " ;\n"
        << "        lv2:symbol \"control\" ;\n"
        << "        lv2:name \"Control\"\n"
        << "    ] , [\n"
        << "        a lv2:OutputPort , lv2:AudioPort ;\n"
        << "        lv2:index " << kPortLeft << " ;\n"
        << "        lv2:symbol \"out_l\" ;\n"
        << "        lv2:name \"Left\"\n"
        << "    ] , [\n"
        << "        a lv2:OutputPort , lv2:AudioPort ;\n"
        << "        lv2:index " << kPortRight << " ;\n"
        << "        lv2:symbol \"out_r\" ;\n"
        << "        lv2:name \"Right\"\n";
    for (int32_t i = 0; i < plugin.numParams(); ++i) {
        // Closes the port before it and opens the next, so the first pass closes the right output
        // and the line after the loop closes the last port.
        out << "    ] , [\n";
        // connectPort subtracts the same kFirstParamPort to find the parameter, so the order of
        // params ties this text to the binary.
        writeParamPort(out, plugin.params[static_cast<size_t>(i)], kFirstParamPort + static_cast<uint32_t>(i));
    }
    out << "    ] .\n";
    return out.str();
}

std::string presetsTurtle(const zel::Plugin& plugin, const std::vector<Preset>& presets) {
    std::ostringstream out;
    out << kPrefixes;
    for (const Preset& preset : presets) {
        out << "<" << presetUri(preset) << ">\n    a pset:Preset ;\n    lv2:appliesTo <" << kPluginUri << "> ;\n"
            << "    rdfs:label " << quoted(preset.label);
        // Stops at the shorter of the two lists: three values for five parameters write the first
        // three ports, and surplus values are ignored.
        for (int32_t i = 0; i < plugin.numParams() && static_cast<size_t>(i) < preset.plainValues.size(); ++i) {
            const zel::ParamSpec& spec = plugin.params[static_cast<size_t>(i)];
            out << " ;\n    lv2:port [ lv2:symbol " << quoted(spec.id) << " ; pset:value "
                << numberLiteral(spec, preset.plainValues[static_cast<size_t>(i)]) << " ]";
        }
        // The full stop ends the statement here because the number of ports varies; with no values
        // it follows the label directly.
        out << " .\n\n";
    }
    return out.str();
}

}  // namespace lv2door
