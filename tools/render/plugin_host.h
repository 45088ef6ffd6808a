// The renderer's plug-in: one instance made ready through the host kit
// (library loaded, record checked, open sent) and switched off and closed at
// the end. It answers the plug-in's time requests with the song's transport,
// and turns every failure to load into a PluginError.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/vst_abi.h"
#include "tools/host_kit/host.h"
#include "tools/host_kit/midi_events.h"
#include "tools/host_kit/opened_plugin.h"

namespace render {

class PluginError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr int32_t kMaxEventsPerBlock = 1024;  // the plug-in's limit per block
using EventBatch = hostkit::EventBatch<kMaxEventsPerBlock>;

class PluginHost {
public:
    // Throws PluginError when the library cannot be loaded, has no entry
    // point, or refuses to create a usable instance.
    explicit PluginHost(const std::string& path);
    ~PluginHost();  // switches off and closes the instance, then unloads the library
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    int32_t numParams() const { return instance().numParams(); }
    int32_t numInputs() const { return instance().numInputs(); }
    int32_t numOutputs() const { return instance().numOutputs(); }
    const std::string& path() const { return plugin_.module.path(); }

    std::string effectName() { return instance().effectName(); }
    std::string paramName(int32_t index) { return instance().paramName(index); }
    std::string paramUnit(int32_t index) { return instance().paramUnit(index); }
    std::string paramDisplay(int32_t index) { return instance().paramDisplay(index); }
    bool setParamText(int32_t index, const std::string& text) { return instance().setParamText(index, text); }
    float getParameter(int32_t index) const { return instance().getParameter(index); }

    std::vector<uint8_t> getChunk() { return instance().chunk(); }  // empty when the plug-in has none
    bool setChunk(const std::vector<uint8_t>& chunk) { return instance().loadChunk(chunk) != 0; }
    std::string descriptor() { return instance().descriptor(); }

    // Set sample rate, set block size, switch on.
    void start(double sampleRate, int32_t blockSize) { instance().start(static_cast<float>(sampleRate), blockSize); }

    // Audio thread: the block's events (emptied for the next), then the audio.
    void block(EventBatch& events, float** inputs, float** outputs, int32_t frames) {
        instance().block(events, inputs, outputs, frames);
    }

    // The record answered to the plug-in's get-time requests.
    vst::TimeInfo& timeInfo() { return host_.time; }
    // What the plug-in asked of the host.
    const hostkit::Host& requests() const { return host_; }

private:
    hostkit::Instance& instance() { return plugin_.instance; }
    const hostkit::Instance& instance() const { return plugin_.instance; }

    hostkit::Host host_;  // made before the instance, which refers to it
    hostkit::OpenedPlugin plugin_;
};

}  // namespace render
