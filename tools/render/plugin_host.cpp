// The host side of the VST 2.x interface, for one instance.
#include "plugin_host.h"

#include <dlfcn.h>

#include <cstring>

namespace render {

namespace {

using EntryPoint = vst::EffectRecord* (*)(vst::HostCallback);

// Room for any text answer: the plug-in's limits are at most 64 characters,
// and some plug-ins write more than they should.
constexpr size_t kTextBuffer = 256;

// Sanity bounds on what a record may report: the host allocates buffers and
// walks parameters by these counts.
constexpr int32_t kMaxChannels = 64;
constexpr int32_t kMaxParams = 100000;

}  // namespace

PluginHost::PluginHost(const std::string& path)
    : path_(path), eventList_(std::make_unique<vst::EventList<kMaxEventsPerBlock>>()) {
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        const char* reason = dlerror();
        throw PluginError("cannot load plug-in " + path + ": " + (reason != nullptr ? reason : "unknown error"));
    }
    auto entry = reinterpret_cast<EntryPoint>(dlsym(library_, "VSTPluginMain"));
    if (entry == nullptr) {
        dlclose(library_);
        throw PluginError(path + " is not a VST 2.x plug-in: it exports no VSTPluginMain");
    }
    effect_ = entry(&PluginHost::callback);
    const char* problem = nullptr;
    if (effect_ == nullptr) {
        problem = "refused to load (VSTPluginMain returned no instance)";
    } else if (effect_->magic != vst::kEffectMagic) {
        problem = "returned an effect record without the VstP magic";
    } else if (effect_->dispatcher == nullptr || effect_->processReplacing == nullptr ||
               (effect_->flags & vst::kFlagReplacing) == 0) {
        problem = "does not offer 32-bit processReplacing";
    } else if (effect_->numOutputs < 1) {
        problem = "has no audio outputs";
    } else if (effect_->numOutputs > kMaxChannels || effect_->numInputs < 0 || effect_->numInputs > kMaxChannels ||
               effect_->numParams < 0 || effect_->numParams > kMaxParams) {
        problem = "reports impossible channel or parameter counts";
    }
    if (problem != nullptr) {
        if (effect_ != nullptr && effect_->magic == vst::kEffectMagic && effect_->dispatcher != nullptr) {
            dispatch(vst::op::close);
        }
        dlclose(library_);
        throw PluginError(path + " " + problem);
    }
    effect_->user = this;
    dispatch(vst::op::open);
}

PluginHost::~PluginHost() {
    dispatch(vst::op::switchOnOff, 0, 0);
    dispatch(vst::op::close);
    dlclose(library_);
}

// Plug-in's thread (creation, dispatcher calls and audio blocks alike).
intptr_t PluginHost::callback(vst::EffectRecord* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst::hostOp::version) return vst::kInterfaceVersion;
    PluginHost* host = effect != nullptr ? static_cast<PluginHost*>(effect->user) : nullptr;
    if (host == nullptr) return 0;
    switch (opcode) {
        case vst::hostOp::getTime:
            ++host->requests_.timeRequests;
            return reinterpret_cast<intptr_t>(&host->time_);
        case vst::hostOp::updateDisplay:
            ++host->requests_.displayUpdates;
            return 1;
        case vst::hostOp::automate:
            ++host->requests_.automations;
            return 0;
        default:
            return 0;
    }
}

intptr_t PluginHost::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginHost::text(int32_t opcode, int32_t index) {
    char buffer[kTextBuffer] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[kTextBuffer - 1] = '\0';
    return buffer;
}

std::string PluginHost::effectName() {
    return text(vst::op::getEffectName, 0);
}
std::string PluginHost::paramName(int32_t index) {
    return text(vst::op::getParamName, index);
}
std::string PluginHost::paramUnit(int32_t index) {
    return text(vst::op::getParamUnit, index);
}
std::string PluginHost::paramDisplay(int32_t index) {
    return text(vst::op::getParamDisplay, index);
}

bool PluginHost::setParamText(int32_t index, const std::string& text) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    return dispatch(vst::op::textToParam, index, 0, copy.data()) != 0;
}

float PluginHost::getParameter(int32_t index) {
    return effect_->getParameter(effect_, index);
}

std::vector<uint8_t> PluginHost::getChunk() {
    void* data = nullptr;
    const intptr_t size = dispatch(vst::op::getChunk, 0, 0, &data);
    if (size <= 0 || data == nullptr) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool PluginHost::setChunk(const std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> copy = chunk;  // the plug-in takes a non-const pointer
    return dispatch(vst::op::setChunk, 0, static_cast<intptr_t>(copy.size()), copy.data()) != 0;
}

std::string PluginHost::descriptor() {
    const char* json = nullptr;
    const intptr_t length = dispatch(vst::op::vendorSpecific, vst::kVendorDescriptor, 1, &json);
    if (length <= 0 || json == nullptr) return {};
    return std::string(json, strnlen(json, static_cast<size_t>(length)));
}

void PluginHost::start(double sampleRate, int32_t blockSize) {
    dispatch(vst::op::setSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
    dispatch(vst::op::setBlockSize, 0, blockSize);
    dispatch(vst::op::switchOnOff, 0, 1);
}

void PluginHost::sendEvents(const vst::MidiEvent* events, int32_t count) {
    vst::EventList<kMaxEventsPerBlock>& list = *eventList_;
    list.numEvents = count < kMaxEventsPerBlock ? count : kMaxEventsPerBlock;
    list.reserved = 0;
    for (int32_t i = 0; i < list.numEvents; ++i) {
        // The list holds mutable pointers by the interface's definition; the
        // plug-in only reads them.
        list.events[i] = reinterpret_cast<vst::Event*>(const_cast<vst::MidiEvent*>(&events[i]));
    }
    dispatch(vst::op::processEvents, 0, 0, &list);
}

void PluginHost::process(float** inputs, float** outputs, int32_t frames) {
    effect_->processReplacing(effect_, inputs, outputs, frames);
}

}  // namespace render
