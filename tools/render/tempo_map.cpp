// Piecewise-constant tempo and meter: each change starts a segment, and a
// later change at the same tick replaces the earlier one.
#include "tempo_map.h"

#include <cmath>

namespace render {

namespace {

template <typename Segments, typename Segment>
void addSegment(Segments& segments, const Segment& segment) {
    if (!segments.empty() && segments.back().startPpq == segment.startPpq) {
        segments.back() = segment;
    } else {
        segments.push_back(segment);
    }
}

// The last segment starting at or before `key`, by the member `field`.
template <typename Segments, typename Field>
const typename Segments::value_type& segmentAt(const Segments& segments, Field field, double key) {
    size_t i = 0;
    while (i + 1 < segments.size() && segments[i + 1].*field <= key) ++i;
    return segments[i];
}

}  // namespace

TempoMap::TempoMap(int32_t ticksPerQuarter, const std::vector<TempoChange>& tempos,
                   const std::vector<MeterChange>& meters)
    : ticksPerQuarter_(ticksPerQuarter > 0 ? ticksPerQuarter : 1) {
    tempos_.push_back({0.0, 0.0, 0.5});
    for (const TempoChange& change : tempos) {
        const double ppq = static_cast<double>(change.tick) / ticksPerQuarter_;
        const TempoSegment& last = tempos_.back();
        const double seconds = last.startSeconds + (ppq - last.startPpq) * last.secondsPerQuarter;
        addSegment(tempos_, TempoSegment{ppq, seconds, change.microsPerQuarter * 1e-6});
    }
    meters_.push_back({0.0, 4, 4});
    for (const MeterChange& change : meters) {
        addSegment(meters_, MeterSegment{static_cast<double>(change.tick) / ticksPerQuarter_, change.numerator,
                                         change.denominator});
    }
}

double TempoMap::secondsAt(uint64_t tick) const {
    const double ppq = static_cast<double>(tick) / ticksPerQuarter_;
    const TempoSegment& segment = segmentAt(tempos_, &TempoSegment::startPpq, ppq);
    return segment.startSeconds + (ppq - segment.startPpq) * segment.secondsPerQuarter;
}

MusicalPosition TempoMap::positionAt(double seconds) const {
    const TempoSegment& tempo = segmentAt(tempos_, &TempoSegment::startSeconds, seconds);
    MusicalPosition position;
    position.ppq = tempo.startPpq + (seconds - tempo.startSeconds) / tempo.secondsPerQuarter;
    position.tempoBpm = 60.0 / tempo.secondsPerQuarter;

    const MeterSegment& meter = segmentAt(meters_, &MeterSegment::startPpq, position.ppq);
    const double barQuarters = meter.numerator * 4.0 / meter.denominator;
    // A hair of slack so a position computed a rounding step short of a bar
    // line still counts as that bar.
    const double bars = std::floor((position.ppq - meter.startPpq) / barQuarters + 1e-9);
    position.barStartPpq = meter.startPpq + bars * barQuarters;
    position.numerator = meter.numerator;
    position.denominator = meter.denominator;
    return position;
}

}  // namespace render
