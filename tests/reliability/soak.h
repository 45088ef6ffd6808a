// The soak: a long stretch of rendered audio with MIDI at a steady rate, a
// parameter change every block, random block sizes, host transport and a
// sample-rate switch now and then, followed by a release of every note that
// must end in exact silence. Shared by the bounded test and the hour-long
// runner.
#pragma once

#include <cstdint>
#include <string>

#include "driver.h"

namespace reliability {

struct SoakConfig {
    double audioSeconds = 60.0;
    uint64_t seed = 1;
    double eventsPerSecond = 20.0;
    double rateSwitchSeconds = 60.0;
    int32_t maxBlock = 2048;
};

struct SoakReport {
    int64_t frames = 0;
    int64_t blocks = 0;
    int64_t events = 0;
    int64_t paramChanges = 0;
    int32_t rateSwitches = 0;
    float peak = 0.0f;
    double finalRate = 0.0;
    double releaseMs = 0.0;
    int64_t releaseDeadline = 0;  // frames after the note-offs by which output must be 0.0
    int64_t lastSound = -1;       // last frame after the note-offs with a non-zero sample
    bool soundsAgain = false;     // a new note after the silence is heard
    std::string failure;          // empty when every check held
};

SoakReport runSoak(EntryPoint entry, const SoakConfig& config);

}  // namespace reliability
