// The format-neutral audio block and the MIDI queue every door fills.
#include "framework/audio_block.h"

#include <cstddef>
#include <cstring>

#include "framework/fp_control.h"

namespace zel {

namespace {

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

}  // namespace

// Audio thread. A negative frame plays on the first frame; a full queue
// refuses the event.
bool Plugin::queueEvent(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    if (inEventCount >= kMaxEvents) return false;
    TimedEvent& queued = inEvents[static_cast<size_t>(inEventCount)];
    queued.frame = frame < 0 ? 0 : frame;
    queued.status = status;
    queued.data1 = data1;
    queued.data2 = data2;
    queued.size = midiMessageSize(status);
    ++inEventCount;
    return true;
}

void runBlock(Plugin& plugin, float* const* inputs, float* const* outputs, int32_t numFrames, BlockHost& host) {
    const FlushToZeroScope flushToZero;

    if (!plugin.prepared.load(std::memory_order_acquire)) {
        const int32_t announced = plugin.blockSize.load(std::memory_order_relaxed);
        plugin.prepare(plugin.sampleRate.load(std::memory_order_relaxed), announced > 0 ? announced : numFrames);
        plugin.prepared.store(true, std::memory_order_release);
    }
    if (plugin.resetPending.exchange(false, std::memory_order_acq_rel)) plugin.reset();
    if (numFrames > plugin.blockSize.load(std::memory_order_relaxed))
        plugin.blockSize.store(numFrames, std::memory_order_relaxed);

    // Without a first output channel there is nowhere to render: the block
    // and its events are dropped, and any other channel is left silent.
    const int32_t channels = usableOutputs(outputs, plugin.numOutputs);
    if (plugin.numOutputs > 0 && channels == 0) {
        clearOutputs(inputs, plugin.numInputs, outputs, plugin.numOutputs, numFrames);
        plugin.inEventCount = 0;
        plugin.outEventCount = 0;
        return;
    }

    ProcessContext ctx;
    ctx.inputs = inputs;
    ctx.outputs = outputs;
    ctx.numInputs = plugin.numInputs;
    ctx.numOutputs = channels;
    ctx.numFrames = numFrames;

    TimedEvent* events = plugin.inEvents.data();
    sortByFrame(events, plugin.inEventCount);
    for (int32_t i = 0; i < plugin.inEventCount; ++i)
        if (events[i].frame >= numFrames) events[i].frame = numFrames - 1;
    ctx.events = events;
    ctx.numEvents = plugin.inEventCount;
    ctx.sampleRate = plugin.sampleRate.load(std::memory_order_relaxed);

    host.readTransport(ctx);

    clearOutputs(inputs, plugin.numInputs, outputs, plugin.numOutputs, numFrames);

    plugin.outEventCount = 0;
    plugin.process(ctx);
    const int32_t produced = plugin.outEventCount;
    plugin.inEventCount = 0;
    if (produced > 0 && plugin.producesMidi) host.sendEvents();
    plugin.outEventCount = 0;
}

}  // namespace zel
