// Our own definitions of the VST 2.x binary interface: the records a host and
// a plug-in exchange, the opcodes in both directions, flag bits and text
// limits. Written from the interface's published behaviour; nothing else in
// the tree names a raw opcode or record offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/four_cc.h"

namespace vst {

struct EffectRecord;

using HostCallback = intptr_t (*)(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt);
using DispatcherProc = intptr_t (*)(EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                    float opt);
using SetParameterProc = void (*)(EffectRecord* effect, int32_t index, float value);
using GetParameterProc = float (*)(EffectRecord* effect, int32_t index);
using ProcessProc = void (*)(EffectRecord* effect, float** inputs, float** outputs, int32_t numFrames);
using ProcessDoubleProc = void (*)(EffectRecord* effect, double** inputs, double** outputs, int32_t numFrames);

using zel::fourCC;

constexpr int32_t kEffectMagic = fourCC('V', 's', 't', 'P');

// Effect record flag bits.
constexpr int32_t kFlagReplacing = 0x10;    // 32-bit float processReplacing
constexpr int32_t kFlagChunks = 0x20;       // state exchanged as opaque chunks
constexpr int32_t kFlagInstrument = 0x100;  // a synthesizer

// The record a plug-in hands to the host. Natural alignment: 144 bytes on a
// 32-bit target, 192 bytes on a 64-bit one.
struct EffectRecord {
    int32_t magic;
    DispatcherProc dispatcher;
    void* processAccumulating;  // unsupported, always null
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueId;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(sizeof(void*) == 8 ? sizeof(EffectRecord) == 192 : sizeof(EffectRecord) == 144, "effect record layout");
static_assert(offsetof(EffectRecord, future) + 56 == sizeof(EffectRecord), "effect record tail");

// Requests the host sends through the dispatcher.
namespace op {
constexpr int32_t open = 0;
constexpr int32_t close = 1;
constexpr int32_t setProgram = 2;
constexpr int32_t getProgram = 3;
constexpr int32_t setProgramName = 4;
constexpr int32_t getProgramName = 5;
constexpr int32_t getParamUnit = 6;
constexpr int32_t getParamDisplay = 7;
constexpr int32_t getParamName = 8;
constexpr int32_t setSampleRate = 10;
constexpr int32_t setBlockSize = 11;
constexpr int32_t switchOnOff = 12;
constexpr int32_t getChunk = 23;
constexpr int32_t setChunk = 24;
constexpr int32_t processEvents = 25;
constexpr int32_t canBeAutomated = 26;
constexpr int32_t textToParam = 27;
constexpr int32_t getProgramNameIndexed = 29;
constexpr int32_t getInputPinProperties = 33;
constexpr int32_t getOutputPinProperties = 34;
constexpr int32_t getCategory = 35;
constexpr int32_t setBypass = 44;
constexpr int32_t getEffectName = 45;
constexpr int32_t getVendorText = 47;
constexpr int32_t getProductText = 48;
constexpr int32_t getVendorVersion = 49;
constexpr int32_t vendorSpecific = 50;
constexpr int32_t canDo = 51;
constexpr int32_t getTailSize = 52;
constexpr int32_t getParamProperties = 56;
constexpr int32_t getInterfaceVersion = 58;
constexpr int32_t startProcess = 71;
constexpr int32_t stopProcess = 72;
constexpr int32_t setProcessPrecision = 77;
constexpr int32_t midiInputChannels = 78;
constexpr int32_t midiOutputChannels = 79;
}  // namespace op

// Requests the plug-in sends to the host.
namespace hostOp {
constexpr int32_t automate = 0;
constexpr int32_t version = 1;
constexpr int32_t getTime = 7;
constexpr int32_t processEvents = 8;
constexpr int32_t updateDisplay = 42;
}  // namespace hostOp

constexpr intptr_t kInterfaceVersion = 2400;
constexpr intptr_t kCategoryEffect = 1;
constexpr intptr_t kCategorySynth = 2;
constexpr int32_t kPrecisionFloat = 0;

// Vendor-specific request codes (dispatcher index of op::vendorSpecific).
constexpr int32_t kVendorMpeSettings = fourCC('M', 'P', 'E', 's');
constexpr int32_t kVendorDescriptor = fourCC('Z', 'E', 'l', 's');

// Text limits: characters copied before the terminating zero.
constexpr int32_t kProgramNameChars = 24;
constexpr int32_t kEffectNameChars = 32;
constexpr int32_t kVendorTextChars = 64;
constexpr int32_t kParamTextChars = 31;
constexpr int32_t kPropertyLabelChars = 63;
constexpr int32_t kPropertyShortLabelChars = 7;

// Events.
constexpr int32_t kEventTypeMidi = 1;

struct Event {  // the common head of every event record
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};

struct MidiEvent {
    int32_t type;  // kEventTypeMidi
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    uint8_t midiData[4];
    int8_t detune;
    uint8_t noteOffVelocity;
    uint8_t reserved1;
    uint8_t reserved2;
};
static_assert(sizeof(MidiEvent) == 32, "MIDI event record");
static_assert(sizeof(Event) == 32, "event record");

// An event list: a count, a reserved word, then `count` event pointers. The
// host's list is variable-length; ours has room for N pointers.
template <int N>
struct EventList {
    int32_t numEvents;
    intptr_t reserved;
    Event* events[N];
};
using EventListHead = EventList<2>;  // the shape a host's list starts with
constexpr size_t kEventListPointersOffset = offsetof(EventListHead, events);

// Host time record.
struct TimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};

namespace timeFlag {
constexpr int32_t transportChanged = 0x1;
constexpr int32_t playing = 0x2;
constexpr int32_t cycleActive = 0x4;
constexpr int32_t recording = 0x8;
constexpr int32_t ppqValid = 0x200;
constexpr int32_t tempoValid = 0x400;
constexpr int32_t barsValid = 0x800;
constexpr int32_t cycleValid = 0x1000;
constexpr int32_t timeSigValid = 0x2000;
// What the block wrapper asks for: positions, tempo, bars, cycle, signature.
constexpr intptr_t requestMask = ppqValid | tempoValid | barsValid | cycleValid | timeSigValid;
}  // namespace timeFlag
static_assert(timeFlag::requestMask == 0x3E00, "time request mask");

// Pin properties, 128 bytes.
struct PinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert(sizeof(PinProperties) == 128, "pin properties record");

namespace pinFlag {
constexpr int32_t active = 0x1;
constexpr int32_t stereo = 0x2;
}  // namespace pinFlag

// Parameter properties, 152 bytes.
struct ParamProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};
static_assert(sizeof(ParamProperties) == 152, "parameter properties record");

namespace paramFlag {
constexpr int32_t isSwitch = 0x1;
constexpr int32_t usesIntegerMinMax = 0x2;
constexpr int32_t usesIntStep = 0x8;
}  // namespace paramFlag

}  // namespace vst

// The one symbol the library exports.
extern "C" vst::EffectRecord* VSTPluginMain(vst::HostCallback hostCallback);
