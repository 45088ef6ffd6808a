// One voice: its envelope and the state of its unison oscillators, FM
// modulator and sub-oscillator. Copied whole when a stolen voice moves to the
// tail pool, so it carries its own copies of the sample rate.
#pragma once

#include <array>
#include <cstdint>

#include "engine/envelope.h"

namespace brisvane {

constexpr int32_t kMaxUnison = 16;

struct Voice {
    Envelope env;
    float sampleRate = 44100.0f;  // for the FM modulator step
    float fmFreq = 440.0f;        // Hz
    float fmStep = 440.0f / 44100.0f;
    float fmPhase = 0.0f;
    std::array<float, kMaxUnison> phase{};  // 0..1 per unison oscillator
    std::array<float, kMaxUnison> step{};   // per-sample increment
    float syncPhase = 0.0f;                 // periodic re-sync timer
    float subPhase = 0.0f;
    float velocityGain = 1.0f;
    int32_t note = -1;
};

}  // namespace brisvane
