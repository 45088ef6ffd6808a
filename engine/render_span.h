// The stretch of a block whose voices have not rendered yet. The control
// update, the envelopes and the note handling run chunk by chunk as events
// arrive; the oscillators of a voice render only when an event is about to
// change the voice, or when the span ends. A voice then renders all its
// pending chunks at once, one call for each run of chunks with the same
// inputs, so events that cut a block into many short chunks do not cut
// every voice's work with them.
//
// An envelope whose stage surely goes on through a chunk leaves its ticks
// late: they run in one call, for all its late chunks, when its voice
// renders or before an event that may change an envelope.
//
// A voice rendered early by an event goes into its own buffers. The span's
// end takes the voices in voice order, adding each one's buffers and
// rendering its remaining chunks straight into the outputs, and then runs
// the output stage chunk by chunk: every frame gets the same sum in the same
// order as if each chunk had rendered all its voices in turn.
#pragma once

#include <array>
#include <cstdint>

#include "engine/voice_inputs.h"

namespace brisvane {

constexpr int32_t kSpanFrames = 128;  // at most, then the span ends
constexpr int32_t kSpanInputs = 32;   // distinct chunk inputs, at most
constexpr int32_t kSpanVoices = 16;   // one for each voice, a bit each in a mask

struct SpanChunk {
    int32_t start;   // frame in the span
    int32_t n;       // frames
    int32_t inputs;  // index into RenderSpan::inputs; -1 when no voice sounds
    float drive;     // the output stage's inputs of this chunk
    float ampMod;
};

struct RenderSpan {
    float* left = nullptr;  // the block's outputs at the span's first frame
    float* right = nullptr;
    bool stereo = false;
    int32_t frames = 0;
    int32_t numChunks = 0;
    int32_t numInputs = 0;
    // chunks[numChunks].start is the span's frame count.
    std::array<SpanChunk, kSpanFrames + 1> chunks{};
    std::array<VoiceInputs, kSpanInputs> inputs{};
    // inputs[i]'s chunks end at chunk inputsEnd[i]: the voices' chunks with
    // the same inputs run on up to there (a silent chunk between chunks with
    // the same inputs is in no voice's chunks).
    std::array<int32_t, kSpanInputs> inputsEnd{};
    // Inputs that can share a lane kernel call (shareCall) with the ones
    // logged before them share the index of the first: inputsGroup[i] is i
    // or inputsGroup[i - 1].
    std::array<int32_t, kSpanInputs> inputsGroup{};
    alignas(16) std::array<float, kSpanFrames> notesGain{};  // per frame
    // notesGain[0, notesUniformEnd) all hold the bits of notesUniform, so a
    // chunk inside it with that gain leaves the array as it is.
    float notesUniform = 0.0f;
    int32_t notesUniformEnd = 0;
    // The controls of now are those of the span's last inputs; cleared by
    // whatever may change them (the control update writing them, a block
    // start, an event).
    bool controlsLogged = false;
    uint32_t pendingVoices = 0;  // bit k: voice k has chunks to render
    uint32_t mixedVoices = 0;    // bit k: voice k wrote into its buffers
    uint32_t lastLogged = 0;     // bit k: voice k is in the span's last chunk
    // bit k: voice k's envelope has ticks to catch up on, from envFrom[k]
    // to the span's last frame; its stage holds through them, and through
    // envRoom[k] ticks from envFrom[k].
    uint32_t envLate = 0;
    std::array<int32_t, kSpanVoices> envFrom{};
    std::array<int32_t, kSpanVoices> envRoom{};
    // Voice k's pending chunks [first, end), and the frames [from, to) it
    // wrote into its buffers; a voice in the last chunk has its end there
    // (numChunks), whatever pendingEnd holds.
    std::array<int32_t, kSpanVoices> pendingFirst{};
    std::array<int32_t, kSpanVoices> pendingEnd{};
    std::array<int32_t, kSpanVoices> mixFrom{};
    std::array<int32_t, kSpanVoices> mixTo{};
    alignas(16) float env[kSpanVoices][kSpanFrames] = {};  // envelope values, ticked chunk by chunk
    alignas(16) float mixL[kSpanVoices][kSpanFrames] = {};
    alignas(16) float mixR[kSpanVoices][kSpanFrames] = {};
};

}  // namespace brisvane
