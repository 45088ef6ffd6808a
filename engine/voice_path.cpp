// Processor detection for the voice paths. On 32-bit ARM, NEON is optional
// (Debian's baseline lacks it), so it is asked of the kernel's hardware
// capabilities; on x86_64 AVX2 is asked of the processor.
#include "engine/voice_path.h"

#include <cstdlib>
#include <cstring>

#if defined(__arm__)
#include <sys/auxv.h>
#ifndef HWCAP_NEON
// Bit 12 of the AT_HWCAP word, for system headers that lack the name.
#define HWCAP_NEON (1 << 12)
#endif
#endif

namespace brisvane {

namespace {

// Asks about the processor alone; paths of another architecture have no case here and end in the
// default, false.
bool processorHas(VoicePath path) {
    switch (path) {
        case VoicePath::Scalar:
            return true;
#if defined(__x86_64__) || defined(__i386__)
        case VoicePath::Sse2:
            return true;
        case VoicePath::Avx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2") != 0;
#elif defined(__aarch64__)
        case VoicePath::Neon:
            return true;
#elif defined(__arm__)
        case VoicePath::Neon:
            // getauxval gives 0 when the entry is absent, which reads as no NEON.
            return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
        default:
            return false;
    }
}

// Null for Scalar, which has no lane kernel.
LaneKernel builtKernel(VoicePath path) {
    switch (path) {
        case VoicePath::Sse2:
            return sse2LaneKernel();
        case VoicePath::Avx2:
            return avx2LaneKernel();
        case VoicePath::Neon:
            return neonLaneKernel();
        default:
            return nullptr;
    }
}

// The order is the preference; Scalar stays last because it is available everywhere and would end
// the search early.
constexpr VoicePath kFastestFirst[] = {VoicePath::Avx2, VoicePath::Neon, VoicePath::Sse2, VoicePath::Scalar};

}  // namespace

bool voicePathAvailable(VoicePath path) {
    return path == VoicePath::Scalar || (builtKernel(path) != nullptr && processorHas(path));
}

// Null means either an unavailable path or Scalar, so a caller cannot tell the two apart by the
// result.
LaneKernel laneKernelFor(VoicePath path) {
    return voicePathAvailable(path) ? builtKernel(path) : nullptr;
}

// These are also the spellings that BRISVANE_VOICE_PATH is matched against, case-sensitively.
const char* voicePathName(VoicePath path) {
    switch (path) {
        case VoicePath::Sse2:
            return "sse2";
        case VoicePath::Avx2:
            return "avx2";
        case VoicePath::Neon:
            return "neon";
        default:
            return "scalar";
    }
}

VoicePath defaultVoicePath() {
    // An unknown or unavailable name is ignored: "neon" on x86_64 falls through to the search
    // below.
    if (const char* wanted = std::getenv("BRISVANE_VOICE_PATH")) {
        for (VoicePath path : kFastestFirst)
            if (std::strcmp(wanted, voicePathName(path)) == 0 && voicePathAvailable(path)) return path;
    }
    for (VoicePath path : kFastestFirst)
        if (voicePathAvailable(path)) return path;
    return VoicePath::Scalar;
}

}  // namespace brisvane
