// MIDI as a host hands it to a plug-in: the one builder of MIDI event records
// and a fixed-size event list that is filled and sent without allocating.
#pragma once

#include <cstdint>

#include "shell/vst_abi.h"

namespace hostkit {

// A three-byte MIDI message at `frame` within the block it is sent with.
inline vst::MidiEvent midiEvent(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
    vst::MidiEvent e{};
    e.type = vst::kEventTypeMidi;
    e.byteSize = sizeof(vst::MidiEvent);
    e.deltaFrames = frame;
    e.midiData[0] = status;
    e.midiData[1] = data1;
    e.midiData[2] = data2;
    return e;
}

// Up to N events for the next block, in the order added. The records and the
// list are public so that a test can damage them on purpose.
template <int N>
struct EventBatch {
    vst::EventList<N> list{};
    vst::MidiEvent events[N]{};

    int32_t count() const { return list.numEvents; }
    bool empty() const { return list.numEvents == 0; }
    bool full() const { return list.numEvents >= N; }
    void clear() { list.numEvents = 0; }
    // Dropped when the batch is full.
    void add(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
        if (full()) return;
        vst::MidiEvent& e = events[list.numEvents];
        e = midiEvent(frame, status, data1, data2);
        list.events[list.numEvents] = reinterpret_cast<vst::Event*>(&e);
        ++list.numEvents;
    }
    void* pointer() { return &list; }
};

}  // namespace hostkit
