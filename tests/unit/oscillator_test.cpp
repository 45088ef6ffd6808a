// The band-limited waveforms: aliasing against naive shapes, pulse mean.
#include "engine/oscillator.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/brisvane.h"
#include "support/spectrum.h"

using namespace brisvane;

namespace {

// One second's worth of a waveform at increment dt, phase advanced in single
// precision the way a voice does it.
std::vector<float> render(int32_t shape, const float* table, float dt, float pw, bool naive, size_t n) {
    std::vector<float> out(n);
    float t = 0.123f;
    for (size_t i = 0; i < n; ++i) {
        if (!naive)
            out[i] = oscWave(shape, table, t, dt, pw);
        else if (shape == kOscSaw)
            out[i] = 2.0f * t - 1.0f;
        else
            out[i] = (t < pw ? 1.0f : -1.0f) - (2.0f * pw - 1.0f);
        t += dt;
        if (t >= 1.0f) t -= 1.0f;
    }
    return out;
}

double aliasRatio(const std::vector<float>& x, float dt) {
    const auto split = soundcheck::splitHarmonics(soundcheck::powerSpectrum(x), dt, 4);
    return split.other / split.harmonic;
}

}  // namespace

TEST(Oscillator, SawAndPulseAliasFarLessThanNaiveShapes) {
    auto synth = std::make_unique<Brisvane>();
    struct Case {
        int32_t shape;
        float pw;
    };
    // A high note: 0.0917 cycles per sample is about 4.4 kHz at 48 kHz.
    const float dt = 0.0917f;
    for (const Case c : {Case{kOscSaw, 0.5f}, Case{kOscPulse, 0.5f}, Case{kOscPulse, 0.2f}}) {
        const double bandLimited = aliasRatio(render(c.shape, synth->cosTable.data(), dt, c.pw, false, 4096), dt);
        const double naive = aliasRatio(render(c.shape, synth->cosTable.data(), dt, c.pw, true, 4096), dt);
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " pw " << c.pw << ": alias/harmonic " << bandLimited
                                        << " vs naive " << naive);
        EXPECT_LT(bandLimited, naive / 10.0);  // at least 10 dB less aliasing
    }
}

TEST(Oscillator, PulseHasZeroMeanAtEveryWidth) {
    auto synth = std::make_unique<Brisvane>();
    // Exactly 64 periods of 1024 samples: the mean over whole periods.
    for (float pw : {0.05f, 0.3f, 0.5f, 0.77f, 0.95f}) {
        double sum = 0.0;
        const int32_t n = 1024 * 64;
        for (int32_t i = 0; i < n; ++i)
            sum +=
                oscWave(kOscPulse, synth->cosTable.data(), static_cast<float>(i % 1024) / 1024.0f, 1.0f / 1024.0f, pw);
        EXPECT_NEAR(sum / n, 0.0, 1e-3) << "pw " << pw;
    }
}

TEST(Oscillator, SineReadsMinusCosineFromTheTable) {
    auto synth = std::make_unique<Brisvane>();
    for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.999f})
        EXPECT_NEAR(oscWave(kOscSine, synth->cosTable.data(), t, 0.01f, 0.5f), -std::cos(6.283185307 * t), 1e-5)
            << "t " << t;
}
