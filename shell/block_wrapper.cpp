// The audio block wrapper: queues the host's MIDI events and turns each
// processReplacing call into one call of the plug-in's process with a clean
// ProcessContext (prepared plug-in, pending reset done, events sorted and
// inside the block, host transport read, outputs cleared).
#include <cstddef>
#include <cstring>

#include "framework/plugin.h"
#include "shell/fp_control.h"

namespace zel {

namespace {

// A value of type T at `offset` bytes into host memory, which need not be
// aligned for T (32-bit ARM faults on unaligned loads).
template <typename T>
T readHost(const void* base, size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const unsigned char*>(base) + offset, sizeof value);
    return value;
}

int32_t hostEventCount(const void* list) {
    return readHost<int32_t>(list, offsetof(vst::EventListHead, numEvents));
}

const void* hostEventPointer(const void* list, int32_t index) {
    return readHost<const void*>(list, vst::kEventListPointersOffset + static_cast<size_t>(index) * sizeof(void*));
}

// Stable: events at the same frame keep their arrival order.
void sortByFrame(TimedEvent* events, int32_t count) {
    for (int32_t i = 1; i < count; ++i) {
        const TimedEvent moving = events[i];
        int32_t j = i;
        while (j > 0 && events[j - 1].frame > moving.frame) {
            events[j] = events[j - 1];
            --j;
        }
        events[j] = moving;
    }
}

// Channels the block can render into: the leading non-null output pointers.
// A host that passes a null second channel gets mono in the first.
int32_t usableOutputs(float* const* outputs, int32_t numOutputs) {
    if (outputs == nullptr) return 0;
    int32_t count = 0;
    while (count < numOutputs && outputs[count] != nullptr) ++count;
    return count;
}

bool isInput(const float* buffer, float* const* inputs, int32_t numInputs) {
    if (inputs == nullptr) return false;
    for (int32_t j = 0; j < numInputs; ++j)
        if (inputs[j] == buffer) return true;
    return false;
}

// In-place hosts hand the same buffer as input and output; that one still
// holds input and is left alone. Every other channel is overwritten.
void clearOutputs(float* const* inputs, int32_t numInputs, float* const* outputs, int32_t numOutputs,
                  int32_t numFrames) {
    for (int32_t c = 0; c < numOutputs && outputs != nullptr; ++c) {
        float* buffer = outputs[c];
        if (buffer == nullptr || isInput(buffer, inputs, numInputs)) continue;
        std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(numFrames));
    }
}

void applyTimeInfo(const vst::TimeInfo& time, ProcessContext& ctx) {
    namespace flag = vst::timeFlag;
    const int32_t flags = time.flags;
    ctx.hasTransport = true;
    ctx.isPlaying = (flags & flag::playing) != 0;
    ctx.isCycleActive = (flags & flag::cycleActive) != 0;
    ctx.isRecording = (flags & flag::recording) != 0;
    ctx.ppqValid = (flags & flag::ppqValid) != 0;
    if (ctx.ppqValid) ctx.ppqPosition = time.ppqPos;
    ctx.tempoValid = (flags & flag::tempoValid) != 0;
    if (ctx.tempoValid) ctx.tempo = time.tempo;
    if ((flags & flag::barsValid) != 0) ctx.barStartPpq = time.barStartPos;
    if ((flags & flag::cycleValid) != 0) {
        ctx.cycleStartPpq = time.cycleStartPos;
        ctx.cycleEndPpq = time.cycleEndPos;
    }
    if ((flags & flag::timeSigValid) != 0) {
        ctx.timeSigNumerator = time.timeSigNumerator;
        ctx.timeSigDenominator = time.timeSigDenominator;
    }
    ctx.samplePosition = time.samplePos;
}

}  // namespace

// Audio thread. Events from several calls accumulate until the next block;
// anything past the 1024th MIDI event is dropped.
void Plugin::queueEvents(const void* hostEventList) {
    if (hostEventList == nullptr) return;
    // The count is re-read at every step, as the host may be walking it too.
    for (int32_t i = 0; i < hostEventCount(hostEventList); ++i) {
        const void* event = hostEventPointer(hostEventList, i);
        if (event == nullptr) continue;
        if (readHost<int32_t>(event, offsetof(vst::Event, type)) != vst::kEventTypeMidi) continue;
        if (inEventCount >= kMaxEvents) return;
        unsigned char bytes[3];
        std::memcpy(bytes, static_cast<const unsigned char*>(event) + offsetof(vst::MidiEvent, midiData), sizeof bytes);
        const int32_t delta = readHost<int32_t>(event, offsetof(vst::MidiEvent, deltaFrames));
        TimedEvent& queued = inEvents[static_cast<size_t>(inEventCount)];
        queued.frame = delta < 0 ? 0 : delta;
        queued.status = bytes[0];
        queued.data1 = bytes[1];
        queued.data2 = bytes[2];
        queued.size = midiMessageSize(bytes[0]);
        ++inEventCount;
    }
}

// Audio thread; numFrames is at least 1.
void Plugin::processBlock(float** inputs, float** outputs, int32_t numFrames) {
    const shell::FlushToZeroScope flushToZero;

    if (!prepared.load(std::memory_order_acquire)) {
        const int32_t announced = blockSize.load(std::memory_order_relaxed);
        prepare(sampleRate.load(std::memory_order_relaxed), announced > 0 ? announced : numFrames);
        prepared.store(true, std::memory_order_release);
    }
    if (resetPending.exchange(false, std::memory_order_acq_rel)) reset();
    if (numFrames > blockSize.load(std::memory_order_relaxed)) blockSize.store(numFrames, std::memory_order_relaxed);

    // Without a first output channel there is nowhere to render: the block
    // and its events are dropped, and any other channel is left silent.
    const int32_t channels = usableOutputs(outputs, numOutputs);
    if (numOutputs > 0 && channels == 0) {
        clearOutputs(inputs, numInputs, outputs, numOutputs, numFrames);
        inEventCount = 0;
        outEventCount = 0;
        return;
    }

    ProcessContext ctx;
    ctx.inputs = inputs;
    ctx.outputs = outputs;
    ctx.numInputs = numInputs;
    ctx.numOutputs = channels;
    ctx.numFrames = numFrames;

    sortByFrame(inEvents.data(), inEventCount);
    for (int32_t i = 0; i < inEventCount; ++i) {
        TimedEvent& event = inEvents[static_cast<size_t>(i)];
        if (event.frame >= numFrames) event.frame = numFrames - 1;
    }
    ctx.events = inEvents.data();
    ctx.numEvents = inEventCount;
    ctx.sampleRate = sampleRate.load(std::memory_order_relaxed);

    if (const vst::TimeInfo* hostTime = requestTimeInfo()) {
        vst::TimeInfo time;
        std::memcpy(&time, hostTime, sizeof time);
        applyTimeInfo(time, ctx);
    }

    clearOutputs(inputs, numInputs, outputs, numOutputs, numFrames);

    outEventCount = 0;
    process(ctx);
    const int32_t produced = outEventCount;
    inEventCount = 0;
    if (produced > 0 && producesMidi) sendOutgoingEvents();
    outEventCount = 0;
}

}  // namespace zel
