// The port layout of the LV2 plug-in, shared by the door and the bundle
// generator: the MIDI/transport input, the two audio outputs, then one
// control input per parameter in parameter index order.
#pragma once

#include <cstdint>

namespace lv2door {

constexpr const char* kPluginUri = "urn:tallowmere:brisvane";
// The files of the bundle folder.
constexpr const char* kBinaryName = "brisvane.so";
constexpr const char* kDescriptionFile = "brisvane.ttl";
constexpr const char* kPresetsFile = "presets.ttl";

enum Port : uint32_t {
    kPortControl = 0,  // atom:Sequence of MIDI and time:Position
    kPortLeft = 1,
    kPortRight = 2,
    kFirstParamPort = 3,  // parameter i is port kFirstParamPort + i
};

constexpr int32_t kNumAudioOutputs = 2;

}  // namespace lv2door
