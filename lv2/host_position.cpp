// time:Position into the block's ProcessContext.
#include "lv2/host_position.h"

#include <cmath>

namespace lv2door {

namespace {

// NaN fails every comparison and is refused too. The lower bound keeps 4 / beatUnit from dividing
// by zero, the upper one keeps the rounded values well inside int32_t.
bool usableSignature(double beatsPerBar, double beatUnit) {
    return beatsPerBar >= 1.0 && beatsPerBar <= 1024.0 && beatUnit >= 1.0 && beatUnit <= 1024.0;
}

}  // namespace

void HostPosition::describe(zel::ProcessContext& context) const {
    if (!known) return;
    context.hasTransport = true;
    // Negative speed, a transport running backwards, counts as playing too.
    context.isPlaying = speed != 0.0;
    context.tempoValid = tempoKnown;
    if (tempoKnown) context.tempo = beatsPerMinute;
    const bool signature = signatureKnown && usableSignature(beatsPerBar, beatUnit);
    if (signature) {
        context.timeSigNumerator = static_cast<int32_t>(std::lround(beatsPerBar));
        context.timeSigDenominator = static_cast<int32_t>(std::lround(beatUnit));
    }
    if (beatKnown && std::isfinite(bar) && std::isfinite(barBeat)) {
        // Quarter notes: a beat is 4 / beatUnit of them.
        const double quartersPerBeat = signature ? 4.0 / beatUnit : 1.0;
        const double beatsInBar = signature ? beatsPerBar : 4.0;
        context.ppqValid = true;
        // In 6/8 at bar 2, beat 3, a beat is 0.5 quarters: the bar starts at 2 * 6 * 0.5 = 6 and
        // the position is 6 + 3 * 0.5 = 7.5.
        context.barStartPpq = bar * beatsInBar * quartersPerBeat;
        context.ppqPosition = context.barStartPpq + barBeat * quartersPerBeat;
    }
}

void HostPosition::advance(int32_t frames, double sampleRate) {
    if (!beatKnown || !tempoKnown || speed == 0.0 || !(sampleRate > 0.0)) return;
    // 480 frames at 48000 Hz and 120 beats per minute add 480 * 120 / (60 * 48000) = 0.02 beats.
    barBeat += static_cast<double>(frames) * speed * beatsPerMinute / (60.0 * sampleRate);
    const double perBar = usableSignature(beatsPerBar, beatUnit) ? beatsPerBar : 4.0;
    if (!std::isfinite(barBeat)) return;
    // floor also handles running backwards: in a bar of 4, beat -0.5 becomes beat 3.5 of the bar
    // before.
    const double wholeBars = std::floor(barBeat / perBar);
    bar += wholeBars;
    barBeat -= wholeBars * perBar;
}

}  // namespace lv2door
