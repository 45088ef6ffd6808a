// One plug-in instance driven through its effect record, as a host drives it:
// requests, parameter values (normalized and as text), texts, state chunks,
// the life cycle, and blocks of events and audio. Nothing here allocates on
// the audio thread; texts and chunks are host-thread requests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/vst_abi.h"
#include "tools/host_kit/host.h"
#include "tools/host_kit/midi_events.h"
#include "tools/host_kit/module.h"

namespace hostkit {

class Instance {
public:
    Instance() = default;  // no instance
    // Creation only: the entry point answered from `host`, which must outlive
    // the instance. Not valid() when the plug-in refuses or there is no entry.
    Instance(EntryPoint entry, Host& host);
    Instance(const Module& module, Host& host) : Instance(module.entry(), host) {}
    ~Instance() { close(); }
    Instance(Instance&& other) noexcept;
    Instance& operator=(Instance&& other) noexcept;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return effect_ != nullptr; }
    vst::EffectRecord* effect() const { return effect_; }
    int32_t numParams() const { return effect_->numParams; }
    int32_t numInputs() const { return effect_->numInputs; }
    int32_t numOutputs() const { return effect_->numOutputs; }

    // Any request, unchanged.
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }

    // Parameters, any thread.
    void setParameter(int32_t index, float normalized) { effect_->setParameter(effect_, index, normalized); }
    float getParameter(int32_t index) const { return effect_->getParameter(effect_, index); }
    bool setParamText(int32_t index, const std::string& text);  // the plug-in's text entry

    // Texts: the answer to a text request, cut at the host's buffer size.
    std::string text(int32_t opcode, int32_t index = 0);
    std::string effectName() { return text(vst::op::getEffectName); }
    std::string vendorText() { return text(vst::op::getVendorText); }
    std::string paramName(int32_t index) { return text(vst::op::getParamName, index); }
    std::string paramUnit(int32_t index) { return text(vst::op::getParamUnit, index); }
    std::string paramDisplay(int32_t index) { return text(vst::op::getParamDisplay, index); }

    // State: a copy of the plug-in's chunk (empty when it gives none), and
    // the plug-in's answer to loading one (1 taken, 0 refused). The bytes
    // are passed as they are: the plug-in only reads them.
    std::vector<uint8_t> chunk();
    intptr_t loadChunk(const void* data, intptr_t size);
    intptr_t loadChunk(const std::vector<uint8_t>& bytes) {
        return loadChunk(bytes.data(), static_cast<intptr_t>(bytes.size()));
    }
    std::string descriptor();  // the vendor JSON descriptor; empty when unanswered

    // Life cycle.
    void open() { dispatch(vst::op::open); }
    void setSampleRate(float rate) { dispatch(vst::op::setSampleRate, 0, 0, nullptr, rate); }
    // Set sample rate, set block size, switch on.
    void start(float rate = 48000.0f, int32_t blockSize = 512);
    void switchOff() { dispatch(vst::op::switchOnOff, 0, 0); }
    void close();
    void forget() { effect_ = nullptr; }  // the record was closed behind our back

    // Audio thread.
    template <int N>
    intptr_t sendEvents(EventBatch<N>& events) {
        return dispatch(vst::op::processEvents, 0, 0, events.pointer());
    }
    void process(float** inputs, float** outputs, int32_t frames) {
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }
    // One host block: its events (sent even when there are none, as hosts
    // do), then the audio; the batch is left empty for the next block.
    template <int N>
    void block(EventBatch<N>& events, float** inputs, float** outputs, int32_t frames) {
        sendEvents(events);
        events.clear();
        process(inputs, outputs, frames);
    }

private:
    vst::EffectRecord* effect_ = nullptr;
};

}  // namespace hostkit
