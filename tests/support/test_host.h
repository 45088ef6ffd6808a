// What the black-box tests add to the host kit: the built plug-in as a
// default module, and stereo output buffers of a fixed size.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/host_kit/host.h"
#include "tools/host_kit/instance.h"
#include "tools/host_kit/midi_events.h"
#include "tools/host_kit/module.h"

namespace testhost {

#ifdef BRISVANE_MODULE_PATH
// The library this build made, loaded the way a host loads it.
struct BuiltModule : hostkit::Module {
    BuiltModule() : hostkit::Module(BRISVANE_MODULE_PATH) {}
};
#endif

struct StereoBuffers {
    explicit StereoBuffers(int32_t frames) : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames)) {
        channels[0] = left.data();
        channels[1] = right.data();
    }
    std::vector<float> left, right;
    float* channels[2];
};

}  // namespace testhost
