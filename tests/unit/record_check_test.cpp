// The host kit's check of a new effect record: what it refuses before any
// of its users allocates buffers or walks parameters by the record's counts.
#include "tools/host_kit/record_check.h"

#include <gtest/gtest.h>

#include "shell/vst_abi.h"

namespace {

// Two stubs give a usable record non-null entry points. Each case then copies that record, damages
// one field and compares both answers of the check: the problem text and whether the record may be
// closed. The answers are independent, since a record can be refused and still be closable.
intptr_t stubDispatcher(vst::EffectRecord*, int32_t, int32_t, intptr_t, void*, float) {
    return 0;
}
void stubProcess(vst::EffectRecord*, float**, float**, int32_t) {}

TEST(RecordCheck, RefusesRecordsAHostCannotUse) {
    vst::EffectRecord usable{};
    usable.magic = vst::kEffectMagic;
    usable.dispatcher = &stubDispatcher;
    usable.processReplacing = &stubProcess;
    usable.flags = vst::kFlagReplacing;
    usable.numOutputs = 2;
    usable.numParams = 50;

    // A null problem means the record is accepted. Closable turns false when the magic or the
    // dispatcher is missing; a missing processReplacing or a bad count leaves it true.
    struct Case {
        const char* what;
        void (*damage)(vst::EffectRecord&);
        const char* problem;
        bool closable;
    } cases[] = {
        {"usable", [](vst::EffectRecord&) {}, nullptr, true},
        {"no magic", [](vst::EffectRecord& e) { e.magic = 0; }, "returned an effect record without the VstP magic",
         false},
        {"no dispatcher", [](vst::EffectRecord& e) { e.dispatcher = nullptr; },
         "does not offer 32-bit processReplacing", false},
        {"no processReplacing", [](vst::EffectRecord& e) { e.processReplacing = nullptr; },
         "does not offer 32-bit processReplacing", true},
        {"replacing flag off", [](vst::EffectRecord& e) { e.flags = vst::kFlagInstrument; },
         "does not offer 32-bit processReplacing", true},
        {"no outputs", [](vst::EffectRecord& e) { e.numOutputs = 0; }, "has no audio outputs", true},
        {"65 outputs", [](vst::EffectRecord& e) { e.numOutputs = 65; },
         "reports impossible channel or parameter counts", true},
        {"negative inputs", [](vst::EffectRecord& e) { e.numInputs = -1; },
         "reports impossible channel or parameter counts", true},
        {"a million parameters", [](vst::EffectRecord& e) { e.numParams = 1000000; },
         "reports impossible channel or parameter counts", true},
        {"negative parameters", [](vst::EffectRecord& e) { e.numParams = -1; },
         "reports impossible channel or parameter counts", true},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one case's damage from reaching the next.
        vst::EffectRecord record = usable;
        c.damage(record);
        // EXPECT_STREQ compares the text, not the pointers, and a null matches nothing but another
        // null, so the usable case fails if any message comes back.
        EXPECT_STREQ(hostkit::recordProblem(&record), c.problem) << c.what;
        EXPECT_EQ(hostkit::recordClosable(&record), c.closable) << c.what;
    }
    // A null record has its own message and must be answered without reading a field.
    EXPECT_STREQ(hostkit::recordProblem(nullptr), "refused to load (VSTPluginMain returned no instance)");
    EXPECT_FALSE(hostkit::recordClosable(nullptr));
}

}  // namespace
