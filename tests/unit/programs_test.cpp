// Program selection and names, for the instrument (no programs) and for a
// plug-in that carries a list.
#include <gtest/gtest.h>

#include <memory>

#include "engine/brisvane.h"
#include "framework_test_plugins.h"

namespace {

// The program tests share one pattern: note the state, call setProgram, then compare the parameter
// cells, currentProgram and resetPending. With no list, even the valid index 0 must write no cell
// and ask for no reset.
TEST(Programs, WithoutProgramsThereIsOneDefaultAndSelectingChangesNothing) {
    auto synth = std::make_unique<brisvane::Brisvane>();
    EXPECT_EQ(synth->numProgramsReported(), 1);
    EXPECT_EQ(synth->currentProgramName(), "Default");
    // Filled beforehand, so a call that returned true without writing the name would be noticed.
    std::string text = "stale";
    EXPECT_TRUE(synth->programName(0, text));
    EXPECT_EQ(text, "Default");
    EXPECT_FALSE(synth->programName(1, text));

    const auto before = testplug::cellValues(*synth);
    for (int32_t index : {0, 1, -1}) synth->setProgram(index);
    EXPECT_EQ(testplug::cellValues(*synth), before);
    EXPECT_EQ(synth->currentProgram, 0);
    EXPECT_FALSE(synth->resetPending.load());
}

TEST(Programs, SelectingAppliesPlainValuesAndRequestsAReset) {
    testplug::ProgramPlugin plugin;
    plugin.setProgram(0);
    EXPECT_EQ(plugin.currentProgram, 0);
    EXPECT_FLOAT_EQ(plugin.paramPlain(0), -6.0f);
    EXPECT_EQ(plugin.paramPlain(1), 12.0f);
    EXPECT_EQ(plugin.paramPlain(2), 2.0f);
    EXPECT_TRUE(plugin.resetPending.load());
    // One logged change per value of the program, as pairs of parameter index and plain value.
    ASSERT_EQ(plugin.changes.size(), 3u);
    EXPECT_EQ(plugin.changes[1], std::make_pair(1, 12.0f));

    // A shorter program leaves the parameters beyond its values alone.
    plugin.setProgram(1);
    EXPECT_EQ(plugin.currentProgram, 1);
    EXPECT_FLOAT_EQ(plugin.paramPlain(0), 3.0f);
    EXPECT_EQ(plugin.paramPlain(1), 12.0f);
    EXPECT_EQ(plugin.currentProgramName(), "Half");

    // Values beyond the parameter list are ignored.
    plugin.changes.clear();
    // The log was emptied first, so the three entries come from this call alone, one for each of
    // the three parameters.
    plugin.setProgram(2);
    EXPECT_EQ(plugin.changes.size(), 3u);
    EXPECT_EQ(plugin.paramPlain(2), 1.0f);
}

TEST(Programs, BadIndexChangesNothing) {
    testplug::ProgramPlugin plugin;
    plugin.setProgram(1);
    // Selecting program 1 raised the flag and filled the log; both are cleared so that anything
    // found later comes from the bad indices.
    plugin.resetPending.store(false);
    plugin.changes.clear();
    const auto before = testplug::cellValues(plugin);
    // The list holds programs 0 to 2, so 3 is the first index past its end.
    for (int32_t index : {-1, 3, 1000}) plugin.setProgram(index);
    EXPECT_EQ(plugin.currentProgram, 1);
    EXPECT_EQ(testplug::cellValues(plugin), before);
    EXPECT_TRUE(plugin.changes.empty());
    EXPECT_FALSE(plugin.resetPending.load());

    std::string text;
    EXPECT_TRUE(plugin.programName(2, text));
    EXPECT_EQ(text, "Extra values");
    // A failed lookup also clears the text, which still held "Extra values" from the call before.
    EXPECT_FALSE(plugin.programName(3, text));
    EXPECT_EQ(text, "");
    // A current program outside the list has an empty name.
    plugin.currentProgram = 7;
    EXPECT_EQ(plugin.currentProgramName(), "");
}

}  // namespace
