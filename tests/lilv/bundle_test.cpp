// The bundle as LV2 hosts see it, read through lilv from the build folder:
// the plug-in's description and ports against the parameter table, and the
// presets against the shipped state files, each applied to a running
// instance that then sounds.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/units/units.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/brisvane.h"
#include "lv2/ports.h"
#include "support/lv2_host.h"

namespace {

constexpr const char* kRdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";

// Loads the built bundle into a fresh lilv world for each test and looks up the plug-in by its
// URI. The tests compare what lilv reports with table_, a default-constructed engine that serves
// as the reference for ids, ranges and choices.
class Bundle : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = lilv_world_new();
        // The trailing slash matters: a bundle URI names a directory, and relative URIs in its
        // data resolve against it. Only this bundle is loaded, so a copy installed on the machine
        // cannot be tested by mistake.
        LilvNode* bundle = lilv_new_file_uri(world_, nullptr, BRISVANE_LV2_BUNDLE "/");
        lilv_world_load_bundle(world_, bundle);
        lilv_node_free(bundle);
        // The plug-in belongs to the world and is not freed on its own.
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), node(lv2door::kPluginUri));
        ASSERT_NE(plugin_, nullptr);
    }
    void TearDown() override {
        // Nodes go before the world they were created in. gtest runs TearDown even when the assert
        // in SetUp fails, so this also cleans up after a failed lookup.
        for (LilvNode* n : nodes_) lilv_node_free(n);
        lilv_world_free(world_);
    }

    // A URI node that lives as long as the test.
    LilvNode* node(const char* uri) {
        // The vector may reallocate as it grows, but that moves only the pointers, so nodes handed
        // out earlier stay valid.
        nodes_.push_back(lilv_new_uri(world_, uri));
        return nodes_.back();
    }
    bool portIs(const LilvPort* port, const char* property) {
        return lilv_port_has_property(plugin_, port, node(property));
    }

    LilvWorld* world_ = nullptr;
    const LilvPlugin* plugin_ = nullptr;
    std::vector<LilvNode*> nodes_;
    const brisvane::Brisvane table_;
};

// A missing node becomes NaN, which equals nothing, so an absent default, minimum or maximum fails
// its comparison and cannot pass as 0.
float asFloat(const LilvNode* n) {
    return n == nullptr ? std::nanf("") : lilv_node_as_float(n);
}

TEST_F(Bundle, DescribesAnInstrumentWithItsFeaturesAndPorts) {
    LilvNodes* types = lilv_plugin_get_value(plugin_, node(kRdfType));
    EXPECT_TRUE(lilv_nodes_contains(types, node(LV2_CORE__InstrumentPlugin)));
    lilv_nodes_free(types);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin_, node(LV2_URID__map)));
    LilvNodes* required = lilv_plugin_get_required_features(plugin_);
    // render() offers the URID map as its only feature, so a second required feature would be one
    // it does not supply.
    EXPECT_EQ(lilv_nodes_size(required), 1u);
    lilv_nodes_free(required);
    LilvNodes* optional = lilv_plugin_get_optional_features(plugin_);
    EXPECT_TRUE(lilv_nodes_contains(optional, node(LV2_CORE__hardRTCapable)));
    lilv_nodes_free(optional);
    LilvUIs* uis = lilv_plugin_get_uis(plugin_);
    // A null collection counts as zero, so either way of reporting no user interface passes.
    EXPECT_EQ(uis == nullptr ? 0u : lilv_uis_size(uis), 0u);
    lilv_uis_free(uis);

    // The fixed ports come first, then parameter i at kFirstParamPort + i. This is an assert
    // because the lookups by index below depend on that layout.
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin_), lv2door::kFirstParamPort + static_cast<uint32_t>(table_.numParams()));
    const LilvPort* control = lilv_plugin_get_port_by_index(plugin_, lv2door::kPortControl);
    EXPECT_TRUE(lilv_port_is_a(plugin_, control, node(LV2_CORE__InputPort)));
    EXPECT_TRUE(lilv_port_is_a(plugin_, control, node(LV2_ATOM__AtomPort)));
    EXPECT_TRUE(lilv_port_supports_event(plugin_, control, node(LV2_MIDI__MidiEvent)));
    EXPECT_TRUE(lilv_port_supports_event(plugin_, control, node(LV2_TIME__Position)));
    LilvNodes* designation = lilv_port_get_value(plugin_, control, node(LV2_CORE__designation));
    EXPECT_TRUE(lilv_nodes_contains(designation, node(LV2_CORE__control)));
    lilv_nodes_free(designation);
    for (const uint32_t index : {lv2door::kPortLeft, lv2door::kPortRight}) {
        const LilvPort* audio = lilv_plugin_get_port_by_index(plugin_, index);
        EXPECT_TRUE(lilv_port_is_a(plugin_, audio, node(LV2_CORE__OutputPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin_, audio, node(LV2_CORE__AudioPort)));
    }
}

TEST_F(Bundle, ControlPortsFollowTheParameterTable) {
    for (int32_t i = 0; i < table_.numParams(); ++i) {
        const zel::ParamSpec& spec = table_.params[static_cast<size_t>(i)];
        SCOPED_TRACE(spec.id);
        const LilvPort* port =
            lilv_plugin_get_port_by_index(plugin_, lv2door::kFirstParamPort + static_cast<uint32_t>(i));
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, node(LV2_CORE__InputPort)));
        EXPECT_TRUE(lilv_port_is_a(plugin_, port, node(LV2_CORE__ControlPort)));
        // setPortValue finds a parameter by comparing this symbol with the id, so a mismatch would
        // also lose the preset value. The symbol is owned by the port and not freed, unlike the
        // name below.
        EXPECT_EQ(lilv_node_as_string(lilv_port_get_symbol(plugin_, port)), spec.id);
        LilvNode* name = lilv_port_get_name(plugin_, port);
        EXPECT_EQ(lilv_node_as_string(name), spec.name);
        lilv_node_free(name);

        // lilv returns new nodes here, or null where the port states no value; freeing null is
        // harmless. The limits are in plain units, not the 0..1 scale of the VST entry point.
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(plugin_, port, &def, &min, &max);
        EXPECT_EQ(asFloat(def), spec.defaultValue);
        EXPECT_EQ(asFloat(min), spec.min);
        EXPECT_EQ(asFloat(max), spec.max);
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);

        // A choice must be marked both integer and enumeration, an Int integer alone, and a Bool
        // toggled alone.
        const bool choice = spec.kind == zel::ParamKind::Choice;
        EXPECT_EQ(portIs(port, LV2_CORE__integer), spec.kind == zel::ParamKind::Int || choice);
        EXPECT_EQ(portIs(port, LV2_CORE__enumeration), choice);
        EXPECT_EQ(portIs(port, LV2_CORE__toggled), spec.kind == zel::ParamKind::Bool);
        EXPECT_EQ(portIs(port, LV2_PORT_PROPS__logarithmic), spec.log);

        // Whole maps are compared, so a missing, extra or mislabelled point fails. The key is the
        // index in the table: the third choice must be the point with value 2. A parameter without
        // choices must have no points.
        std::map<int, std::string> points;
        LilvScalePoints* scale = lilv_port_get_scale_points(plugin_, port);
        LILV_FOREACH(scale_points, it, scale) {
            const LilvScalePoint* point = lilv_scale_points_get(scale, it);
            points[lilv_node_as_int(lilv_scale_point_get_value(point))] =
                lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(scale);
        std::map<int, std::string> choices;
        for (size_t c = 0; c < spec.choices.size(); ++c) choices[static_cast<int>(c)] = spec.choices[c];
        EXPECT_EQ(points, choices);

        // A unit wherever the table shows one: a vocabulary term or a
        // unit of our own that says how to render the value.
        LilvNodes* units = lilv_port_get_value(plugin_, port, node(LV2_UNITS__unit));
        // The conditional applies to the whole "empty or choice" test: a choice must have no unit
        // even if the table gives it one.
        EXPECT_EQ(lilv_nodes_size(units), spec.unit.empty() || choice ? 0u : 1u);
        if (lilv_nodes_size(units) == 1) {
            const LilvNode* unit = lilv_nodes_get_first(units);
            // The URI check comes first because a unit of our own may be a blank node, which has
            // no URI to read. The rfind from position 0 is a prefix test.
            const bool vocabulary =
                lilv_node_is_uri(unit) && std::string(lilv_node_as_uri(unit)).rfind(LV2_UNITS_PREFIX, 0) == 0;
            LilvNode* render = lilv_world_get(world_, unit, node(LV2_UNITS__render), nullptr);
            EXPECT_TRUE(vocabulary || render != nullptr);
            lilv_node_free(render);
        }
        lilv_nodes_free(units);
    }
}

// Plain values of a shipped state file, read through the plug-in's chunk
// reader.
std::vector<float> stateValues(const std::string& path) {
    // Binary mode keeps newline translation from altering the chunk's bytes.
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    brisvane::Brisvane plugin;
    // Not an assert, since gtest's fatal macros need a function that returns void; on failure the
    // test goes on with whatever values the plug-in holds.
    EXPECT_TRUE(plugin.setChunk(bytes.data(), static_cast<intptr_t>(bytes.size()))) << path;
    std::vector<float> values;
    // Plain values, because LV2 control ports carry those and the result is compared with them
    // directly.
    for (int32_t i = 0; i < plugin.numParams(); ++i) values.push_back(plugin.paramPlain(i));
    return values;
}

// The control ports of one instance, written by lilv's state restore.
struct Controls {
    // The type ids are valid only within the map that produced them, so lilv must be given this
    // same map when the state is loaded. The plug-in is held by reference and must outlive this
    // object.
    Controls(const zel::Plugin& plugin, lv2host::UridMap& map)
        : table(plugin),
          floatType(map.map(LV2_ATOM__Float)),
          doubleType(map.map(LV2_ATOM__Double)),
          intType(map.map(LV2_ATOM__Int)),
          longType(map.map(LV2_ATOM__Long)) {
        // Starting from the defaults gives a render without a preset the default patch, and leaves
        // a port that a preset skips at its default.
        for (const zel::ParamSpec& spec : table.params) values.push_back(spec.defaultValue);
    }
    const zel::Plugin& table;
    LV2_URID floatType, doubleType, intType, longType;
    // render() connects ports to the addresses of these elements, so the vector must not be
    // resized while an instance uses it.
    std::vector<float> values;
    // Counts values that were matched and decoded, which tells a restored default from a port that
    // was never written.
    int32_t written = 0;
};

template <typename T>
bool read(const void* value, uint32_t size, float& out) {
    // Checked before the copy, so a value of unexpected size is neither read past its end nor
    // stored.
    if (size != sizeof(T)) return false;
    T v;
    // Copied bytewise because the void pointer promises no alignment for T.
    std::memcpy(&v, value, sizeof v);
    out = static_cast<float>(v);
    return true;
}

// lilv hands each port value as a number atom of the type its literal had.
void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
    auto& c = *static_cast<Controls*>(user);
    for (size_t i = 0; i < c.values.size(); ++i) {
        // An unknown symbol runs off the end of the loop and changes nothing; the shortfall then
        // shows in written.
        if (c.table.params[i].id != symbol) continue;
        float& out = c.values[i];
        // At most one reader stores a value. An Int atom holding 4, for example, passes the
        // intType test, is read as four bytes and stored as 4.0f. A type outside these four, or a
        // wrong size, leaves the default and is not counted.
        const bool number = (type == c.floatType && read<float>(value, size, out)) ||
                            (type == c.doubleType && read<double>(value, size, out)) ||
                            (type == c.intType && read<int32_t>(value, size, out)) ||
                            (type == c.longType && read<int64_t>(value, size, out));
        if (number) ++c.written;
        return;
    }
}

// Plays one note on a new instance, with the preset's values if one is given, and returns the
// audio. Restoring fills controls through setPortValue; the instance then reads those same floats
// through its connected ports. An instance that cannot be created gives an empty result.
std::vector<float> render(const LilvPlugin* plugin, lv2host::UridMap& map, const LilvState* preset,
                          Controls& controls) {
    // The feature list ends with a null pointer, as LV2 requires.
    const LV2_Feature* features[] = {map.feature(), nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, 48000.0, features);
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr) return {};
    // Done before the ports are connected and the instance is activated, so the first block
    // already runs with the preset's values.
    if (preset != nullptr) lilv_state_restore(preset, instance, &setPortValue, &controls, 0, features);
    lv2host::Sequence sequence(map);
    std::vector<float> left(512), right(512), audio;
    lilv_instance_connect_port(instance, lv2door::kPortControl, sequence.data());
    lilv_instance_connect_port(instance, lv2door::kPortLeft, left.data());
    lilv_instance_connect_port(instance, lv2door::kPortRight, right.data());
    // Every port needs a buffer before the first run.
    for (size_t i = 0; i < controls.values.size(); ++i)
        lilv_instance_connect_port(instance, lv2door::kFirstParamPort + static_cast<uint32_t>(i), &controls.values[i]);
    lilv_instance_activate(instance);
    // 40 blocks of 512 are 20480 frames, about 0.43 s at 48 kHz. The note is held for 30 blocks,
    // 0.32 s, and the last ten catch its release.
    for (int block = 0; block < 40; ++block) {
        // Without this the note-on of block 0 would be sent again in each later block.
        sequence.clear();
        if (block == 0) sequence.midi(0, 0x90, 57, 100);
        if (block == 30) sequence.midi(0, 0x80, 57, 0);
        lilv_instance_run(instance, 512);
        // Both buffers are overwritten by the next run, so they are copied now: 512 left samples,
        // then 512 right. The callers only sum or compare the result, so the channels need not be
        // interleaved.
        audio.insert(audio.end(), left.begin(), left.end());
        audio.insert(audio.end(), right.begin(), right.end());
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    return audio;
}

TEST_F(Bundle, EveryShippedPresetLoadsAndSounds) {
    lv2host::UridMap map;
    Controls defaults(table_, map);
    // The default patch played the same way, as the reference each preset must differ from.
    const std::vector<float> plain = render(plugin_, map, nullptr, defaults);

    const std::vector<std::string> slugs = {"fifths-brass", "fm-bell",       "octave-organ",   "slow-triangle-pad",
                                            "sub-bass",     "supersaw-lead", "tremolo-strings"};
    LilvNodes* presets = lilv_plugin_get_related(plugin_, node(LV2_PRESETS__Preset));
    // The count catches a preset that is in the bundle but not in this list; the loop below
    // catches the reverse.
    EXPECT_EQ(lilv_nodes_size(presets), slugs.size());
    lilv_nodes_free(presets);
    for (const std::string& slug : slugs) {
        SCOPED_TRACE(slug);
        const std::string uri = std::string(lv2door::kPluginUri) + ":preset:" + slug;
        const LilvNode* subject = node(uri.c_str());
        // A host loads a preset's own file before it reads the preset.
        EXPECT_GE(lilv_world_load_resource(world_, subject), 0);
        LilvState* preset = lilv_state_new_from_world(world_, map.lv2Map(), subject);
        ASSERT_NE(preset, nullptr);
        EXPECT_NE(lilv_state_get_label(preset), nullptr);

        // New for each preset, so neither values nor the count carry over from the one before.
        Controls controls(table_, map);
        const std::vector<float> audio = render(plugin_, map, preset, controls);
        lilv_state_free(preset);
        // A preset must state every parameter, even those at their default; the value comparison
        // below could not notice such an omission.
        EXPECT_EQ(controls.written, table_.numParams());
        // Exact equality: the numbers written in the preset must read back as the same floats that
        // the state file yields.
        EXPECT_EQ(controls.values, stateValues(BRISVANE_PRESET_DIR "/" + slug + ".state"));

        double energy = 0.0;
        bool finite = true;
        for (const float s : audio) {
            energy += static_cast<double>(s) * s;
            finite = finite && std::isfinite(s);
        }
        EXPECT_TRUE(finite);
        // Over 40960 samples a sum of squares above 1 means an RMS level above roughly 0.005, so
        // near-silence fails too.
        EXPECT_GT(energy, 1.0);
        // Catches a preset whose values were restored but had no effect on the sound.
        EXPECT_NE(audio, plain);
    }
}

}  // namespace
