// The FM modulator's sine table: one cycle of 1024 points plus the closing
// point, shared read-only by every voice of every instance.
#pragma once

#include <cstdint>

namespace brisvane {

constexpr int32_t kFmTableSize = 1024;

// Built on first use (thread-safe); identical for all instances.
const float* fmSineTable();

}  // namespace brisvane
