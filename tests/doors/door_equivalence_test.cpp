// The same bits through both doors: every take renders the same score
// through the LV2 bundle's binary and through the VST module, and the two
// outputs must be identical to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "doors/door_render.h"

namespace {

using doors::Settings;

// A chord with a late voice, the wheel, a bend, pressure, releases and a
// second phrase; eight notes so the heavy patch uses every slot.
const std::vector<doors::Event> kScore = {
    {0, 0x90, 48, 100},     {0, 0x90, 55, 90},    {37, 0x90, 60, 80},    {37, 0x90, 64, 70},    {700, 0x90, 67, 110},
    {701, 0x90, 71, 60},    {1500, 0xB0, 1, 90},  {2100, 0xE0, 0, 80},   {2900, 0x90, 74, 127}, {3000, 0x80, 48, 0},
    {3000, 0xD0, 70, 0},    {3333, 0x90, 79, 50}, {4000, 0x90, 76, 127}, {5200, 0x80, 55, 0},   {5200, 0x80, 60, 64},
    {6000, 0xE0, 127, 127}, {6100, 0x80, 64, 0},  {7000, 0xB0, 64, 127}, {7001, 0x80, 67, 0},   {7500, 0xB0, 64, 0},
};

struct Patch {
    const char* name;
    Settings settings;
    float beatsPerMinute;
};

const std::vector<Patch> kPatches = {
    {"default", {}, 0.0f},
    {"heavy",
     {{"voices", 16},     {"notes", 8},      {"spread", 80},  {"drift", 60},     {"drive", 70},   {"fmdepth", 60},
      {"fmratio", 3.5f},  {"sublevel", 50},  {"wave", 40},    {"pwm", 30},       {"width", 100},  {"attack", 2},
      {"release", 400},   {"atkcurve", -50}, {"lfo1dest", 2}, {"lfo1depth", 60}, {"lfo2dest", 3}, {"lfo2shape", 2},
      {"lfo2depth", -40}, {"wheeldest", 8},  {"wheelamt", 70}},
     0.0f},
    // Every Choice and Int parameter away from its default.
    {"stepped",
     {{"voices", 5},    {"layout", 2},    {"octaves", 5},   {"notes", 3},      {"coarse", -7},   {"sprmode", 1},
      {"bend", 12},     {"syncmode", 2},  {"suboct", 1},    {"sublevel", 40},  {"wheeldest", 4}, {"touchdest", 2},
      {"touchamt", 50}, {"lfo1dest", 1},  {"lfo1shape", 3}, {"lfo1depth", 20}, {"lfo2dest", 9},  {"lfo2shape", 1},
      {"lfo3dest", 5},  {"lfo3shape", 2}, {"lfo4dest", 7},  {"lfo4shape", 3},  {"lfomode", 1}},
     0.0f},
    // Tempo-synced LFOs on pitch and volume at 137 bpm.
    {"synced",
     {{"lfomode", 2},
      {"lfo1dest", 1},
      {"lfo1depth", 30},
      {"lfo1speed", 8},
      {"lfo2dest", 9},
      {"lfo2speed", 2},
      {"lfo2depth", 50}},
     137.0f},
};

TEST(DoorEquivalence, TheSteppedPatchMovesEverySteppedParameter) {
    const Settings& stepped = kPatches[2].settings;
    for (const zel::ParamSpec& spec : doors::table().params) {
        if (spec.kind == zel::ParamKind::Float) continue;
        const auto it = std::find_if(stepped.begin(), stepped.end(), [&](const auto& s) { return spec.id == s.first; });
        EXPECT_TRUE(it != stepped.end() && it->second != spec.defaultValue) << spec.id;
    }
}

// One patch per test, so the patches render side by side.
class PatchThroughBothDoors : public ::testing::TestWithParam<size_t> {};

TEST_P(PatchThroughBothDoors, RendersTheSameBits) {
    const Patch& patch = kPatches[GetParam()];
    for (const double rate : {44100.0, 96000.0}) {
        for (const int32_t block : {1, 64, 256, 4096}) {
            doors::Take take;
            take.settings = patch.settings;
            take.rate = rate;
            take.block = block;
            take.beatsPerMinute = patch.beatsPerMinute;
            SCOPED_TRACE(std::string(patch.name) + " at " + std::to_string(rate) + " Hz, blocks of " +
                         std::to_string(block));
            const doors::Audio lv2 = doors::renderLv2(take, kScore);
            const doors::Audio vst = doors::renderVst(take, kScore);
            ASSERT_EQ(lv2.size(), static_cast<size_t>(2 * take.frames));
            EXPECT_GT(doors::energy(lv2), 1.0);
            EXPECT_TRUE(doors::sameBits(lv2, vst));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Patches, PatchThroughBothDoors, ::testing::Range<size_t>(0, kPatches.size()),
                         [](const ::testing::TestParamInfo<size_t>& param) { return kPatches[param.param].name; });

// A block without outputs is dropped with its events by both doors: the
// LV2 run with its audio ports unconnected, the VST block with null channels.
TEST(DoorEquivalence, ABlockWithoutOutputsIsDroppedAlike) {
    doors::Take take;
    take.block = 128;
    take.frames = 2048;
    const std::vector<doors::Event> score = {{0, 0x90, 50, 127}, {128, 0x90, 62, 100}, {1000, 0x80, 62, 0}};

    doors::Lv2Take lv2(take);
    ASSERT_TRUE(lv2.valid());
    lv2.instance().activate();
    doors::Audio fromLv2;
    const testhost::BuiltModule module;
    hostkit::Host host;
    hostkit::Instance vst(module, host);
    vst.start(static_cast<float>(take.rate), take.block);
    hostkit::EventBatch<8> batch;
    testhost::StereoBuffers out(take.block);
    float* none[2] = {nullptr, nullptr};
    doors::Audio fromVst;
    for (int32_t start = 0; start < take.frames; start += take.block) {
        const bool silentBlock = start == 0;
        lv2.instance().connect(lv2door::kPortLeft, silentBlock ? nullptr : lv2.left());
        lv2.instance().connect(lv2door::kPortRight, silentBlock ? nullptr : lv2.right());
        lv2.sequence().clear();
        doors::fill(lv2.sequence(), score, start, take.block);
        lv2.run(take.block, fromLv2);

        for (const doors::Event& e : score)
            if (e.frame >= start && e.frame < start + take.block)
                batch.add(static_cast<int32_t>(e.frame - start), e.status, e.data1, e.data2);
        std::fill(out.left.begin(), out.left.end(), 0.0f);
        std::fill(out.right.begin(), out.right.end(), 0.0f);
        vst.block(batch, nullptr, silentBlock ? none : out.channels, take.block);
        doors::append(fromVst, out.left.data(), out.right.data(), take.block);
    }
    EXPECT_GT(doors::energy(fromLv2), 1.0);
    EXPECT_TRUE(doors::sameBits(fromLv2, fromVst));
}

}  // namespace
