// The requests the plug-in sends to its host, one helper per request. Each is
// skipped while the host link (callback and effect record) is missing.
#include <algorithm>
#include <array>

#include "framework/plugin.h"
#include "shell/vst_abi.h"

namespace zel {

// Audio thread.
void Plugin::requestDisplayUpdate() {
    if (!hostLinked()) return;
    hostCallback(effect, vst::hostOp::updateDisplay, 0, 0, nullptr, 0.0f);
}

// Any thread (the one that changed the parameter).
void Plugin::requestAutomate(int32_t index, float normalized) {
    if (!hostLinked()) return;
    hostCallback(effect, vst::hostOp::automate, index, 0, nullptr, normalized);
}

// Audio thread. The record belongs to the host and stays valid until the
// block returns; null when the host gives no transport.
const vst::TimeInfo* Plugin::requestTimeInfo() {
    if (!hostLinked()) return nullptr;
    const intptr_t answer = hostCallback(effect, vst::hostOp::getTime, 0, vst::timeFlag::requestMask, nullptr, 0.0f);
    return reinterpret_cast<const vst::TimeInfo*>(answer);
}

// Audio thread. Converts outEvents into the host's MIDI records and hands the
// list over; the records live on this call's stack and are valid only during
// the host call. Does not touch outEventCount.
void Plugin::sendOutgoingEvents() {
    const int32_t count = std::min(outEventCount, kMaxEvents);
    if (!hostLinked() || count <= 0) return;
    std::array<vst::MidiEvent, kMaxEvents> records;
    vst::EventList<kMaxEvents> list;
    for (int32_t i = 0; i < count; ++i) {
        const TimedEvent& source = outEvents[static_cast<size_t>(i)];
        vst::MidiEvent& record = records[static_cast<size_t>(i)];
        record = vst::MidiEvent{};
        record.type = vst::kEventTypeMidi;
        record.byteSize = static_cast<int32_t>(sizeof(vst::MidiEvent));
        record.deltaFrames = source.frame;
        record.midiData[0] = source.status;
        record.midiData[1] = source.data1;
        record.midiData[2] = source.data2;
        list.events[i] = reinterpret_cast<vst::Event*>(&record);
    }
    list.numEvents = count;
    list.reserved = 0;
    hostCallback(effect, vst::hostOp::processEvents, 0, 0, &list, 0.0f);
}

}  // namespace zel
