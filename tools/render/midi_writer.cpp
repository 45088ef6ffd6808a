// Standard MIDI File writer for the demo song and for test fixtures.
#include "midi_writer.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Builds the bytes of a Standard MIDI File in memory. MidiTrackBuilder turns each call into an
// entry of tick and complete message bytes, with tempo() and name() going through meta(). Order is
// settled late: chunk() sorts a copy of the entries and only then works out delta times and
// running status, which both depend on the neighbouring event. buildMidiFile writes the header
// chunk and appends each track's chunk in the order given.
void putVlq(std::vector<uint8_t>& out, uint64_t value) {
    uint8_t groups[5];
    int n = 0;
    // Groups are collected low end first and written in reverse, each but the last with its top
    // bit set: 480 becomes 0x83 0x60. The do-while makes 0 come out as one 0x00 byte, which a
    // delta time between simultaneous events needs.
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7Fu);
        value >>= 7;
    } while (value != 0 && n < 4);
    while (n > 0) {
        --n;
        out.push_back(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80u : 0u)));
    }
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body) {
    // Copies exactly four characters, so `type` must have at least that many; a terminating zero
    // is not written.
    out.insert(out.end(), type, type + 4);
    putBigEndian(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

void MidiTrackBuilder::channel(uint64_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
    // Note-offs take the note-on status so that chunk() can leave the repeated status byte out.
    // The release velocity passed in `data2` is lost.
    if ((status & 0xF0u) == 0x80u) {
        status = static_cast<uint8_t>(0x90u | (status & 0x0Fu));
        data2 = 0;
    }
    // Program change and channel pressure carry one data byte. Storing `data2` as well would put a
    // stray byte in the stream, to be read as part of the next event.
    if ((status & 0xE0u) == 0xC0u) {
        entries_.push_back({tick, {status, data1}});
    } else {
        entries_.push_back({tick, {status, data1, data2}});
    }
}

void MidiTrackBuilder::meta(uint64_t tick, uint8_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes{0xFF, type};
    putVlq(bytes, payload.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    entries_.push_back({tick, bytes});
}

void MidiTrackBuilder::tempo(uint64_t tick, double bpm) {
    // The file stores microseconds per quarter note, so the beat rate is inverted and rounded: 140
    // gives 428571, written as 0x06 0x8A 0x1B.
    const uint32_t micros = static_cast<uint32_t>(std::lround(60e6 / bpm));
    meta(tick, 0x51,
         {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)});
}

void MidiTrackBuilder::name(const char* text) {
    std::vector<uint8_t> payload;
    for (const char* p = text; *p != '\0'; ++p) payload.push_back(static_cast<uint8_t>(*p));
    meta(0, 0x03, payload);
}

std::vector<uint8_t> MidiTrackBuilder::chunk() const {
    std::vector<Entry> sorted = entries_;
    // Stable, so events at the same tick keep the order in which they were added. Sorting also
    // keeps the delta subtraction below from going negative.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.tick < b.tick; });
    std::vector<uint8_t> body;
    uint64_t lastTick = 0;
    uint8_t runningStatus = 0;
    for (const Entry& entry : sorted) {
        putVlq(body, entry.tick - lastTick);
        lastTick = entry.tick;
        const uint8_t status = entry.bytes[0];
        const bool channelMessage = status < 0xF0;
        // Drops the status byte when it repeats the previous channel status. 0x90 0x3C 0x64
        // followed by 0x90 0x3C 0x00 is written with only 0x3C 0x00 for the second, after its
        // delta time.
        const size_t skip = channelMessage && status == runningStatus ? 1 : 0;
        body.insert(body.end(), entry.bytes.begin() + static_cast<long>(skip), entry.bytes.end());
        runningStatus = channelMessage ? status : 0;  // meta and sysex cancel running status
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> out;
    putChunk(out, "MTrk", body);
    return out;
}

std::vector<uint8_t> buildMidiFile(int32_t format, int32_t ticksPerQuarter,
                                   const std::vector<MidiTrackBuilder>& tracks) {
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(format), 2);
    putBigEndian(header, static_cast<uint32_t>(tracks.size()), 2);
    putBigEndian(header, static_cast<uint32_t>(ticksPerQuarter), 2);
    std::vector<uint8_t> out;
    putChunk(out, "MThd", header);
    for (const MidiTrackBuilder& track : tracks) {
        const std::vector<uint8_t> chunk = track.chunk();
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

}  // namespace render
