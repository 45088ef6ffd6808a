// Builds Standard MIDI File bytes: events are collected per track in any
// order and written sorted by tick, with running status and note-offs as
// note-ons of velocity 0, the way most sequencers save them.
#pragma once

#include <cstdint>
#include <vector>

namespace render {

class MidiTrackBuilder {
public:
    void channel(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2 = 0);
    void meta(uint64_t tick, uint8_t type, const std::vector<uint8_t>& payload);
    void tempo(uint64_t tick, double bpm);
    void name(const char* text);

    // The whole MTrk chunk, ending with an end-of-track event at the last tick.
    std::vector<uint8_t> chunk() const;

private:
    struct Entry {
        uint64_t tick;
        std::vector<uint8_t> bytes;  // status first
    };
    std::vector<Entry> entries_;
};

std::vector<uint8_t> buildMidiFile(int32_t format, int32_t ticksPerQuarter,
                                   const std::vector<MidiTrackBuilder>& tracks);

}  // namespace render
