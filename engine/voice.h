// One voice: its envelope and the state of its unison oscillators, FM
// modulator and sub-oscillator. Copied whole when a stolen voice moves to the
// tail pool, so it carries its own copies of the sample rate.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/envelope.h"

namespace brisvane {

constexpr int32_t kMaxUnison = 16;

// The inputs the oscillator steps were last derived from: the same inputs
// give the same bits, so the steps are derived again only when one differs.
struct PitchKey {
    float semitones = NAN;  // never equal: the first chunk derives them
    float bend = 0.0f;
    float rate = 0.0f;
    uint32_t ratios = 0;  // the engine's unison ratio version
};

// The envelope comes last: its attack memory is large, and the fields
// before it stay within short load offsets.
struct Voice {
    float sampleRate = 44100.0f;  // for the FM modulator step
    float fmFreq = 440.0f;        // Hz
    float fmStep = 440.0f / 44100.0f;
    float fmPhase = 0.0f;
    std::array<float, kMaxUnison> phase{};  // 0..1 per unison oscillator
    std::array<float, kMaxUnison> step{};   // per-sample increment
    PitchKey pitchKey;
    float freq = 0.0f;       // Hz, for pitchKey
    float baseStep = 0.0f;   // freq per sample at the engine's rate
    float syncPhase = 0.0f;  // periodic re-sync timer
    float subPhase = 0.0f;
    float velocityGain = 1.0f;
    int32_t note = -1;
    Envelope env;
};

}  // namespace brisvane
