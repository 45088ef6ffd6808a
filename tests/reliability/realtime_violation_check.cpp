// The real-time checks mean something only if a violation inside a scope is
// caught: an allocation by the test itself, and one made by the plug-in (a
// request that builds text), must both end the process with a report. Built
// only in the RealtimeSanitizer build; every other reliability test there runs
// its audio-thread calls inside such scopes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "driver.h"

namespace reliability {
namespace {

TEST(RealtimeSanitizer, ReportsAnAllocationInTheScope) {
    void* (*volatile allocate)(size_t) = &std::malloc;
    EXPECT_DEATH(
        {
            RealtimeScope realtime;
            std::free(allocate(64));
        },
        "RealtimeSanitizer: unsafe-library-call");
}

TEST(RealtimeSanitizer, SeesThePluginsOwnAllocations) {
    Synth synth(moduleEntry());
    ASSERT_TRUE(synth.valid());
    EXPECT_DEATH(
        {
            const char* text = nullptr;
            RealtimeScope realtime;
            synth.dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 1, &text);
        },
        "RealtimeSanitizer: unsafe-library-call.*/framework/descriptor");
}

}  // namespace
}  // namespace reliability
