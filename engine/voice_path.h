// The code path an instance renders its unison voices with: the scalar voice
// or a lane kernel for an instruction set of this processor. Chosen once at
// construction; BRISVANE_VOICE_PATH=scalar|sse2|avx2|neon in the environment
// asks for one (a path this processor cannot run falls back to the fastest
// that it can). On 32-bit ARM the output stage takes NEON with the voices.
#pragma once

#include <cstdint>

#include "engine/lane_kernel.h"

namespace brisvane {

enum class VoicePath : int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Neon = 3 };

// The kernel of `path`; null for the scalar path or one this processor lacks.
LaneKernel laneKernelFor(VoicePath path);
bool voicePathAvailable(VoicePath path);
// The environment's choice if it can run here, else the fastest path.
VoicePath defaultVoicePath();
const char* voicePathName(VoicePath path);

}  // namespace brisvane
