// Indices of the instrument's 50 parameters. An index is the host's parameter
// number; the stable key in saved state is the id string of the table.
#pragma once

#include <cstdint>

namespace brisvane {

enum ParamIndex : int32_t {
    kVolume = 0,
    kVoices,
    kLayout,
    kOctaves,
    kNotes,
    kCoarse,
    kFine,
    kWave,
    kPwm,
    kSpread,
    kSpreadMode,
    kDrift,
    kDrive,
    kWidth,
    kBend,
    kSyncMode,
    kSyncRate,
    kSyncSkew,
    kFmDepth,
    kFmRatio,
    kAttack,
    kDecay,
    kSustain,
    kRelease,
    kAttackCurve,
    kDecayCurve,
    kReleaseCurve,
    kSubLevel,
    kSubOctave,
    kWheelDest,
    kWheelAmount,
    kTouchDest,
    kTouchAmount,
    kLfo1Dest,  // LFO n (0-based) field k: lfoParam(n, k)
    kLfo1Shape,
    kLfo1Speed,
    kLfo1Depth,
    kLfo2Dest,
    kLfo2Shape,
    kLfo2Speed,
    kLfo2Depth,
    kLfo3Dest,
    kLfo3Shape,
    kLfo3Speed,
    kLfo3Depth,
    kLfo4Dest,
    kLfo4Shape,
    kLfo4Speed,
    kLfo4Depth,
    kLfoMode,
    kNumParams,
};
static_assert(kLfoMode == 49 && kNumParams == 50, "host parameter numbers are fixed");

// Offsets inside one LFO's group of four parameters.
enum LfoParam : int32_t { kLfoDest = 0, kLfoShape = 1, kLfoSpeed = 2, kLfoDepth = 3, kLfoParamsPer = 4 };

constexpr int32_t lfoParam(int32_t lfo, LfoParam field) {
    return kLfo1Dest + kLfoParamsPer * lfo + field;
}
static_assert(lfoParam(1, kLfoDest) == kLfo2Dest && lfoParam(3, kLfoDepth) == kLfo4Depth, "LFO parameter block");

}  // namespace brisvane
