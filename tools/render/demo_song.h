// The demo song played when no MIDI file is given: nine bars of pedalled
// chords under a melody, with a mod-wheel sweep over the middle bars and a
// ritardando into the final chord. Shipped as examples/demo.mid.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

std::vector<uint8_t> demoSongBytes();

}  // namespace render
