// Loads that replace the whole state (chunk, program, all values at once)
// reset the engine at the next block, on the audio thread, exactly once.
// Loads that do not (a rejected chunk, MPE settings) reset nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "framework_test_plugins.h"

namespace {

class LoadPlugin : public testplug::ProgramPlugin {
public:
    LoadPlugin() {
        // The five MPE roles on extra parameters, so the settings request runs.
        paramRoles[zel::kRoleMpeFollower] = addParameter(zel::makeBool("follow", "follow", false));
        paramRoles[zel::kRoleMpeEnabled] = addParameter(zel::makeBool("mpeon", "mpeon", false));
        paramRoles[zel::kRoleMpeZone] = addParameter(testplug::intSpec("zone", 0.0f, 1.0f, 0.0f));
        paramRoles[zel::kRoleMpeMemberCount] = addParameter(testplug::intSpec("members", 1.0f, 15.0f, 15.0f));
        paramRoles[zel::kRoleMpeBendRange] = addParameter(testplug::intSpec("bend", 0.0f, 96.0f, 2.0f));
    }
};

// Runs one block and answers how many resets it made.
int32_t resetsInOneBlock(LoadPlugin& plugin) {
    std::array<float, 64> left{}, right{};
    float* outputs[2] = {left.data(), right.data()};
    const int32_t before = plugin.resets;
    plugin.processBlock(nullptr, outputs, 64);
    return plugin.resets - before;
}

TEST(LoadReset, NextBlockResetsOnceAfterAStateLoad) {
    struct Case {
        const char* what;
        std::function<bool(LoadPlugin&)> load;  // answers whether the load applied
        bool resets;
    } cases[] = {
        {"chunk",
         [](LoadPlugin& p) {
             LoadPlugin source;
             source.setNormalized(0, 0.1f);
             const uint8_t* data = nullptr;
             const int32_t size = source.getChunk(&data);
             return p.setChunk(data, size);
         },
         true},
        {"rejected chunk",
         [](LoadPlugin& p) {
             const uint8_t bytes[] = {'Z', 'E', 'L', 'P', 2, 0, 0, 0, 1, 0, 0, 0, 200};
             return !p.setChunk(bytes, sizeof bytes);
         },
         false},
        {"program",
         [](LoadPlugin& p) {
             p.setProgram(0);
             return p.currentProgram == 0;
         },
         true},
        {"all values",
         [](LoadPlugin& p) {
             std::vector<float> request(1 + static_cast<size_t>(p.numParams()), 1.0f);
             const int32_t count = p.numParams();
             std::memcpy(request.data(), &count, sizeof count);
             return p.descriptorRequest(2, request.data()) == count;
         },
         true},
        {"MPE settings",
         [](LoadPlugin& p) {
             zel::MpeSettings s{};
             s.recordSize = 64;
             s.enabled = 1;
             s.lastMemberChannel = 4;
             return p.mpeRequest(2, &s) == 1;
         },
         false},
    };
    for (const Case& c : cases) {
        LoadPlugin plugin;
        EXPECT_EQ(resetsInOneBlock(plugin), 0) << c.what;
        ASSERT_TRUE(c.load(plugin)) << c.what;
        EXPECT_EQ(plugin.resets, 0) << c.what << ": the load itself never resets";
        EXPECT_EQ(resetsInOneBlock(plugin), c.resets ? 1 : 0) << c.what;
        EXPECT_EQ(resetsInOneBlock(plugin), 0) << c.what;
    }
}

}  // namespace
