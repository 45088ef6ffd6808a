// The LV2 door: the exported descriptor and its callbacks. Each one fetches
// the instance from the handle, checks what it was given and forwards to the
// plug-in; no exception leaves any of them.
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/brisvane.h"
#include "framework/audio_block.h"
#include "lv2/atom_input.h"
#include "lv2/host_position.h"
#include "lv2/ports.h"
#include "lv2/uris.h"

namespace lv2door {

namespace {

// The block's transport is what the host's position objects said; produced
// MIDI has no port to go to.
class PositionBlockHost final : public zel::BlockHost {
public:
    explicit PositionBlockHost(const HostPosition& position) : position_(position) {}
    void readTransport(zel::ProcessContext& context) override { position_.describe(context); }
    void sendEvents() override {}

private:
    const HostPosition& position_;
};

struct Instance {
    std::unique_ptr<zel::Plugin> plugin;
    Uris uris;
    HostPosition position;
    const LV2_Atom_Sequence* control = nullptr;
    float* outputs[kNumAudioOutputs] = {};
    std::vector<const float*> paramPorts;  // null until the host connects one
    std::vector<float> lastRead;           // the port value last handed to the store
};

Instance* instanceOf(LV2_Handle handle) {
    return static_cast<Instance*>(handle);
}

const LV2_URID_Map* findMap(const LV2_Feature* const* features) {
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
        if (features[i]->URI != nullptr && std::strcmp(features[i]->URI, LV2_URID__map) == 0)
            return static_cast<const LV2_URID_Map*>(features[i]->data);
    return nullptr;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Audio thread. A value that changed goes through the plain-value store,
// which refuses a NaN and clamps into the parameter's range.
void readControls(Instance& self) {
    zel::Plugin& plugin = *self.plugin;
    for (size_t i = 0; i < self.paramPorts.size(); ++i) {
        const float* port = self.paramPorts[i];
        if (port == nullptr) continue;
        const float value = *port;
        if (sameBits(value, self.lastRead[i])) continue;
        self.lastRead[i] = value;
        plugin.setParameterPlain(static_cast<int32_t>(i), value);
    }
}

// Creation only.
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features) {
    try {
        const LV2_URID_Map* map = findMap(features);
        // A rate that is not a finite positive number would poison every
        // coefficient the engine derives from it.
        if (map == nullptr || map->map == nullptr || !(std::isfinite(sampleRate) && sampleRate > 0.0)) return nullptr;
        auto self = std::make_unique<Instance>();
        self->plugin = std::make_unique<brisvane::Brisvane>();
        self->uris = mapUris(*map);
        const auto count = static_cast<size_t>(self->plugin->numParams());
        self->paramPorts.assign(count, nullptr);
        // Not a value any port holds before the first run reads it.
        self->lastRead.assign(count, std::numeric_limits<float>::quiet_NaN());
        self->plugin->setSampleRate(sampleRate);
        return self.release();
    } catch (...) {
        return nullptr;
    }
}

// Audio thread or creation; any port may be connected again before any run.
void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    Instance* self = instanceOf(handle);
    if (self == nullptr) return;
    switch (port) {
        case kPortControl:
            self->control = static_cast<const LV2_Atom_Sequence*>(data);
            return;
        case kPortLeft:
        case kPortRight:
            self->outputs[port - kPortLeft] = static_cast<float*>(data);
            return;
        default:
            if (port - kFirstParamPort < self->paramPorts.size())
                self->paramPorts[port - kFirstParamPort] = static_cast<const float*>(data);
            return;
    }
}

// Creation: the switch-on of a fresh or deactivated instance. The values a
// host set before it are taken first, as a VST host's values set before its
// switch-on are.
void activate(LV2_Handle handle) {
    Instance* self = instanceOf(handle);
    if (self == nullptr) return;
    try {
        readControls(*self);
        self->plugin->resume();
    } catch (...) {
    }
}

// Audio thread.
void run(LV2_Handle handle, uint32_t numFrames) {
    Instance* self = instanceOf(handle);
    if (self == nullptr || numFrames < 1) return;
    try {
        readControls(*self);
        zel::Plugin& plugin = *self->plugin;
        if (self->control != nullptr) readAtomInput(*self->control, self->uris, plugin, self->position);
        const auto frames = static_cast<int32_t>(numFrames > 0x7fffffffu ? 0x7fffffffu : numFrames);
        PositionBlockHost host(self->position);
        zel::runBlock(plugin, nullptr, self->outputs, frames, host);
        self->position.advance(frames, plugin.sampleRate.load(std::memory_order_relaxed));
    } catch (...) {
    }
}

// Creation only.
void cleanup(LV2_Handle handle) {
    delete instanceOf(handle);
}

// Any thread: the plug-in offers no extension interface.
const void* extensionData(const char*) {
    return nullptr;
}

constexpr LV2_Descriptor kDescriptor = {
    kPluginUri, &instantiate, &connectPort, &activate, &run, nullptr, &cleanup, &extensionData,
};

}  // namespace

}  // namespace lv2door

// Any thread: the host walks the plug-ins of the binary by index.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &lv2door::kDescriptor : nullptr;
}
