// What the two fuzz targets do with one input, shared by the libFuzzer
// programs (static library) and the corpus replay of the normal suite
// (built module). Each answers "" when every check held, else what failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver.h"

namespace reliability {

// The input is a state chunk: loaded into a fresh instance, which must stay
// sound, and, when accepted, save and load again without a change.
std::string runChunkInput(EntryPoint entry, const uint8_t* data, size_t size);

// The input is a stream of host operations (see op_stream.cpp): dispatcher
// requests with buffers of the sizes the interface promises, parameter
// writes and reads, event lists, blocks of -4 to 4096 frames and host time
// records, all decoded from the bytes.
std::string runOpStream(EntryPoint entry, const uint8_t* data, size_t size);

}  // namespace reliability
