// Standard MIDI File reader. The file is read whole (it is small) and walked
// with a cursor that refuses every read past the end of its chunk.
#include "midi_file.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace render {

namespace {

// Turns the bytes of a MIDI file into one MidiSong. parseMidiFile checks the header, then gives
// each track chunk its own Cursor and hands it to readTrack, which appends channel messages to the
// shared song and passes meta events to readMeta. Both rely on song.trackNames.back() and
// song.trackCount describing the track being read, so the name slot is added before the call and
// the count is raised after it. Ticks are summed per track, and the lists are sorted once the last
// track is in. Malformed input leaves through a MidiFileError.
std::string hexByte(uint32_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

// A bounded view of one chunk; `where` names it in messages.
class Cursor {
public:
    // Borrows the bytes, so `data` must outlive the cursor. `fileOffset` is where this view starts
    // in the whole file; it serves the messages alone and takes no part in reading.
    Cursor(const uint8_t* data, size_t size, size_t fileOffset, std::string where)
        : data_(data), size_(size), fileOffset_(fileOffset), where_(std::move(where)) {}

    bool atEnd() const { return pos_ >= size_; }
    // Cannot wrap below zero, because byte() and take() keep pos_ at or under size_.
    size_t remaining() const { return size_ - pos_; }

    // Reports the current position, not the start of the faulty item: a check made after its bytes
    // were consumed names the offset just past them.
    [[noreturn]] void fail(const std::string& what) const {
        char offset[32];
        std::snprintf(offset, sizeof offset, "byte %zu", fileOffset_ + pos_);
        throw MidiFileError(where_ + ", " + offset + ": " + what);
    }

    uint8_t byte(const char* inside) {
        if (atEnd()) fail(std::string("ends inside ") + inside);
        return data_[pos_++];
    }
    // Has no bounds check of its own, so the caller must have ruled out atEnd() first, as
    // readTrack does.
    uint8_t peek() const { return data_[pos_]; }

    // Variable-length quantity: at most 4 bytes, 28 bits.
    uint32_t vlq(const char* inside) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = byte(inside);
            // Each byte adds seven bits, high group first, and a clear top bit ends the number.
            // 0x83 0x60 gives 3, then 3 * 128 + 96 = 480.
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80u) == 0) return value;
        }
        fail(std::string("variable-length number in ") + inside + " is longer than 4 bytes");
    }

    // Skips `length` bytes that must lie inside the chunk; answers their start.
    const uint8_t* take(uint32_t length, const char* what) {
        // Compares with what remains instead of testing pos_ + length, so a huge claimed length
        // cannot overflow the sum.
        if (length > remaining()) {
            fail(std::string(what) + " claims " + std::to_string(length) + " bytes but only " +
                 std::to_string(remaining()) + " remain");
        }
        const uint8_t* start = data_ + pos_;
        pos_ += length;
        return start;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t fileOffset_;
    size_t pos_ = 0;
    std::string where_;
};

// Does no bounds checking: `p` must have `bytes` readable bytes, at most 4 for the result to fit.
// 0x01 0xE0 gives 480.
uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

int dataBytesOf(uint8_t status) {
    // The mask drops the bit that tells 0xC0 from 0xD0 as well as the channel, so 0xC5 and 0xD5
    // both give 1 while 0x95 and 0xE5 give 2. Meant for channel statuses, 0x80 to 0xEF.
    return (status & 0xE0u) == 0xC0u ? 1 : 2;
}  // program, channel pressure

void readMeta(Cursor& track, uint64_t tick, MidiSong& song, bool& endOfTrack) {
    const uint8_t type = track.byte("a meta event");
    const uint32_t length = track.vlq("a meta event");
    // Taken before the type is looked at, so an event of a type not handled below is stepped over
    // whole and the next delta time is read from the right place.
    const uint8_t* payload = track.take(length, "meta event");
    if (type == 0x2F) {
        endOfTrack = true;
    } else if (type == 0x51) {
        if (length != 3) track.fail("tempo event has " + std::to_string(length) + " bytes, not 3");
        // 0x07 0xA1 0x20 gives 500000 microseconds per quarter note, which is 120 beats per
        // minute.
        const uint32_t micros = bigEndian(payload, 3);
        if (micros == 0) track.fail("tempo of 0 microseconds per quarter note");
        song.tempos.push_back({tick, micros});
    } else if (type == 0x03 && song.trackNames.back().empty()) {
        song.trackNames.back().assign(reinterpret_cast<const char*>(payload), length);
    } else if (type == 0x58) {
        if (length < 2) track.fail("time signature event is too short");
        if (payload[0] == 0 || payload[1] > 6) {
            track.fail("time signature " + std::to_string(payload[0]) + "/2^" + std::to_string(payload[1]) +
                       " is out of range");
        }
        // The second byte is a power of two: 6 and 3 mean 6/8. The limit of 6 above keeps the
        // denominator at 64 or less. Payload bytes after the second are not used.
        song.meters.push_back({tick, payload[0], 1 << payload[1]});
    }
}

// Reads one track's events into `song`; answers the track's last tick.
uint64_t readTrack(Cursor& track, MidiSong& song) {
    uint64_t tick = 0;
    uint8_t runningStatus = 0;
    bool endOfTrack = false;
    // An end-of-track event stops the loop even if bytes follow it in the chunk. A chunk that
    // simply runs out between two events is accepted too.
    while (!endOfTrack && !track.atEnd()) {
        tick += track.vlq("a delta time");
        if (track.atEnd()) track.fail("ends after a delta time, before its event");
        uint8_t status = track.peek();
        // A byte below 0x80 is the first data byte of a message that reuses the last channel
        // status. It was only peeked at, so it is still there for the data loop; a real status
        // byte has to be consumed instead.
        if (status < 0x80) {
            if (runningStatus == 0) track.fail("data byte " + hexByte(status) + " with no running status");
            status = runningStatus;
        } else {
            track.byte("an event");
        }
        if (status == 0xFF) {
            readMeta(track, tick, song, endOfTrack);
        } else if (status == 0xF0 || status == 0xF7) {
            track.take(track.vlq("a system-exclusive event"), "system-exclusive event");
        } else if (status >= 0xF0) {
            track.fail("status byte " + hexByte(status) + " does not belong in a MIDI file");
        } else {
            // Stored before the velocity-0 rewrite below. Were the rewritten status kept, the
            // note-ons that follow under running status would be read as note-offs.
            runningStatus = status;
            SongEvent event;
            event.tick = tick;
            // trackCount is not raised until this track is finished, so here it is the track's
            // zero-based index.
            event.track = static_cast<uint16_t>(song.trackCount);
            event.bytes[0] = status;
            const int dataBytes = dataBytesOf(status);
            for (int i = 0; i < dataBytes; ++i) {
                const uint8_t value = track.byte("a channel message");
                if (value >= 0x80) track.fail("status byte " + hexByte(value) + " where a data byte belongs");
                event.bytes[1 + i] = value;
            }
            event.size = static_cast<uint8_t>(1 + dataBytes);
            // A note-on with velocity 0 becomes a note-off on the same channel: 0x93 0x3C 0x00 is
            // stored as 0x83 0x3C 0x00.
            if ((status & 0xF0u) == 0x90u && event.bytes[2] == 0)
                event.bytes[0] = static_cast<uint8_t>(0x80u | (status & 0x0Fu));
            song.events.push_back(event);
        }
    }
    return tick;
}

}  // namespace

MidiSong parseMidiFile(const uint8_t* data, size_t size) {
    Cursor file(data, size, 0, "header");
    // The size test comes first because bigEndian would otherwise read four bytes that may not
    // exist.
    if (size < 4 || bigEndian(data, 4) != 0x4D546864u) {  // "MThd"
        throw MidiFileError("not a Standard MIDI File (it does not begin with MThd)");
    }
    file.take(4, "header");
    const uint32_t headerLength = bigEndian(file.take(4, "header length"), 4);
    if (headerLength < 6) file.fail("header is " + std::to_string(headerLength) + " bytes, at least 6 expected");
    // Takes the declared length, not a fixed 6, so extra bytes in a longer header are passed over.
    // The three 16-bit fields read below need the minimum of 6.
    const uint8_t* header = file.take(headerLength, "header");

    MidiSong song;
    song.format = static_cast<int32_t>(bigEndian(header, 2));
    const uint32_t declaredTracks = bigEndian(header + 2, 2);
    const uint32_t division = bigEndian(header + 4, 2);
    if (song.format == 2) throw MidiFileError("format 2 (independent sequences) is not supported; use format 0 or 1");
    if (song.format > 2) throw MidiFileError("unknown MIDI file format " + std::to_string(song.format));
    if (declaredTracks == 0) throw MidiFileError("the header declares no tracks");
    if ((division & 0x8000u) != 0) {
        throw MidiFileError("SMPTE time division is not supported; save the file with ticks per quarter note");
    }
    if (division == 0) throw MidiFileError("time division of 0 ticks per quarter note");
    song.ticksPerQuarter = static_cast<int32_t>(division);

    // The 8 bytes are the chunk's type and length fields. The takes above have proved that
    // headerEnd does not exceed `size`, so the subtraction below cannot wrap.
    const size_t headerEnd = 8 + headerLength;
    Cursor chunks(data + headerEnd, size - headerEnd, headerEnd, "file");
    while (song.trackCount < static_cast<int32_t>(declaredTracks)) {
        if (chunks.remaining() < 8) {
            chunks.fail("file ends after " + std::to_string(song.trackCount) + " of " + std::to_string(declaredTracks) +
                        " tracks");
        }
        // `chunks` ends where the file ends, so this is an absolute offset. With a 6-byte header
        // the first chunk starts at 14 and its body at 22.
        const size_t chunkOffset = size - chunks.remaining();
        const uint32_t type = bigEndian(chunks.take(4, "chunk type"), 4);
        const uint32_t length = bigEndian(chunks.take(4, "chunk length"), 4);
        const std::string name = "track " + std::to_string(song.trackCount + 1);
        const uint8_t* body = chunks.take(length, type == 0x4D54726Bu ? name.c_str() : "chunk");
        // Leaves trackCount alone, so a foreign chunk does not use up one of the declared tracks.
        // Its body has already been taken, so the loop still moves forward.
        if (type != 0x4D54726Bu) continue;  // "MTrk"; other chunk types are skipped
        Cursor track(body, length, chunkOffset + 8, name);
        // Must come before readTrack, since readMeta writes to trackNames.back().
        song.trackNames.emplace_back();
        song.endTick = std::max(song.endTick, readTrack(track, song));
        ++song.trackCount;
    }
    // Tracks were appended one after another: a stable sort by tick merges them.
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const SongEvent& a, const SongEvent& b) { return a.tick < b.tick; });
    // Tempo and meter changes are accepted from any track, so they need the same merge as the
    // events.
    std::stable_sort(song.tempos.begin(), song.tempos.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    std::stable_sort(song.meters.begin(), song.meters.end(),
                     [](const MeterChange& a, const MeterChange& b) { return a.tick < b.tick; });
    return song;
}

}  // namespace render
