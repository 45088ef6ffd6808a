// The engine's lifecycle and render loop: prepare, reset, process, and
// renderRange, which cuts a stretch of the block into chunks of at most
// kChunk frames with the control-rate update at the start of each chunk and
// logs them into the render span (render_span.h), where the voices and the
// output stage render. The stages live in their own files.
#include <algorithm>
#include <cmath>

#include "engine/brisvane.h"
#include "engine/output_stage.h"
#include "engine/param_index.h"

namespace brisvane {

namespace {

// Controller and smoothing state that prepare and reset both start afresh.
void restartSmoothing(Brisvane& synth) {
    synth.volumeTarget = decibelsToGain(synth.paramPlain(kVolume));
    synth.volumeGain = synth.volumeTarget;
    synth.modWheel = 0.0f;
    synth.channelPressure = 0.0f;
    synth.notePressure.fill(0.0f);
    synth.pressureStale = true;
    synth.wheelSmoothed = 0.0f;
    synth.pressureSmoothed = 0.0f;
    for (Lfo& lfo : synth.lfos) {
        lfo.phase = 0.0f;
        lfo.value = 0.0f;
    }
    synth.outputPrimed = false;
}

// Whether the event leaves every envelope as it is, so that late envelope
// ticks (render_span.h) may wait past it: pressure, pitch bend and the
// controllers other than the pedal and the ones that end notes move only
// controller values, and a note-on changes only voices that it renders
// first. Anything else, a note-off above all, may release any envelope.
bool leavesEnvelopes(const zel::TimedEvent& event) {
    switch (event.status & 0xF0) {
        case 0x90:
            return event.data2 != 0;
        case 0xA0:
        case 0xD0:
        case 0xE0:
            return true;
        case 0xB0: {
            constexpr uint8_t kPedal = 64, kAllSoundOff = 120, kAllNotesOff = 123;
            return event.data1 != kPedal && event.data1 != kAllSoundOff && event.data1 != kAllNotesOff;
        }
        default:
            return false;
    }
}

}  // namespace

// Audio thread or switch-on. The block size does not matter to the engine.
void Brisvane::prepare(double rate, int32_t) {
    renderRate = static_cast<float>(rate);
    // Tail voices keep the rate they were copied with.
    for (int32_t k = 0; k < kNumMainVoices; ++k) {
        Voice& voice = voices[static_cast<size_t>(k)];
        envSetRate(voice.env, renderRate);
        voice.sampleRate = renderRate;
        voice.fmStep = voice.fmFreq / renderRate;
    }
    const float volumeSmoothingSamples = 0.01f * renderRate;  // 10 ms
    volumeCoef = volumeSmoothingSamples <= 1.0f ? 1.0f : 1.0f - std::exp(-1.0f / volumeSmoothingSamples);
    blockSettingsStale = true;  // the envelope steps follow the rate
    restartSmoothing(*this);
}

// Audio thread or switch-on. Tail voices that are fading go on fading.
void Brisvane::reset() {
    for (int32_t k = 0; k < kNumMainVoices; ++k) {
        Voice& voice = voices[static_cast<size_t>(k)];
        voice.env.state = EnvStage::Idle;
        voice.env.pos = 0.0;
        voice.env.startLevel = 0.0f;
        voice.env.level = 0.0f;
        voice.syncPhase = 0.0f;
        voice.note = -1;
    }
    for (NoteSlot& slot : noteSlots) freeSlot(slot);
    noteCounter = 0;
    sustainPedal = false;
    lastNote = -1;
    restartSmoothing(*this);
}

// Audio thread. Outputs arrive cleared, events sorted with frames inside the
// block; each event takes effect at its own frame, after the frames before it
// have been rendered.
void Brisvane::process(zel::ProcessContext& ctx) {
    blockUpdate(ctx);
    span.left = nullptr;  // nowhere to render
    if (ctx.outputs != nullptr && ctx.numOutputs >= 1 && ctx.outputs[0] != nullptr) {
        span.left = ctx.outputs[0];
        span.right = ctx.numOutputs >= 2 ? ctx.outputs[1] : span.left;
        span.stereo = span.left != span.right;
    }
    int32_t pos = 0;
    for (int32_t i = 0; i < ctx.numEvents; ++i) {
        const zel::TimedEvent& event = ctx.events[i];
        // The block wrapper already bounds frames; this keeps any other
        // caller inside the buffers.
        const int32_t frame = std::min(event.frame, ctx.numFrames);
        if (frame > pos) {
            renderRange(pos, frame);
            pos = frame;
        }
        if (!leavesEnvelopes(event)) catchUpEnvelopes(span.envLate);
        handleMidiEvent(event);
        span.controlsLogged = false;  // a bend changes what the voices read
    }
    renderRange(pos, ctx.numFrames);
    endSpan();
}

// Audio thread. Frames [start, end) of the block, chunk by chunk, into the
// render span.
void Brisvane::renderRange(int32_t start, int32_t end) {
    if (span.left == nullptr) return;
    // Voices start only at events, between ranges, and end only inside a
    // chunk: a silent range stays silent to its end.
    uint32_t sounding = soundingVoices();
    while (start < end) {
        const int32_t n = std::min(end - start, kChunk);
        if (span.frames + n > kSpanFrames) endSpan();
        controlUpdate(n, sounding != 0);
        notesGain += (notesGainTarget - notesGain) * 0.2f;
        start += n;
        if (sounding == 0 && span.numChunks == 0) {
            // Nothing waits to render before a silent chunk at the span's
            // start: its output stage runs now, and the span starts after it.
            outputStage(span.left, span.right, n, true);
            span.left += n;
            span.right += n;
            continue;
        }
        sounding = logChunk(n, sounding);
    }
}

uint32_t Brisvane::soundingVoices() const {
    uint32_t sounding = 0;
#pragma GCC unroll 16
    for (int32_t k = 0; k < kNumVoices; ++k) sounding |= envActive(voices[static_cast<size_t>(k)].env) ? 1u << k : 0u;
    return sounding;
}

}  // namespace brisvane
