// What `process` receives for one block: the host's buffers, the block's
// sorted MIDI events and the host's transport and tempo.
#pragma once

#include <cstdint>

namespace zel {

// One short MIDI message at a sample position inside the block.
struct TimedEvent {
    int32_t frame;  // 0 = first sample of the block
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t size;  // meaningful bytes, 1..3, derived from the status byte
};

// Number of meaningful bytes of a MIDI message with this status byte.
constexpr uint8_t midiMessageSize(uint8_t status) {
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
    if (status == 0xF2) return 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    return 1;
}

// Built on the stack for each block; valid only during `process`.
struct ProcessContext {
    float* const* inputs = nullptr;
    float* const* outputs = nullptr;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t numFrames = 0;
    const TimedEvent* events = nullptr;
    int32_t numEvents = 0;
    double sampleRate = 44100.0;
    bool hasTransport = false;
    bool isPlaying = false;
    bool isRecording = false;
    bool isCycleActive = false;
    bool tempoValid = false;
    bool ppqValid = false;
    double tempo = 120.0;      // beats per minute
    double ppqPosition = 0.0;  // quarter notes at the block start
    double barStartPpq = 0.0;
    double cycleStartPpq = 0.0;
    double cycleEndPpq = 0.0;
    double samplePosition = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

}  // namespace zel
