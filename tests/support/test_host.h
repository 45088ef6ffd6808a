// A small host for black-box tests: loads the built plug-in with dlopen,
// answers the plug-in's requests, and wraps the record's callbacks.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shell/vst_abi.h"

namespace testhost {

using EntryPoint = vst::EffectRecord* (*)(vst::HostCallback);

// What the fake host answers and what it saw. One per test; the callback
// finds it through a thread-local pointer because the plug-in passes only the
// record (and null during the version question).
struct HostState {
    intptr_t versionAnswer = 2400;
    bool answerTime = false;
    vst::TimeInfo time{};
    int32_t versionQuestions = 0;
    int32_t timeRequests = 0;
    int32_t displayUpdates = 0;
    int32_t automations = 0;
    int32_t lastAutomateIndex = -1;
    float lastAutomateValue = 0.0f;
    int32_t otherRequests = 0;
};

inline thread_local HostState* currentHost = nullptr;

inline intptr_t hostCallback(vst::EffectRecord*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    HostState* host = currentHost;
    if (host == nullptr) return opcode == vst::hostOp::version ? 2400 : 0;
    switch (opcode) {
        case vst::hostOp::version:
            ++host->versionQuestions;
            return host->versionAnswer;
        case vst::hostOp::getTime:
            ++host->timeRequests;
            return host->answerTime ? reinterpret_cast<intptr_t>(&host->time) : 0;
        case vst::hostOp::updateDisplay:
            ++host->displayUpdates;
            return 1;
        case vst::hostOp::automate:
            ++host->automations;
            host->lastAutomateIndex = index;
            host->lastAutomateValue = opt;
            return 0;
        default:
            ++host->otherRequests;
            return 0;
    }
}

// The loaded library; dlclose on destruction.
class Module {
public:
#ifdef BRISVANE_MODULE_PATH
    Module() : Module(BRISVANE_MODULE_PATH) {}
#endif
    explicit Module(const char* path) {
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) entry_ = reinterpret_cast<EntryPoint>(dlsym(handle_, "VSTPluginMain"));
    }
    ~Module() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool loaded() const {
        return entry_ != nullptr;
    }
    EntryPoint entry() const {
        return entry_;
    }
    void* handle() const {
        return handle_;
    }

private:
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
};

// One plug-in instance driven through its record.
class Instance {
public:
    Instance(const Module& module, HostState& host, vst::HostCallback callback = &hostCallback) : host_(host) {
        currentHost = &host_;
        effect_ = module.entry()(callback);
    }
    ~Instance() { close(); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    vst::EffectRecord* effect() const { return effect_; }
    bool valid() const { return effect_ != nullptr; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        currentHost = &host_;
        return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
    }
    void setParameter(int32_t index, float value) { effect_->setParameter(effect_, index, value); }
    float getParameter(int32_t index) { return effect_->getParameter(effect_, index); }
    void process(float** inputs, float** outputs, int32_t frames) {
        currentHost = &host_;
        effect_->processReplacing(effect_, inputs, outputs, frames);
    }

    // Switch on at `rate` with `blockSize` frames per block.
    void start(float rate = 48000.0f, int32_t blockSize = 512) {
        dispatch(vst::op::setSampleRate, 0, 0, nullptr, rate);
        dispatch(vst::op::setBlockSize, 0, blockSize);
        dispatch(vst::op::switchOnOff, 0, 1);
    }

    void close() {
        if (effect_ != nullptr) {
            dispatch(vst::op::close);
            effect_ = nullptr;
        }
    }

private:
    HostState& host_;
    vst::EffectRecord* effect_ = nullptr;
};

// Builds host MIDI event lists without allocating once constructed.
template <int N>
struct EventBatch {
    vst::EventList<N> list{};
    vst::MidiEvent events[N]{};

    void clear() { list.numEvents = 0; }
    void add(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
        if (list.numEvents >= N) return;
        vst::MidiEvent& e = events[list.numEvents];
        e = vst::MidiEvent{};
        e.type = vst::kEventTypeMidi;
        e.byteSize = sizeof(vst::MidiEvent);
        e.deltaFrames = frame;
        e.midiData[0] = status;
        e.midiData[1] = data1;
        e.midiData[2] = data2;
        list.events[list.numEvents] = reinterpret_cast<vst::Event*>(&e);
        ++list.numEvents;
    }
    void* pointer() { return &list; }
};

// Stereo output buffers of a fixed size.
struct StereoBuffers {
    explicit StereoBuffers(int32_t frames) : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)) {
        channels[0] = left.data();
        channels[1] = right.data();
    }
    std::vector<float> left, right;
    float* channels[2];
};

}  // namespace testhost
