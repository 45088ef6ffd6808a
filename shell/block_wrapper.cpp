// The VST door's audio block: queues the host's MIDI events and runs each
// processReplacing call as one format-neutral block, with the transport read
// from the host's time record.
#include <cstddef>
#include <cstring>

#include "framework/audio_block.h"
#include "framework/plugin.h"
#include "shell/vst_abi.h"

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

// The block's transport comes from the host's time record; produced MIDI
// goes back as host MIDI records.
class VstBlockHost final : public BlockHost {
public:
    explicit VstBlockHost(Plugin& plugin) : plugin_(plugin) {}
    void readTransport(ProcessContext& ctx) override {
        if (const vst::TimeInfo* hostTime = plugin_.requestTimeInfo()) {
            vst::TimeInfo time;
            std::memcpy(&time, hostTime, sizeof time);
            applyTimeInfo(time, ctx);
        }
    }
    void sendEvents() override { plugin_.sendOutgoingEvents(); }

private:
    Plugin& plugin_;
};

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
        unsigned char bytes[3];
        std::memcpy(bytes, static_cast<const unsigned char*>(event) + offsetof(vst::MidiEvent, midiData), sizeof bytes);
        const int32_t delta = readHost<int32_t>(event, offsetof(vst::MidiEvent, deltaFrames));
        if (!queueEvent(delta, bytes[0], bytes[1], bytes[2])) return;
    }
}

// Audio thread; numFrames is at least 1.
void Plugin::processBlock(float** inputs, float** outputs, int32_t numFrames) {
    VstBlockHost host(*this);
    runBlock(*this, inputs, outputs, numFrames, host);
}

}  // namespace zel
