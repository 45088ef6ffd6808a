// The song's clock: ticks to seconds through the tempo changes, and seconds
// back to the musical position a host reports (quarter notes, tempo, bar
// start, time signature). Missing changes default to 120 BPM and 4/4.
#pragma once

#include <cstdint>
#include <vector>

#include "midi_file.h"

namespace render {

struct MusicalPosition {
    double ppq = 0.0;  // quarter notes since the start
    double tempoBpm = 120.0;
    double barStartPpq = 0.0;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

class TempoMap {
public:
    TempoMap(int32_t ticksPerQuarter, const std::vector<TempoChange>& tempos, const std::vector<MeterChange>& meters);

    double secondsAt(uint64_t tick) const;
    MusicalPosition positionAt(double seconds) const;

private:
    struct TempoSegment {
        double startPpq;
        double startSeconds;
        double secondsPerQuarter;
    };
    struct MeterSegment {
        double startPpq;
        int32_t numerator;
        int32_t denominator;
    };
    double ticksPerQuarter_;
    std::vector<TempoSegment> tempos_;  // never empty; the first starts at 0
    std::vector<MeterSegment> meters_;  // never empty; the first starts at 0
};

}  // namespace render
