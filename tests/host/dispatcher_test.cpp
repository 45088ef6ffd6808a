// The dispatcher as a host sees it, through the built library: fixed
// answers, capabilities, texts, programs, pins, parameter properties, chunks
// and the vendor requests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/test_host.h"

using namespace testhost;
using hostkit::Host;
using hostkit::Instance;

namespace {

// Sends opcodes to the built plug-in through a host-side instance and compares both the returned
// number and the bytes left in the caller's memory. Output buffers are filled beforehand with a
// known byte, so a test can tell an exact answer from one that writes too much. The fixture gives
// each test its own module, host and instance, so parameter changes do not carry over. An answer
// of 0 does not by itself mean failure, as parameter texts are written with it, so the memory has
// to be checked as well.
constexpr char kMarker = '\x5A';

// A host text buffer filled with a marker, so bytes written past the
// terminating zero show up.
struct TextBuffer {
    char bytes[256];
    TextBuffer() { std::memset(bytes, kMarker, sizeof bytes); }
    // Bounded by the buffer, so a missing terminator gives a 256-character text and not a read
    // past the end.
    std::string text() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
    // The text, its zero, and nothing written after it.
    bool holdsExactly(const std::string& expected) const {
        if (text() != expected) return false;
        // Starts one past the terminator. For "dB", bytes 0 and 1 are the text, byte 2 is the
        // zero, and bytes 3 to 255 must still hold the marker.
        for (size_t i = expected.size() + 1; i < sizeof bytes; ++i)
            if (bytes[i] != kMarker) return false;
        return true;
    }
    bool untouched() const {
        for (char c : bytes)
            if (c != kMarker) return false;
        return true;
    }
};

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override {
        // The members are built before SetUp runs, so these checks come after the instance has
        // been created. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(module.loaded()) << module.error();
        ASSERT_TRUE(plugin.valid());
    }
    BuiltModule module;
    Host host;
    // Declared last because it is built from the other two; members are destroyed in reverse
    // order, so the instance goes before the module and the host.
    Instance plugin{module, host};
};

TEST_F(Dispatcher, FixedAnswersAndOpcodesOutsideTheTable) {
    struct Case {
        int32_t opcode;
        intptr_t value;
        intptr_t answer;
    } cases[] = {
        {vst::op::getInterfaceVersion, 0, 2400},
        {vst::op::getCategory, 0, 2},
        {vst::op::getVendorVersion, 0, 1330},
        {vst::op::getTailSize, 0, 0},
        {vst::op::getProgram, 0, 0},
        {vst::op::setProcessPrecision, 0, 1},
        {vst::op::setProcessPrecision, 1, 0},
        {vst::op::midiInputChannels, 0, 16},
        {vst::op::midiOutputChannels, 0, 0},
        // Outside the table: open, rename program, editor and identify
        // requests, bypass, start/stop processing, and beyond the range.
        {vst::op::open, 0, 0},
        {vst::op::setProgramName, 0, 0},
        {9, 0, 0},
        {13, 0, 0},
        {17, 0, 0},
        {22, 0, 0},
        {vst::op::setBypass, 1, 0},
        {vst::op::startProcess, 0, 0},
        {vst::op::stopProcess, 0, 0},
        {80, 0, 0},
        {1000, 0, 0},
        {-1, 0, 0},
        {INT32_MIN, 0, 0},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        EXPECT_EQ(plugin.dispatch(c.opcode, 0, c.value, buffer.bytes), c.answer) << c.opcode;
        if (c.answer == 0) {
            EXPECT_TRUE(buffer.untouched()) << c.opcode;
        }
    }
}

TEST_F(Dispatcher, RecordWithoutObjectAnswersZeroToEverything) {
    vst::EffectRecord orphan = *plugin.effect();
    orphan.object = nullptr;
    TextBuffer buffer;
    // Covers each opcode from -1 to 80, and both ends also count as outside the table in the
    // fixed-answer test. Value 1 and a real buffer are passed, so the zeros cannot be put down to
    // missing arguments.
    for (int32_t opcode = -1; opcode <= 80; ++opcode)
        EXPECT_EQ(orphan.dispatcher(&orphan, opcode, 0, 1, buffer.bytes, 48000.0f), 0) << opcode;
    EXPECT_TRUE(buffer.untouched());
    EXPECT_EQ(orphan.dispatcher(nullptr, vst::op::getInterfaceVersion, 0, 0, nullptr, 0.0f), 0);
}

TEST_F(Dispatcher, CapabilityAnswers) {
    struct Case {
        const char* question;
        intptr_t answer;
    } cases[] = {
        {"receiveVstEvents", 1},   {"receiveVstMidiEvent", 1},
        {"sendVstEvents", -1},     {"sendVstMidiEvent", -1},
        {"receiveVstTimeInfo", 1}, {"MPE", 0},
        {"zelMPESettings", 0},     {"bypass", -1},
        {"offline", -1},           {"Bypass", 0},
        {"receiveVstEvent", 0},    {"", 0},
        {"midiProgramNames", 0},
    };
    // Names match whole and by case: "bypass" answers -1 but "Bypass" 0, and "receiveVstEvent"
    // without its last letter also 0. A definite no is -1, while 0 covers names the plug-in does
    // not know.
    for (const Case& c : cases) {
        char question[64];
        std::snprintf(question, sizeof question, "%s", c.question);
        EXPECT_EQ(plugin.dispatch(vst::op::canDo, 0, 0, question), c.answer) << c.question;
    }
    EXPECT_EQ(plugin.dispatch(vst::op::canDo, 0, 0, nullptr), 0);
}

TEST_F(Dispatcher, IdentityAndParameterTexts) {
    struct Case {
        int32_t opcode, index;
        intptr_t answer;
        const char* text;
    } cases[] = {
        {vst::op::getEffectName, 0, 1, "Brisvane"},  {vst::op::getVendorText, 0, 1, "Tallowmere"},
        {vst::op::getProductText, 0, 1, "Brisvane"}, {vst::op::getParamName, 43, 0, "LFO3 Speed"},
        {vst::op::getParamUnit, 0, 0, "dB"},         {vst::op::getParamUnit, 1, 0, ""},
        {vst::op::getParamDisplay, 0, 0, "-3.0"},    {vst::op::getParamDisplay, 2, 0, "Unison"},
        {vst::op::getParamDisplay, 7, 0, "Saw"},     {vst::op::getParamDisplay, 35, 0, "2.00"},
        {vst::op::getProgramName, 0, 0, "Default"},
    };
    for (const Case& c : cases) {
        TextBuffer buffer;
        // Effect, vendor and product texts answer 1, while parameter and program texts answer 0
        // although they are written, so the answer alone cannot show success.
        EXPECT_EQ(plugin.dispatch(c.opcode, c.index, 0, buffer.bytes), c.answer) << c.opcode;
        EXPECT_TRUE(buffer.holdsExactly(c.text)) << c.opcode << " " << c.index << ": " << buffer.text();
    }
    // Bad indices and null pointers write nothing and answer 0.
    for (int32_t opcode : {vst::op::getParamUnit, vst::op::getParamDisplay, vst::op::getParamName}) {
        for (int32_t index : {-1, 50, INT32_MAX}) {
            TextBuffer buffer;
            EXPECT_EQ(plugin.dispatch(opcode, index, 0, buffer.bytes), 0);
            EXPECT_TRUE(buffer.untouched()) << opcode << " " << index;
        }
        EXPECT_EQ(plugin.dispatch(opcode, 0, 0, nullptr), 0);
    }
    EXPECT_EQ(plugin.dispatch(vst::op::getProgramName, 0, 0, nullptr), 0);
}

TEST_F(Dispatcher, TextEntryAndAutomation) {
    char text[] = "-12 dB";
    EXPECT_EQ(plugin.dispatch(vst::op::textToParam, 0, 0, text), 1);
    // -12 lies 28 above a bottom of -40 in a range 46 wide, so the normalised value is 28/46,
    // about 0.609. The unit in the typed text is accepted.
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 28.0f / 46.0f);
    char fifths[] = "Fifths";
    EXPECT_EQ(plugin.dispatch(vst::op::textToParam, 2, 0, fifths), 1);
    // The last of three choices, index 2 in a range of 0 to 2, so 2/2 is exactly 1.0 and needs no
    // tolerance.
    EXPECT_EQ(plugin.getParameter(2), 1.0f);
    char junk[] = "abc";
    EXPECT_EQ(plugin.dispatch(vst::op::textToParam, 0, 0, junk), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::textToParam, 0, 0, nullptr), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::textToParam, 50, 0, text), 0);
    EXPECT_FLOAT_EQ(plugin.getParameter(0), 28.0f / 46.0f);

    EXPECT_EQ(plugin.dispatch(vst::op::canBeAutomated, 0), 1);
    EXPECT_EQ(plugin.dispatch(vst::op::canBeAutomated, 49), 1);
    EXPECT_EQ(plugin.dispatch(vst::op::canBeAutomated, 50), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::canBeAutomated, -1), 0);
}

TEST_F(Dispatcher, ProgramRequestsWithoutPrograms) {
    TextBuffer name;
    EXPECT_EQ(plugin.dispatch(vst::op::getProgramNameIndexed, 0, 0, name.bytes), 1);
    EXPECT_TRUE(name.holdsExactly("Default"));
    // The answer tells that the program exists and does not depend on the buffer, so null still
    // gives 1.
    EXPECT_EQ(plugin.dispatch(vst::op::getProgramNameIndexed, 0, 0, nullptr), 1);
    for (int32_t index : {1, -1}) {
        TextBuffer buffer;
        EXPECT_EQ(plugin.dispatch(vst::op::getProgramNameIndexed, index, 0, buffer.bytes), 0);
        EXPECT_TRUE(buffer.untouched());
    }
    const float before = plugin.getParameter(0);
    char newName[] = "Mine";
    EXPECT_EQ(plugin.dispatch(vst::op::setProgramName, 0, 0, newName), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::setProgram, 0, 0), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::getProgram), 0);
    EXPECT_EQ(plugin.getParameter(0), before);
    TextBuffer current;
    plugin.dispatch(vst::op::getProgramName, 0, 0, current.bytes);
    EXPECT_TRUE(current.holdsExactly("Default"));
}

TEST_F(Dispatcher, PinPropertiesByteForByte) {
    auto expected = [](const char* label, const char* shortLabel, int32_t flags) {
        vst::PinProperties pin;
        // Zeroing the whole record first also sets the bytes after each label, which would
        // otherwise hold chance values and upset the byte-wise comparison.
        std::memset(&pin, 0, sizeof pin);
        std::strcpy(pin.label, label);
        std::strcpy(pin.shortLabel, shortLabel);
        pin.flags = flags;
        return pin;
    };
    const vst::PinProperties out1 = expected("Out 1", "Out1", 3), out2 = expected("Out 2", "Out2", 1);
    for (const auto& [index, want] : {std::pair{0, &out1}, std::pair{1, &out2}}) {
        // The 8 extra bytes hold 0xAA, and the first of them is checked afterwards to catch a
        // write past the record's end.
        unsigned char record[sizeof(vst::PinProperties) + 8];
        std::memset(record, 0xAA, sizeof record);
        EXPECT_EQ(plugin.dispatch(vst::op::getOutputPinProperties, index, 0, record), 1);
        EXPECT_EQ(0, std::memcmp(record, want, sizeof(vst::PinProperties))) << index;
        EXPECT_EQ(record[sizeof(vst::PinProperties)], 0xAA);
    }
    TextBuffer buffer;
    EXPECT_EQ(plugin.dispatch(vst::op::getOutputPinProperties, 2, 0, buffer.bytes), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::getOutputPinProperties, -1, 0, buffer.bytes), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::getInputPinProperties, 0, 0, buffer.bytes), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::getOutputPinProperties, 0, 0, nullptr), 0);
    EXPECT_TRUE(buffer.untouched());
}

TEST_F(Dispatcher, ParameterPropertiesByteForByte) {
    struct Case {
        int32_t index;
        const char* label;
        const char* shortLabel;
        int32_t minInteger, maxInteger, steps;
    } cases[] = {
        {0, "Volume", "Volume", 0, 0, 0},     // Float: label only
        {1, "Voices", "Voices", 1, 16, 1},    // Int
        {5, "Coarse", "Coarse", -36, 36, 1},  // Int with a negative minimum
        {2, "Layout", "Layout", 0, 2, 1},     // Choice
        {30, "Wheel Amount", "Wheel A", 0, 0, 0},
    };
    for (const Case& c : cases) {
        vst::ParamProperties want;
        std::memset(&want, 0, sizeof want);
        std::strcpy(want.label, c.label);
        // The short label is cut after 7 characters, so "Wheel Amount" becomes "Wheel A" while
        // "Volume" fits whole.
        std::strcpy(want.shortLabel, c.shortLabel);
        want.minInteger = c.minInteger;
        want.maxInteger = c.maxInteger;
        want.stepInteger = c.steps;
        want.largeStepInteger = c.steps;
        // Stepped kinds carry their range without the integer flags: hosts
        // that see them send plain numbers to setParameter.
        want.flags = 0;
        unsigned char record[sizeof(vst::ParamProperties)];
        // With 0xAA everywhere, a field the plug-in left unwritten fails the comparison, even
        // where 0 is the right value.
        std::memset(record, 0xAA, sizeof record);
        EXPECT_EQ(plugin.dispatch(vst::op::getParamProperties, c.index, 0, record), 1);
        EXPECT_EQ(0, std::memcmp(record, &want, sizeof want)) << c.label;
    }
    TextBuffer buffer;
    EXPECT_EQ(plugin.dispatch(vst::op::getParamProperties, 50, 0, buffer.bytes), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::getParamProperties, -1, 0, buffer.bytes), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::getParamProperties, 0, 0, nullptr), 0);
    EXPECT_TRUE(buffer.untouched());
}

TEST_F(Dispatcher, ChunkThroughTheHostInterface) {
    void* data = nullptr;
    // The plug-in stores a pointer to the chunk through the argument and answers its size in
    // bytes; the host supplies only the place for the pointer, not the memory.
    const intptr_t size = plugin.dispatch(vst::op::getChunk, 0, 0, &data);
    ASSERT_EQ(size, 827);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(0, std::memcmp(data, "ZELP", 4));
    EXPECT_EQ(plugin.dispatch(vst::op::getChunk, 0, 0, nullptr), 0);

    // Copied before the parameter changes, so that the restore does not rely on the plug-in's
    // memory staying as it was.
    const std::vector<uint8_t> saved(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    const float volume = plugin.getParameter(0);
    plugin.setParameter(0, 0.1f);
    EXPECT_EQ(plugin.dispatch(vst::op::setChunk, 0, size, const_cast<uint8_t*>(saved.data())), 1);
    EXPECT_EQ(plugin.getParameter(0), volume);
    // A cut-off chunk, a negative size and a null pointer are each refused, the first even though
    // its 11 bytes begin like a good one.
    EXPECT_EQ(plugin.dispatch(vst::op::setChunk, 0, 11, const_cast<uint8_t*>(saved.data())), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::setChunk, 0, -5, const_cast<uint8_t*>(saved.data())), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::setChunk, 0, size, nullptr), 0);
}

TEST_F(Dispatcher, VendorRequests) {
    const char* text = nullptr;
    const intptr_t length = plugin.dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 1, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(text));
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the text free to change.
    EXPECT_EQ(std::string(text).rfind("{\"sdkTools\":1,\"name\":\"Brisvane\"", 0), 0u);

    std::vector<float> values(50);
    EXPECT_EQ(plugin.dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 3, values.data()), 50);
    // These are plain values, not the 0 to 1 kind: volume reads -3.0, as its display text does.
    EXPECT_EQ(values[0], -3.0f);

    // The instrument has no MPE settings: every request answers 0 and the
    // record stays as the host filled it.
    for (intptr_t command : {0, 1, 2, 3}) {
        int32_t record[16];
        std::memset(record, 0x11, sizeof record);
        // 64 is the size of the record in bytes, 16 * 4; the other fields keep the 0x11 filling so
        // that a write to them shows.
        record[0] = 64;
        int32_t copy[16];
        std::memcpy(copy, record, sizeof record);
        EXPECT_EQ(plugin.dispatch(vst::op::vendorSpecific, vst::kVendorMpeSettings, command, record), 0);
        EXPECT_EQ(0, std::memcmp(record, copy, sizeof record));
    }
    TextBuffer buffer;
    EXPECT_EQ(plugin.dispatch(vst::op::vendorSpecific, vst::fourCC('a', 'b', 'c', 'd'), 1, buffer.bytes), 0);
    EXPECT_EQ(plugin.dispatch(vst::op::vendorSpecific, 0, 1, buffer.bytes), 0);
    EXPECT_TRUE(buffer.untouched());
}

}  // namespace
