// One plug-in instance loaded as a host loads it: dlopen, VSTPluginMain, and
// from then on only the effect record's dispatcher and callbacks. Answers
// the plug-in's requests (interface version, time info, update display,
// automate) and wraps the requests this tool sends.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/vst_abi.h"

namespace render {

class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int32_t kMaxEventsPerBlock = 1024;

// What the plug-in asked of the host, for the summary and for tests.
struct HostRequests {
    int32_t timeRequests = 0;
    int32_t displayUpdates = 0;
    int32_t automations = 0;
};

class PluginHost {
public:
    // Throws PluginError when the library cannot be loaded, has no entry
    // point, or refuses to create an instance.
    explicit PluginHost(const std::string& path);
    ~PluginHost();  // closes the instance, then unloads the library
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    int32_t numParams() const { return effect_->numParams; }
    int32_t numInputs() const { return effect_->numInputs; }
    int32_t numOutputs() const { return effect_->numOutputs; }
    const std::string& path() const { return path_; }

    std::string effectName();
    std::string paramName(int32_t index);
    std::string paramUnit(int32_t index);
    std::string paramDisplay(int32_t index);
    bool setParamText(int32_t index, const std::string& text);  // text entry
    float getParameter(int32_t index);

    std::vector<uint8_t> getChunk();  // empty when the plug-in has none
    bool setChunk(const std::vector<uint8_t>& chunk);
    std::string descriptor();  // the vendor JSON descriptor; empty when unanswered

    // Set sample rate, set block size, switch on.
    void start(double sampleRate, int32_t blockSize);

    // Audio thread: queue events (at most kMaxEventsPerBlock), then render.
    void sendEvents(const vst::MidiEvent* events, int32_t count);
    void process(float** inputs, float** outputs, int32_t frames);

    // The record answered to the plug-in's get-time requests.
    vst::TimeInfo& timeInfo() { return time_; }
    const HostRequests& requests() const { return requests_; }

private:
    static intptr_t callback(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                             float opt);
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f);
    std::string text(int32_t opcode, int32_t index);

    std::string path_;
    void* library_ = nullptr;
    vst::EffectRecord* effect_ = nullptr;
    vst::TimeInfo time_{};
    HostRequests requests_;
    std::unique_ptr<vst::EventList<kMaxEventsPerBlock>> eventList_;
};

}  // namespace render
