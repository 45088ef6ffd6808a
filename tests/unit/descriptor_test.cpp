// The JSON descriptor and the bulk value exchange of the tooling request.
// The expected text is rebuilt here from the instrument's parameter table,
// written out independently of the code that registers the parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/brisvane.h"
#include "engine/param_index.h"
#include "framework_test_plugins.h"

namespace {

enum : intptr_t { kDescribe = 1, kSetAll = 2, kGetAll = 3 };

struct Row {
    std::string id, name, unit, kind;
    float min, max, defaultValue;
    bool log;
    int decimals;
    std::vector<std::string> choices;
};

std::vector<Row> instrumentRows() {
    const std::vector<std::string> destA = {"Off",      "Pitch", "Wave",      "PWM",   "Spread",
                                            "FM Depth", "Drive", "Sub Level", "Width", "Volume"};
    std::vector<std::string> destB = destA;
    destB.push_back("LFO Depth");
    std::vector<Row> rows = {
        {"volume", "Volume", "dB", "float", -40, 6, -3, false, 1, {}},
        {"voices", "Voices", "", "int", 1, 16, 8, false, 0, {}},
        {"layout", "Layout", "", "choice", 0, 2, 0, false, 2, {"Unison", "Octaves", "Fifths"}},
        {"octaves", "Octaves", "", "int", 1, 6, 3, false, 0, {}},
        {"notes", "Notes", "", "int", 1, 8, 4, false, 0, {}},
        {"coarse", "Coarse", "st", "int", -36, 36, 0, false, 0, {}},
        {"fine", "Fine", "ct", "float", -100, 100, 0, false, 0, {}},
        {"wave", "Wave", "%", "float", 0, 100, 66.667f, false, 1, {}},
        {"pwm", "PWM", "%", "float", 5, 95, 50, false, 0, {}},
        {"spread", "Spread", "%", "float", 0, 100, 30, false, 0, {}},
        {"sprmode", "Spread Mode", "", "choice", 0, 1, 0, false, 2, {"Even", "Random"}},
        {"drift", "Drift", "%", "float", 0, 100, 15, false, 0, {}},
        {"drive", "Drive", "%", "float", 0, 100, 0, false, 0, {}},
        {"width", "Width", "%", "float", 0, 100, 50, false, 0, {}},
        {"bend", "Bend", "st", "int", 0, 24, 2, false, 0, {}},
        {"syncmode", "Sync Mode", "", "choice", 0, 2, 1, false, 2, {"Free", "Note", "Loop"}},
        {"syncrate", "Sync Rate", "Hz", "float", 0.05f, 20, 1, true, 2, {}},
        {"syncskew", "Sync Skew", "%", "float", 0, 100, 0, false, 0, {}},
        {"fmdepth", "FM Depth", "%", "float", 0, 100, 0, false, 0, {}},
        {"fmratio", "FM Ratio", "x", "float", 0.25f, 8, 1, true, 2, {}},
        {"attack", "Attack", "ms", "float", 1, 5000, 5, true, 0, {}},
        {"decay", "Decay", "ms", "float", 1, 5000, 300, true, 0, {}},
        {"sustain", "Sustain", "%", "float", 0, 100, 80, false, 0, {}},
        {"release", "Release", "ms", "float", 1, 5000, 250, true, 0, {}},
        {"atkcurve", "Atk Curve", "%", "float", -100, 100, 30, false, 0, {}},
        {"deccurve", "Dec Curve", "%", "float", -100, 100, 60, false, 0, {}},
        {"relcurve", "Rel Curve", "%", "float", -100, 100, 60, false, 0, {}},
        {"sublevel", "Sub Level", "%", "float", 0, 100, 0, false, 0, {}},
        {"suboct", "Sub Octave", "", "choice", 0, 1, 0, false, 2, {"-1 Oct", "-2 Oct"}},
        {"wheeldest", "Wheel Dest", "", "choice", 0, 10, 0, false, 2, destB},
        {"wheelamt", "Wheel Amount", "%", "float", -100, 100, 0, false, 0, {}},
        {"touchdest", "Touch Dest", "", "choice", 0, 10, 0, false, 2, destB},
        {"touchamt", "Touch Amount", "%", "float", -100, 100, 0, false, 0, {}},
    };
    for (int n = 1; n <= 4; ++n) {
        const std::string id = "lfo" + std::to_string(n), name = "LFO" + std::to_string(n) + " ";
        rows.push_back({id + "dest", name + "Dest", "", "choice", 0, 9, 0, false, 2, destA});
        rows.push_back({id + "shape", name + "Shape", "", "choice", 0, 3, 0, false, 2, {"Sine", "Tri", "Saw", "Sqr"}});
        rows.push_back({id + "speed", name + "Speed", "Hz", "float", 0.05f, 20, 2, true, 2, {}});
        rows.push_back({id + "depth", name + "Depth", "%", "float", -100, 100, 0, false, 1, {}});
    }
    rows.push_back({"lfomode", "LFO Mode", "", "choice", 0, 3, 0, false, 2, {"Free", "Note", "Sync", "S+N"}});
    return rows;
}

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

std::string expectedDescriptor() {
    std::string text =
        "{\"sdkTools\":1,\"name\":\"Brisvane\",\"vendor\":\"Tallowmere\",\"uniqueId\":1500669038,"
        "\"version\":1330,\"isInstrument\":true,\"mpe\":false,\"numInputs\":0,\"numOutputs\":2,\"params\":[";
    const std::vector<Row> rows = instrumentRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (i > 0) text += ",";
        text += "{\"index\":" + std::to_string(i) + ",\"id\":" + quoted(r.id) + ",\"name\":" + quoted(r.name) +
                ",\"unit\":" + quoted(r.unit) + ",\"kind\":" + quoted(r.kind) + ",\"min\":" + number(r.min) +
                ",\"max\":" + number(r.max) + ",\"default\":" + number(r.defaultValue) +
                ",\"skew\":1,\"log\":" + (r.log ? "true" : "false") + ",\"decimals\":" + std::to_string(r.decimals) +
                ",\"choices\":[";
        for (size_t c = 0; c < r.choices.size(); ++c) text += (c > 0 ? "," : "") + quoted(r.choices[c]);
        text += "]}";
    }
    return text + "],\"programs\":[]}";
}

std::string describe(zel::Plugin& plugin, int32_t* answer = nullptr) {
    const char* text = nullptr;
    const int32_t length = plugin.descriptorRequest(kDescribe, &text);
    if (answer != nullptr) *answer = length;
    return text == nullptr ? std::string() : std::string(text);
}

TEST(Descriptor, InstrumentTextIsExact) {
    auto synth = std::make_unique<brisvane::Brisvane>();
    int32_t length = 0;
    const std::string text = describe(*synth, &length);
    EXPECT_EQ(text, expectedDescriptor());
    EXPECT_EQ(static_cast<size_t>(length), text.size());
    // Spot checks of the number format, written out by hand.
    EXPECT_NE(text.find("\"min\":-40,\"max\":6,\"default\":-3,"), std::string::npos);
    EXPECT_NE(text.find("\"min\":0.0500000007,"), std::string::npos);
    EXPECT_NE(text.find("\"default\":66.6669998,"), std::string::npos);
    EXPECT_NE(text.find("{\"index\":2,\"id\":\"layout\",\"name\":\"Layout\",\"unit\":\"\",\"kind\":\"choice\","
                        "\"min\":0,\"max\":2,\"default\":0,\"skew\":1,\"log\":false,\"decimals\":2,"
                        "\"choices\":[\"Unison\",\"Octaves\",\"Fifths\"]}"),
              std::string::npos);

    // A second request builds the same text again, in the same buffer.
    EXPECT_EQ(describe(*synth), text);
}

TEST(Descriptor, StringsAreEscapedAndProgramsListed) {
    testplug::ProgramPlugin plugin;
    plugin.name = "A \"q\" \\ b\n\xC3\xA9\x7F";
    plugin.programs[1].values.clear();
    plugin.uniqueId = -1;
    const std::string text = describe(plugin);
    EXPECT_EQ(text.rfind("{\"sdkTools\":1,\"name\":\"A \\\"q\\\" \\\\ b\\u000a\xC3\xA9\x7F\",", 0), 0u) << text;
    EXPECT_NE(text.find("\"uniqueId\":4294967295,"), std::string::npos);
    EXPECT_NE(text.find("\"isInstrument\":false,\"mpe\":false,\"numInputs\":0,\"numOutputs\":2,"), std::string::npos);
    EXPECT_NE(text.find(",\"kind\":\"int\",\"min\":1,\"max\":16,\"default\":8,\"skew\":1,\"log\":false,"
                        "\"decimals\":2,\"choices\":[]}"),
              std::string::npos);
    const std::string programs =
        "\"programs\":[{\"name\":\"Bright\",\"values\":[-6,12,2]},"
        "{\"name\":\"Half\",\"values\":[]},"
        "{\"name\":\"Extra values\",\"values\":[1,2,1,99,98]}]}";
    ASSERT_GE(text.size(), programs.size());
    EXPECT_EQ(text.substr(text.size() - programs.size()), programs);

    testplug::MpePlugin mpe;
    EXPECT_NE(describe(mpe).find("\"mpe\":true,"), std::string::npos);
}

TEST(Descriptor, BulkValues) {
    auto synth = std::make_unique<brisvane::Brisvane>();
    std::vector<float> plain(51, -1.0f);
    EXPECT_EQ(synth->descriptorRequest(kGetAll, plain.data()), 50);
    EXPECT_EQ(plain[0], -3.0f);
    EXPECT_EQ(plain[brisvane::kVoices], 8.0f);
    EXPECT_EQ(plain[50], -1.0f);  // nothing past the last parameter

    // Count, then values, at an odd address.
    auto request = [](int32_t count, const std::vector<float>& values) {
        std::vector<uint8_t> bytes(1 + 4 + 4 * values.size());
        std::memcpy(&bytes[1], &count, 4);
        std::memcpy(&bytes[5], values.data(), 4 * values.size());
        return bytes;
    };
    std::vector<float> values(plain.begin(), plain.begin() + 50);
    values[brisvane::kVolume] = 100.0f;  // above the maximum: stored as the maximum
    values[brisvane::kVoices] = NAN;     // keeps its value
    values[brisvane::kLayout] = 2.0f;

    const auto before = testplug::cellValues(*synth);
    auto shortRequest = request(49, values);
    EXPECT_EQ(synth->descriptorRequest(kSetAll, &shortRequest[1]), 0);
    EXPECT_EQ(testplug::cellValues(*synth), before);
    EXPECT_FALSE(synth->resetPending.load());

    auto full = request(50, values);
    EXPECT_EQ(synth->descriptorRequest(kSetAll, &full[1]), 50);
    EXPECT_EQ(synth->paramValue(brisvane::kVolume), 1.0f);
    EXPECT_EQ(synth->paramValue(brisvane::kVoices), before[brisvane::kVoices]);
    EXPECT_EQ(synth->paramPlain(brisvane::kLayout), 2.0f);
    EXPECT_TRUE(synth->resetPending.load());

    for (intptr_t command : {0, 4, -1}) EXPECT_EQ(synth->descriptorRequest(command, plain.data()), 0);
    for (intptr_t command : {1, 2, 3}) EXPECT_EQ(synth->descriptorRequest(command, nullptr), 0);
}

TEST(Descriptor, BulkSetLeavesABoolAloneOnNaN) {
    testplug::RecordingPlugin plugin;
    plugin.addParameter(testplug::boolSpec("switch", 1.0f));
    struct {
        int32_t count = 1;
        float value = NAN;
    } request;
    EXPECT_EQ(plugin.descriptorRequest(kSetAll, &request), 1);
    EXPECT_EQ(plugin.paramValue(0), 1.0f);
    EXPECT_TRUE(plugin.changes.empty());
}

}  // namespace
