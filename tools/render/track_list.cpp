// The track table: one header line for the song, then a row per track with
// columns as wide as their widest cell; the name comes last, as the file
// spells it (control bytes shown as '?'), so a long one cannot push the
// other columns out of line.
#include "track_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "tempo_map.h"

namespace render {

namespace {

struct TrackSummary {
    uint16_t channels = 0;  // bit c: MIDI channel c + 1
    int64_t notes = 0;
    uint64_t firstNoteTick = UINT64_MAX;
    uint64_t lastNoteTick = 0;  // its last note-on or note-off
};

std::vector<TrackSummary> summarize(const MidiSong& song) {
    std::vector<TrackSummary> tracks(static_cast<size_t>(song.trackCount));
    for (const SongEvent& event : song.events) {
        TrackSummary& track = tracks[event.track];
        const uint8_t kind = event.bytes[0] & 0xF0u;
        track.channels = static_cast<uint16_t>(track.channels | (1u << (event.bytes[0] & 0x0Fu)));
        if (kind == 0x90u) {
            ++track.notes;
            track.firstNoteTick = std::min(track.firstNoteTick, event.tick);
        }
        if (kind == 0x90u || kind == 0x80u) track.lastNoteTick = std::max(track.lastNoteTick, event.tick);
    }
    return tracks;
}

// "1-3,10": runs of three or more as ranges.
std::string channelList(uint16_t channels) {
    if (channels == 0) return "-";
    std::string text;
    for (int32_t c = 0; c < 16;) {
        if (((channels >> c) & 1u) == 0) {
            ++c;
            continue;
        }
        int32_t last = c;
        while (last + 1 < 16 && ((channels >> (last + 1)) & 1u) != 0) ++last;
        if (!text.empty()) text += ",";
        text += std::to_string(c + 1);
        if (last > c) text += (last == c + 1 ? "," : "-") + std::to_string(last + 1);
        c = last + 1;
    }
    return text;
}

// Minutes, seconds and tenths: "2:05.3".
std::string clock(double seconds) {
    const int64_t tenths = static_cast<int64_t>(seconds * 10.0 + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(tenths / 600),
                  static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return text;
}

std::string printable(const std::string& name) {
    if (name.empty()) return "-";
    std::string text = name;
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return text;
}

}  // namespace

void printTracks(std::FILE* out, const MidiSong& song, const std::string& songName) {
    const TempoMap tempo(song.ticksPerQuarter, song.tempos, song.meters);
    std::fprintf(out, "%s: format %d, %d track%s, %d ticks per quarter, %s\n", songName.c_str(), song.format,
                 song.trackCount, song.trackCount == 1 ? "" : "s", song.ticksPerQuarter,
                 clock(tempo.secondsAt(song.endTick)).c_str());

    using Row = std::array<std::string, 5>;
    std::vector<Row> rows = {{"track", "channels", "notes", "span", "name"}};
    const std::vector<TrackSummary> tracks = summarize(song);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const TrackSummary& track = tracks[i];
        const std::string span = track.notes == 0 ? "-"
                                                  : clock(tempo.secondsAt(track.firstNoteTick)) + "-" +
                                                        clock(tempo.secondsAt(track.lastNoteTick));
        rows.push_back({std::to_string(i + 1), channelList(track.channels), std::to_string(track.notes), span,
                        printable(song.trackNames[i])});
    }
    std::array<size_t, 4> widths{};
    for (const Row& row : rows) {
        for (size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    }
    for (const Row& row : rows) {
        // Numbers right-aligned, the rest left-aligned; the name unpadded.
        std::fprintf(out, "%*s  %-*s  %*s  %-*s  %s\n", static_cast<int>(widths[0]), row[0].c_str(),
                     static_cast<int>(widths[1]), row[1].c_str(), static_cast<int>(widths[2]), row[2].c_str(),
                     static_cast<int>(widths[3]), row[3].c_str(), row[4].c_str());
    }
}

}  // namespace render
