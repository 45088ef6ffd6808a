// The library as a host sees it: load, entry point, record, parameters, close.
#include <gtest/gtest.h>

#include <cmath>

#include "support/test_host.h"
#include "tools/host_kit/record_check.h"

using namespace testhost;
using hostkit::Host;
using hostkit::Instance;

namespace {

TEST(EntryPoint, RecordDescribesTheInstrument) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded()) << module.error();
    // Created by hand: the host kit links its records to its host through
    // the user pointer, and the plug-in must leave that pointer alone.
    vst::EffectRecord* e = module.entry()(&hostkit::hostCallback);
    // The assert stops the test here, because the lines below read through this pointer.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(hostkit::recordProblem(e), nullptr);
    EXPECT_EQ(e->magic, 0x56737450);
    EXPECT_EQ(e->numParams, 50);
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numInputs, 0);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->flags, 0x130);
    EXPECT_EQ(e->uniqueId, 0x5972646E);
    EXPECT_EQ(e->version, 1330);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(e->ioRatio, 1.0f);
    EXPECT_NE(e->object, nullptr);
    EXPECT_EQ(e->user, nullptr);
    EXPECT_EQ(e->processAccumulating, nullptr);
    EXPECT_EQ(e->processDoubleReplacing, nullptr);
    EXPECT_NE(e->dispatcher, nullptr);
    EXPECT_NE(e->processReplacing, nullptr);
    for (char c : e->future) EXPECT_EQ(c, 0);
    // No Instance owns this record, so the test sends close itself, as its last use of e.
    EXPECT_EQ(e->dispatcher(e, vst::op::close, 0, 0, nullptr, 0.0f), 0);
}

TEST(EntryPoint, HostThatRefusesGetsNoInstance) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    Host host;
    // Set before the Instance is built, because the version question is asked during creation. An
    // answer of 0 must yield no record, after exactly one question.
    host.versionAnswer = 0;
    Instance plugin(module, host);
    EXPECT_FALSE(plugin.valid());
    EXPECT_EQ(host.versionQuestions, 1);
}

TEST(EntryPoint, NullCallbackStillCreatesAnInstance) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    // A null callback is not a refusal: with no host to ask, creation must go ahead, whereas a
    // host that answers 0 gets nothing.
    vst::EffectRecord* e = module.entry()(nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->numParams, 50);
    float out[2][64] = {};
    float* outputs[2] = {out[0], out[1]};
    e->processReplacing(e, nullptr, outputs, 64);  // no host requests possible
    EXPECT_EQ(e->dispatcher(e, vst::op::close, 0, 0, nullptr, 0.0f), 0);
}

TEST(EntryPoint, ParameterWritesAreClampedAndReadBack) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    Host host;
    Instance plugin(module, host);
    // The comparison is exact, so 0.25 must come back bit for bit, while 1.5 stores 1.0 and
    // negative infinity stores 0.0.
    struct Case {
        float written, stored;
    } cases[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {1e30f, 1.0f}, {-INFINITY, 0.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        plugin.setParameter(3, c.written);
        EXPECT_EQ(plugin.getParameter(3), c.stored) << c.written;
    }
    // A mid-range value goes in first, so an ignored NaN (still 0.5) can be told from one clamped
    // to 0 or 1.
    plugin.setParameter(3, 0.5f);
    plugin.setParameter(3, NAN);  // ignored: a NaN never reaches a cell
    EXPECT_EQ(plugin.getParameter(3), 0.5f);
}

TEST(EntryPoint, BadParameterIndicesChangeNothing) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    Host host;
    Instance plugin(module, host);
    std::vector<float> before;
    for (int i = 0; i < 50; ++i) before.push_back(plugin.getParameter(i));
    // -1 and 50 lie just outside the valid 0..49; the two extremes would expose index arithmetic
    // that overflows. Reading a bad index gives 0, not the 0.9 just written.
    for (int index : {-1, 50, INT32_MIN, INT32_MAX}) {
        plugin.setParameter(index, 0.9f);
        EXPECT_EQ(plugin.getParameter(index), 0.0f);
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(plugin.getParameter(i), before[static_cast<size_t>(i)]);
}

TEST(EntryPoint, NullObjectIsAnsweredWithZero) {
    vst::EffectRecord empty{};
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    Host host;
    Instance plugin(module, host);
    // The copy keeps the plug-in's real function pointers and loses only its object. The original
    // record stays intact, so plugin can still be closed normally.
    empty = *plugin.effect();
    empty.object = nullptr;
    EXPECT_EQ(empty.dispatcher(&empty, vst::op::close, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(empty.getParameter(&empty, 0), 0.0f);
    empty.setParameter(&empty, 0, 0.5f);
    // Prefilled with ones so that a write shows: even silence would turn buffer[0] into 0.
    float buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    float* outputs[2] = {buffer, buffer};
    empty.processReplacing(&empty, nullptr, outputs, 8);
    EXPECT_EQ(buffer[0], 1.0f);
}

TEST(EntryPoint, InstancesAreIndependent) {
    BuiltModule module;
    ASSERT_TRUE(module.loaded());
    Host host;
    Instance a(module, host), b(module, host);
    // Both writes come before either read; storage shared between instances would make a return
    // 0.9.
    a.setParameter(0, 0.1f);
    b.setParameter(0, 0.9f);
    EXPECT_EQ(a.getParameter(0), 0.1f);
    EXPECT_EQ(b.getParameter(0), 0.9f);
}

}  // namespace
