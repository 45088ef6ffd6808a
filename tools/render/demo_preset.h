// The preset the demo song is played with, built into the tool from
// examples/presets/ so that the demo needs no file at run time. Empty when
// the build found no such preset.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

std::vector<uint8_t> demoPresetChunk();

}  // namespace render
