// The dispatcher: every host request that is not a parameter write, a
// parameter read or an audio block. Fetch the plug-in, check the index and
// the pointer, forward. Records and pointers handed over by the host are
// written with memcpy, so their alignment never matters.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/entry_callbacks.h"
#include "shell/host_text.h"

namespace shell {

namespace {

// The channel count of one MIDI connection, reported for input and output alike when the plug-in
// uses MIDI in that direction.
constexpr intptr_t kMidiChannels = 16;

// Guards each direct use of plugin.params[index] in this file, since the index comes straight from
// the host.
bool validParam(const zel::Plugin& plugin, int32_t index) {
    return index >= 0 && index < plugin.numParams();
}

// A float range bound as the host's integer field: truncated toward zero,
// saturated instead of overflowing.
int32_t truncToInt32(float v) {
    // NaN has to go first: it would pass both range checks below, and converting it to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    // 2147483520 is 2^31 - 128, the largest float below 2^31. INT32_MAX has no exact float and
    // would round up to 2^31. In range, 7.9 gives 7 and -7.9 gives -7.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Answers 1 for yes, -1 for no and 0 for don't know, which is also the reply to a question not
// listed here.
intptr_t canDo(const zel::Plugin& plugin, const char* question) {
    if (question == nullptr) return 0;
    const auto is = [question](const char* text) { return std::strcmp(question, text) == 0; };
    // The || binds tighter than the ?:, so an instrument says yes even when receivesMidi is false.
    if (is("receiveVstEvents") || is("receiveVstMidiEvent")) return plugin.isInstrument || plugin.receivesMidi ? 1 : -1;
    if (is("sendVstEvents") || is("sendVstMidiEvent")) return plugin.producesMidi ? 1 : -1;
    if (is("receiveVstTimeInfo")) return 1;
    if (is("MPE") || is("zelMPESettings")) return plugin.hasMpe() ? 1 : 0;
    if (is("bypass") || is("offline")) return -1;
    return 0;
}

// Describes one audio channel, labelled from 1: index 0 with prefix "Out" reads "Out 1". The
// record is built locally and copied out whole, so a refused request leaves the host's memory
// untouched.
intptr_t pinProperties(int32_t index, void* ptr, int32_t count, const char* prefix) {
    if (index < 0 || ptr == nullptr || index >= count) return 0;
    vst::PinProperties pin;
    std::memset(&pin, 0, sizeof pin);
    std::snprintf(pin.label, sizeof pin.label, "%s %d", prefix, index + 1);
    char shortLabel[24];  // cut to the record's 8 bytes below, as the host expects
    std::snprintf(shortLabel, sizeof shortLabel, "%s%d", prefix, index + 1);
    copyText(pin.shortLabel, shortLabel, static_cast<int32_t>(sizeof pin.shortLabel) - 1);
    // Stereo is set on the first pin of a complete pair. With 3 pins, pin 0 gets it, pin 1 is
    // merely active as its partner, and pin 2 stays mono because no pin 3 follows.
    pin.flags =
        index % 2 == 0 && index + 1 < count ? vst::pinFlag::active | vst::pinFlag::stereo : vst::pinFlag::active;
    std::memcpy(ptr, &pin, sizeof pin);
    return 1;
}

// Stepped kinds get their integer range but not the flags that announce it:
// hosts seeing those send plain numbers (8.0 for "8 voices") to
// setParameter, which expects 0..1.
intptr_t paramProperties(const zel::Plugin& plugin, int32_t index, void* ptr) {
    if (!validParam(plugin, index) || ptr == nullptr) return 0;
    const zel::ParamSpec& spec = plugin.params[static_cast<size_t>(index)];
    vst::ParamProperties props;
    // Fields the switch below leaves alone reach the host as zero, so a Float parameter reports
    // its labels and no flags or range.
    std::memset(&props, 0, sizeof props);
    copyText(props.label, spec.name, vst::kPropertyLabelChars);
    copyText(props.shortLabel, spec.name, vst::kPropertyShortLabelChars);
    switch (spec.kind) {
        case zel::ParamKind::Int:
        case zel::ParamKind::Choice:
            props.minInteger = truncToInt32(spec.min);
            props.maxInteger = truncToInt32(spec.max);
            props.stepInteger = 1;
            props.largeStepInteger = 1;
            break;
        case zel::ParamKind::Bool:
            props.flags = vst::paramFlag::isSwitch;
            break;
        case zel::ParamKind::Float:
        default:
            break;
    }
    std::memcpy(ptr, &props, sizeof props);
    return 1;
}

// The return value tells whether the program exists, so a null ptr still gets 1 for a valid index;
// it just receives no text.
intptr_t programNameIndexed(const zel::Plugin& plugin, int32_t index, void* ptr) {
    if (index < 0) return 0;
    std::string text;
    if (!plugin.programName(index, text)) return 0;
    if (ptr != nullptr) copyText(static_cast<char*>(ptr), text, vst::kProgramNameChars);
    return 1;
}

// Hands over an address, not a copy: ptr receives the location of the plug-in's own bytes and the
// result is their count. The host reads them after this call returns, so the buffer must outlive
// it.
intptr_t getChunk(zel::Plugin& plugin, void* ptr) {
    if (ptr == nullptr) return 0;
    const uint8_t* bytes = nullptr;
    const int32_t size = plugin.getChunk(&bytes);
    void* address = const_cast<uint8_t*>(bytes);
    std::memcpy(ptr, &address, sizeof address);
    return size;
}

// The dispatcher's index argument arrives here as code and selects the request; value and ptr
// belong to that request.
intptr_t vendorSpecific(zel::Plugin& plugin, int32_t code, intptr_t value, void* ptr) {
    if (code == vst::kVendorMpeSettings) return plugin.mpeRequest(value, ptr);
    if (code == vst::kVendorDescriptor) return plugin.descriptorRequest(value, ptr);
    return 0;
}

// One parameter text (unit, display, name) into a host buffer.
template <typename TextOf>
intptr_t paramText(zel::Plugin& plugin, int32_t index, void* ptr, TextOf textOf) {
    // A bad index or null buffer writes nothing, and the result is 0 either way, so the host
    // cannot tell the cases apart by it.
    if (validParam(plugin, index) && ptr != nullptr)
        copyText(static_cast<char*>(ptr), textOf(plugin.params[static_cast<size_t>(index)]), vst::kParamTextChars);
    return 0;
}

// Exceptions may pass through here; dispatcher catches them and answers 0. The record is needed
// for close alone.
intptr_t dispatch(zel::Plugin& plugin, vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value,
                  void* ptr, float opt) {
    switch (opcode) {
        case vst::op::close:
            // Deletes the plug-in and frees the record, so both plugin and effect dangle from here
            // on. Nothing may use them before the return.
            destroyEffect(effect);
            return 0;
        case vst::op::setProgram:
            // Checked at full width before narrowing: on a 64-bit build 4294967296 would otherwise
            // be cut to 0 and select program 0.
            if (value >= 0 && value <= INT32_MAX) plugin.setProgram(static_cast<int32_t>(value));
            return 0;
        case vst::op::getProgram:
            return plugin.currentProgram;
        case vst::op::getProgramName:
            if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.currentProgramName(), vst::kProgramNameChars);
            return 0;
        case vst::op::getParamUnit:
            return paramText(plugin, index, ptr, [](const zel::ParamSpec& s) { return s.unit; });
        case vst::op::getParamDisplay:
            // The display text comes from the plug-in by index, so the spec goes unused. Capturing
            // by reference is fine as paramText calls the lambda before it returns.
            return paramText(plugin, index, ptr,
                             [&](const zel::ParamSpec&) { return plugin.getParameterDisplay(index); });
        case vst::op::getParamName:
            return paramText(plugin, index, ptr, [](const zel::ParamSpec& s) { return s.name; });
        case vst::op::setSampleRate:
            // A rate that is not a finite positive number would poison every
            // coefficient the engine derives from it.
            if (std::isfinite(opt) && opt > 0.0f) plugin.setSampleRate(static_cast<double>(opt));
            return 0;
        case vst::op::setBlockSize:
            plugin.setBlockSize(static_cast<int32_t>(value));
            return 0;
        case vst::op::switchOnOff:
            // Switching off needs no action here and is still answered with 0.
            if (value != 0) plugin.resume();
            return 0;
        case vst::op::getChunk:
            return getChunk(plugin, ptr);
        case vst::op::setChunk:
            // For this opcode value is the byte count of the chunk at ptr.
            return plugin.setChunk(static_cast<const uint8_t*>(ptr), value) ? 1 : 0;
        case vst::op::processEvents:
            plugin.queueEvents(ptr);
            // Answers 1 whatever the list held; queueEvents itself ignores a null list and events
            // that are not MIDI.
            return 1;
        case vst::op::canBeAutomated:
            return validParam(plugin, index) && plugin.params[static_cast<size_t>(index)].automatable ? 1 : 0;
        case vst::op::textToParam:
            return plugin.textToValue(index, static_cast<const char*>(ptr)) ? 1 : 0;
        case vst::op::getProgramNameIndexed:
            return programNameIndexed(plugin, index, ptr);
        case vst::op::getInputPinProperties:
            return pinProperties(index, ptr, plugin.numInputs, "In");
        case vst::op::getOutputPinProperties:
            return pinProperties(index, ptr, plugin.numOutputs, "Out");
        case vst::op::getCategory:
            return plugin.isInstrument ? vst::kCategorySynth : vst::kCategoryEffect;
        case vst::op::getEffectName:
            if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.name, vst::kEffectNameChars);
            return 1;
        case vst::op::getVendorText:
            if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.vendor, vst::kVendorTextChars);
            return 1;
        case vst::op::getProductText:
            if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.name, vst::kVendorTextChars);
            return 1;
        case vst::op::getVendorVersion:
            return plugin.version;
        case vst::op::vendorSpecific:
            return vendorSpecific(plugin, index, value, ptr);
        case vst::op::canDo:
            return canDo(plugin, static_cast<const char*>(ptr));
        case vst::op::getTailSize:
            return plugin.tailSize;
        case vst::op::getParamProperties:
            return paramProperties(plugin, index, ptr);
        case vst::op::getInterfaceVersion:
            return vst::kInterfaceVersion;
        case vst::op::setProcessPrecision:
            // Only single precision is accepted, matching processReplacing, the one audio callback
            // createEffect installs.
            return value == vst::kPrecisionFloat ? 1 : 0;
        case vst::op::midiInputChannels:
            return plugin.isInstrument || plugin.receivesMidi ? kMidiChannels : 0;
        case vst::op::midiOutputChannels:
            return plugin.producesMidi ? kMidiChannels : 0;
        default:
            return 0;
    }
}

}  // namespace

// Any thread; opcode 25 on the audio thread. No exception reaches the host.
intptr_t dispatcher(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Null for a missing record as well as for one whose object has been cleared.
    zel::Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr) return 0;
    try {
        return dispatch(*plugin, effect, opcode, index, value, ptr, opt);
    } catch (...) {
        // The caller reaches this through a plain function pointer and cannot be expected to
        // handle a C++ exception, so a failure looks like an unsupported request.
        return 0;
    }
}

}  // namespace shell
