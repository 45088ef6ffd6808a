// The unison stack: per-oscillator tuning (detune spread, octave and fifth
// layouts, drift) and the equal-power pan law that fans the oscillators out
// across the stereo field.
#pragma once

#include <array>
#include <cstdint>

#include "engine/voice.h"

namespace brisvane {

// Semitone offsets of the "Fifths" layout, cycled through 2 x octaves entries.
constexpr std::array<int32_t, 12> fifthsTable = {0, 7, 12, 19, 24, 31, 36, 43, 48, 55, 60, 67};

enum UnisonLayout : int32_t { kLayoutUnison = 0, kLayoutOctaves = 1, kLayoutFifths = 2 };
enum SpreadMode : int32_t { kSpreadEven = 0, kSpreadRandom = 1 };

using UnisonLanes = std::array<float, kMaxUnison>;

// Semitone offset of oscillator i; octaves is 1..6.
int32_t unisonSemitones(int32_t i, UnisonLayout layout, int32_t octaves);

struct UnisonTuning {
    int32_t count;
    UnisonLayout layout;
    int32_t octaves;
    SpreadMode spreadMode;
    float spread;  // 0..1, full spread is +-40 cents at the outer oscillators
    float drift;   // 0..1, full drift is +-20 cents
};

// Frequency ratio of the sounding oscillators (the first tuning.count, at
// least one); the entries past them are left as they are.
void unisonRatios(const UnisonTuning& tuning, const UnisonLanes& spreadRandom, const UnisonLanes& driftValue,
                  UnisonLanes& ratio);

// Left and right gains of all 16 oscillators for `count` sounding ones at
// stereo width 0..1: pairs fan out left first, and the total is 0.5 / sqrt(count).
void unisonPanGains(int32_t count, float width, UnisonLanes& gainL, UnisonLanes& gainR);

// The two tables' functions of one instruction set: each gives the bits of
// the baseline's unisonRatios and unisonPanGains.
struct UnisonTables {
    void (*ratios)(const UnisonTuning& tuning, const UnisonLanes& spreadRandom, const UnisonLanes& driftValue,
                   UnisonLanes& ratio);
    void (*panGains)(int32_t count, float width, UnisonLanes& gainL, UnisonLanes& gainR);
};

UnisonTables baselineUnisonTables();
// Eight oscillators at a time; null functions where AVX2 is not part of the
// build. For processors that have it only.
UnisonTables avx2UnisonTables();

}  // namespace brisvane
