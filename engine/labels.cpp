// Display texts of the wave morph and the tempo-synced LFO speeds. Every
// other parameter shows the framework's number text.
#include <cmath>
#include <cstdio>

#include "engine/brisvane.h"
#include "engine/lfo_division.h"
#include "engine/param_index.h"
#include "engine/wave_morph.h"

namespace brisvane {

namespace {

constexpr const char* kWaveLongNames[] = {"Sine", "Triangle", "Saw", "Pulse"};
constexpr const char* kWaveShortNames[] = {"Sin", "Tri", "Saw", "Pls"};

// `position` is the wave knob as 0..1 (plain percent x 0.01). The percentage
// is the share of the upper wave in what the engine plays.
std::string waveLabel(float position) {
    const WaveMorph morph = waveMorph(position);
    const int32_t a = morph.lower;
    if (morph.blend <= 0.0f) return kWaveLongNames[a];
    if (morph.blend >= 1.0f) return kWaveLongNames[a + 1];
    int32_t percent = static_cast<int32_t>(std::fma(morph.blend, 100.0f, 0.5f));
    percent = percent < 1 ? 1 : (percent > 99 ? 99 : percent);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s>%s %d", kWaveShortNames[a], kWaveShortNames[a + 1], percent);
    return buffer;
}

bool isLfoSpeed(int32_t index) {
    return index >= lfoParam(0, kLfoSpeed) && index <= lfoParam(kNumLfos - 1, kLfoSpeed) &&
           (index - kLfo1Dest) % kLfoParamsPer == kLfoSpeed;
}

}  // namespace

// Any thread (host text requests).
bool Brisvane::displayOverride(int32_t index, std::string& out, float plainValue) {
    if (index == kWave) {
        out = waveLabel(plainValue * 0.01f);
        return true;
    }
    if (!isLfoSpeed(index)) return false;
    if (!lfoModeSynced(choiceParam<LfoMode>(kLfoMode))) return false;
    out = kLfoDivisionNames[lfoDivision(zel::plainToNormalized(params[static_cast<size_t>(index)], plainValue))];
    return true;
}

}  // namespace brisvane
