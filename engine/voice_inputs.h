// What a voice reads of the engine besides the block settings: the values
// the control update derives once per chunk. Voices render later than the
// chunk that set them (see render_span.h), so each chunk's inputs are kept;
// chunks whose inputs agree bit for bit render as one stretch.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/oscillator.h"
#include "engine/voice.h"

namespace brisvane {

struct VoiceInputs {
    float pitchMod;    // semitones
    float bendFactor;  // pitch-bend frequency factor
    float fmDepth;
    float subLevel;
    float waveBlend;
    float levelA;
    float levelB;
    float pulseWidth;
    OscShape waveA;
    OscShape waveB;
    uint32_t ratioVersion;  // counts the writes of ratio
    std::array<float, kMaxUnison> ratio;
    std::array<float, kMaxUnison> gainL;
    std::array<float, kMaxUnison> gainR;
};

// Four-byte members only: no padding, so equal bytes are equal inputs.
static_assert(sizeof(VoiceInputs) == 4 * (11 + 3 * kMaxUnison), "VoiceInputs has no padding");

// The same bits give the same sound; NaN inputs compare equal to themselves.
inline bool sameInputs(const VoiceInputs& a, const VoiceInputs& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace brisvane
