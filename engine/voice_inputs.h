// What a voice reads of the engine besides the block settings: the values
// the control update derives once per chunk. Voices render later than the
// chunk that set them (see render_span.h), so each chunk's inputs are kept;
// chunks whose controls agree bit for bit render as one stretch.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/float_bits.h"
#include "engine/oscillator.h"
#include "engine/voice.h"

namespace brisvane {

// The values themselves, and the unison tables by the count of their writes.
struct VoiceControls {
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
    uint32_t ratioVersion;  // counts the writes of the unison ratios
    uint32_t gainVersion;   // counts the writes of the unison pan gains
};

// Four-byte members only: no padding, so equal bytes are equal controls.
static_assert(sizeof(VoiceControls) == 4 * 12, "VoiceControls has no padding");

// The same bits give the same sound; NaN values compare equal to themselves.
inline bool sameControls(const VoiceControls& a, const VoiceControls& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The controls with the tables they count: what a voice renders from.
struct VoiceInputs : VoiceControls {
    std::array<float, kMaxUnison> ratio;
    std::array<float, kMaxUnison> gainL;
    std::array<float, kMaxUnison> gainR;
    // The largest ratio, where every ratio is finite and +0 or more (an
    // increment is then at most the base step times it); else infinity.
    float ratioBound;
    bool centred;  // every oscillator's two pan gains have the same bits
    // The pitch modulation keeps every voice's pitch inside exp2's inline
    // range (see kBoundedPitchMod).
    bool pitchBounded;
};

// Coarse tuning, fine tuning and the note keep a voice within 110
// semitones of A4; with at most this much pitch modulation a voice's
// octaves stay well inside exp2's inline range of +-128.
constexpr float kBoundedPitchMod = 1000.0f;

// Frames of a voice under one set of inputs; a voice's runs follow one
// another.
struct VoiceRun {
    const VoiceInputs* in;
    int32_t n;
};

// Whether runs of these inputs take the same waveform pair, FM and sub, so
// that one lane kernel call can hold both as segments.
// b's pitch must be bounded, as the first's of a call is.
inline bool shareCall(const VoiceInputs& a, const VoiceInputs& b) {
    return a.waveA == b.waveA && a.waveB == b.waveB && (a.waveBlend > 0.0f) == (b.waveBlend > 0.0f) &&
           sameFloatBits(a.fmDepth, b.fmDepth) && sameFloatBits(a.subLevel, b.subLevel) && b.pitchBounded;
}

}  // namespace brisvane
