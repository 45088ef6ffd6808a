// Construction of the instrument: identity, tables, parameters and the fixed
// random values of the unison oscillators.
#include "engine/brisvane.h"

#include <cmath>

#include "engine/fm_sine_table.h"
#include "engine/param_table.h"
#include "framework/four_cc.h"

namespace brisvane {

Brisvane::Brisvane() {
    name = "Brisvane";
    vendor = "Tallowmere";
    uniqueId = zel::fourCC('Y', 'r', 'd', 'n');
    version = 1330;
    isInstrument = true;
    numInputs = 0;
    numOutputs = 2;

    unisonRatio[0] = 1.0f;
    unisonGainL[0] = 1.0f;
    unisonGainR[0] = 1.0f;

    // -cos, so the sine waveform and the sub-oscillator start at -1; the two
    // guard entries let interpolation from index 2047 or 2048 skip the wrap.
    for (int32_t k = 0; k < kCosTableSize + 2; ++k)
        cosTable[static_cast<size_t>(k)] =
            -static_cast<float>(std::cos(static_cast<double>(k) * 2.0 * M_PI * (1.0 / 2048.0)));
    fmTable = fmSineTable();

    registerParameters(*this);

    uint32_t x = kSpreadSeed;
    for (int32_t i = 0; i < kMaxUnison; ++i) {
        spreadRandom[static_cast<size_t>(i)] = bipolarDraw(x);
        driftTarget[static_cast<size_t>(i)] = bipolarDraw(x);
    }
    driftValue.fill(0.0f);
    setVoicePath(defaultVoicePath());
}

bool Brisvane::setVoicePath(VoicePath path) {
    if (!voicePathAvailable(path)) return false;
    voicePath_ = path;
    laneKernel = laneKernelFor(path);
    const UnisonTables avx2 = avx2UnisonTables();
    unisonTables = path == VoicePath::Avx2 && avx2.ratios != nullptr ? avx2 : baselineUnisonTables();
    return true;
}

}  // namespace brisvane
