// The host's musical position as its time:Position objects describe it. A
// host sends one only when something changes, so the position is kept
// between runs and moved on by every block while the transport rolls.
#pragma once

#include <cstdint>

#include "framework/process_context.h"

namespace lv2door {

struct HostPosition {
    bool known = false;  // a position object has arrived
    bool tempoKnown = false;
    bool beatKnown = false;  // bar and barBeat
    bool signatureKnown = false;
    double beatsPerMinute = 120.0;
    double bar = 0.0;
    double barBeat = 0.0;  // beats into the current bar
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;  // note value of one beat: 4 = quarter note
    double speed = 0.0;     // 0 = stopped, 1 = playing forwards

    // Audio thread. Fills the transport fields of `context` from what the
    // host has said; with nothing said the defaults stay.
    void describe(zel::ProcessContext& context) const;
    // Audio thread. Moves the position on by a block of `frames`.
    void advance(int32_t frames, double sampleRate);
};

}  // namespace lv2door
