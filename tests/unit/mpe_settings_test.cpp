// The MPE settings exchange, on a plug-in that binds the five roles and on
// the instrument, which binds none.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/brisvane.h"
#include "framework_test_plugins.h"
#include "shell/vst_abi.h"

namespace {

using testplug::MpePlugin;

// Exchanges MPE settings records with a plug-in through mpeRequest() and checks what is stored,
// what is read back and what the host hears. The fixture links the plug-in to recordAutomation(),
// which logs automate calls into the running test's list through the global pointer heard. A set
// request turns the record into values of the role parameters, and a get request builds a record
// from them again, so a round trip shows how odd input was normalised. The log shows which
// parameters really changed, and in what order.
enum : intptr_t { kGet = 1, kSet = 2 };

struct Automation {
    int32_t index;
    float normalized;
};

// The host side of the automate notifications.
std::vector<Automation>* heard = nullptr;
// A plain function has no access to the fixture, hence the global. Other opcodes are ignored, and
// the answer is 0 for each call.
intptr_t recordAutomation(vst::EffectRecord*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == vst::hostOp::automate && heard != nullptr) heard->push_back({index, opt});
    return 0;
}

class MpeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        heard = &automations;
        plugin.effect = &record;
        plugin.hostCallback = &recordAutomation;
    }
    // The list dies with the fixture, so the global must not go on pointing at it.
    void TearDown() override { heard = nullptr; }

    zel::MpeSettings settings(int32_t enabled, int32_t upper, int32_t first, int32_t last, int32_t bend) {
        zel::MpeSettings s{};
        s.recordSize = 64;
        s.enabled = enabled;
        s.upperZone = upper;
        s.firstMemberChannel = first;
        s.lastMemberChannel = last;
        s.pitchBendRange = bend;
        return s;
    }
    // The record is filled with a pattern first, so a field the plug-in fails to write shows up as
    // 0x77777777 instead of a plausible zero. The size goes in after the fill, since a request
    // with a wrong size is refused. EXPECT is used because ASSERT cannot return from a function
    // with a result.
    zel::MpeSettings get() {
        zel::MpeSettings s{};
        std::memset(&s, 0x77, sizeof s);
        s.recordSize = 64;
        EXPECT_EQ(plugin.mpeRequest(kGet, &s), 1);
        return s;
    }

    MpePlugin plugin;
    vst::EffectRecord record{};
    std::vector<Automation> automations;
};

TEST_F(MpeSettingsTest, SetThenGetRoundTripsZones) {
    // A lower zone starts at channel 1 and takes its size from the last channel, held to 1..15, so
    // last = 99 reads back as 15. An upper zone ends at channel 14 and takes its size from the
    // first: first = 8 gives 15 - 8 = 7 members, channels 8 to 14. The field that does not count
    // for the zone is replaced on the way back.
    struct Case {
        int32_t upper, first, last, bend;
        int32_t wantUpper, wantFirst, wantLast, wantBend;
    } cases[] = {
        {0, 9, 15, 48, 0, 1, 15, 48},                                     // lower zone, 15 members
        {1, 8, 3, 12, 1, 8, 14, 12},                                      // upper zone, 7 members
        {1, 0, 3, 2, 1, 0, 14, 2},                                        // upper zone, 15 members
        {2, 5, 4, 24, 0, 1, 4, 24},                                       // only exactly 1 means upper
        {0, 5, 0, 200, 0, 1, 1, 96},                                      // at least one member; bend clamped
        {0, 5, 99, -5, 0, 1, 15, 0},  {1, INT32_MIN, 0, 0, 1, 0, 14, 0},  // no overflow on hostile channels
    };
    for (const Case& c : cases) {
        zel::MpeSettings s = settings(1, c.upper, c.first, c.last, c.bend);
        ASSERT_EQ(plugin.mpeRequest(kSet, &s), 1);
        const zel::MpeSettings got = get();
        EXPECT_EQ(got.recordSize, 64);
        // settings() leaves the version at 0, so the 1 comes from the get request.
        EXPECT_EQ(got.recordVersion, 1);
        EXPECT_EQ(got.enabled, 1);
        EXPECT_EQ(got.upperZone, c.wantUpper) << c.upper;
        EXPECT_EQ(got.firstMemberChannel, c.wantFirst) << c.upper << " " << c.first;
        EXPECT_EQ(got.lastMemberChannel, c.wantLast) << c.upper << " " << c.last;
        EXPECT_EQ(got.pitchBendRange, c.wantBend) << c.bend;
        for (int32_t r : got.reserved) EXPECT_EQ(r, 0);
    }
    // Changing MPE settings does not ask for an engine reset, even after several sets in a row.
    EXPECT_FALSE(plugin.resetPending.load());
}

TEST_F(MpeSettingsTest, SetWritesChangedRolesAndTellsTheHost) {
    // The 5 shows that a nonzero value counts as on.
    zel::MpeSettings on = settings(5, 1, 8, 0, 12);
    ASSERT_EQ(plugin.mpeRequest(kSet, &on), 1);
    // Order: on/off, zone, members, bend, then the follower switch.
    ASSERT_EQ(automations.size(), 5u);
    const int32_t order[] = {MpePlugin::kEnabled, MpePlugin::kZone, MpePlugin::kMembers, MpePlugin::kBend,
                             MpePlugin::kFollower};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(automations[i].index, order[i]);
        // The host must be told the normalized value that was stored, or its automation would
        // drift from the plug-in.
        EXPECT_EQ(automations[i].normalized, plugin.paramValue(order[i]));
    }
    EXPECT_EQ(plugin.paramPlain(MpePlugin::kFollower), 1.0f);
    // Upper zone from channel 8: 15 - 8 = 7 members.
    EXPECT_EQ(plugin.paramPlain(MpePlugin::kMembers), 7.0f);
    EXPECT_EQ(plugin.changes.size(), 5u);

    // The same settings again change nothing and say nothing.
    automations.clear();
    plugin.changes.clear();
    ASSERT_EQ(plugin.mpeRequest(kSet, &on), 1);
    EXPECT_TRUE(automations.empty());
    EXPECT_TRUE(plugin.changes.empty());

    // Switching off touches only on/off and the follower.
    zel::MpeSettings off = on;
    // Zone, members and bend stay equal to the stored values, so they cause no notification.
    off.enabled = 0;
    ASSERT_EQ(plugin.mpeRequest(kSet, &off), 1);
    ASSERT_EQ(automations.size(), 2u);
    EXPECT_EQ(automations[0].index, MpePlugin::kEnabled);
    EXPECT_EQ(automations[1].index, MpePlugin::kFollower);
    EXPECT_EQ(get().enabled, 0);

    // Without a host link the values still change, silently.
    plugin.hostCallback = nullptr;
    automations.clear();
    ASSERT_EQ(plugin.mpeRequest(kSet, &on), 1);
    EXPECT_TRUE(automations.empty());
    EXPECT_EQ(get().enabled, 1);
}

TEST_F(MpeSettingsTest, RefusedRequestsLeaveTheRecordAndTheValues) {
    const auto before = testplug::cellValues(plugin);
    zel::MpeSettings s = settings(1, 1, 8, 0, 12);
    // One byte short of the 64 that is accepted.
    s.recordSize = 63;
    zel::MpeSettings copy = s;
    EXPECT_EQ(plugin.mpeRequest(kGet, &s), 0);
    EXPECT_EQ(plugin.mpeRequest(kSet, &s), 0);
    // Both records get the valid size, so the refusals below come from the command alone and the
    // byte comparison still holds.
    s.recordSize = 64;
    copy.recordSize = 64;
    for (intptr_t command : {0, 3, -1}) EXPECT_EQ(plugin.mpeRequest(command, &s), 0);
    EXPECT_EQ(plugin.mpeRequest(kGet, nullptr), 0);
    EXPECT_EQ(0, std::memcmp(&s, &copy, sizeof s));
    EXPECT_EQ(testplug::cellValues(plugin), before);
    EXPECT_TRUE(automations.empty());

    // The instrument binds no roles: nothing is ever answered or written.
    auto synth = std::make_unique<brisvane::Brisvane>();
    // The record has a valid size here and both commands are known, so the zeros below come from
    // the missing roles.
    EXPECT_FALSE(synth->hasMpe());
    for (intptr_t command : {1, 2}) {
        EXPECT_EQ(synth->mpeRequest(command, &s), 0);
        EXPECT_EQ(0, std::memcmp(&s, &copy, sizeof s));
    }
}

TEST_F(MpeSettingsTest, RoleParameterWritesOnlyRealChanges) {
    plugin.setRoleParameter(MpePlugin::kBend, 48.0f);  // already 48
    EXPECT_TRUE(automations.empty());
    EXPECT_TRUE(plugin.changes.empty());
    plugin.setRoleParameter(MpePlugin::kBend, 500.0f);  // clamped into the range
    ASSERT_EQ(automations.size(), 1u);
    // The bend range ends at 96, so 500 is stored as 96, which is 1.0 normalized.
    EXPECT_EQ(automations[0].normalized, 1.0f);
    EXPECT_EQ(plugin.paramPlain(MpePlugin::kBend), 96.0f);
    // Neither index may write or notify: the log stays at one entry.
    for (int32_t index : {-1, 6}) plugin.setRoleParameter(index, 1.0f);
    EXPECT_EQ(automations.size(), 1u);
}

}  // namespace
