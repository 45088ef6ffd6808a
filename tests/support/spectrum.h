// Test helpers for audio properties: a plain DFT power spectrum, harmonic
// versus non-harmonic energy, zero crossings and FNV-1a over sample bits.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace soundcheck {

// Power of every bin 0..N/2 of `x` under a Hann window (direct DFT in
// double precision: slow, exact enough, and the same on every build).
inline std::vector<double> powerSpectrum(const std::vector<float>& x) {
    const size_t n = x.size();
    const double pi = 3.14159265358979323846;
    std::vector<double> windowed(n);
    for (size_t i = 0; i < n; ++i)
        windowed[i] = x[i] * (0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(n)));
    std::vector<double> power(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k) {
        // Recurrence for the twiddle factors keeps this O(N^2) loop cheap.
        const double w = 2.0 * pi * static_cast<double>(k) / static_cast<double>(n);
        const double c = std::cos(w), s = std::sin(w);
        double re = 0.0, im = 0.0, cr = 1.0, ci = 0.0;
        for (size_t i = 0; i < n; ++i) {
            re += windowed[i] * cr;
            im -= windowed[i] * ci;
            const double nr = cr * c - ci * s;
            ci = cr * s + ci * c;
            cr = nr;
        }
        power[k] = re * re + im * im;
    }
    return power;
}

struct HarmonicSplit {
    double harmonic = 0.0;  // energy within `halfWidth` bins of a multiple of f0
    double other = 0.0;     // everything else above DC: aliases and noise
};

// Splits a spectrum of an N-point signal into harmonics of f0 (in cycles per
// sample) and the rest.
inline HarmonicSplit splitHarmonics(const std::vector<double>& power, double f0, int32_t halfWidth) {
    const double n = static_cast<double>(2 * (power.size() - 1));
    HarmonicSplit split;
    for (size_t k = static_cast<size_t>(halfWidth) + 1; k < power.size(); ++k) {
        const double h = std::round(static_cast<double>(k) / (f0 * n));
        const bool near = h >= 1.0 && std::fabs(static_cast<double>(k) - h * f0 * n) <= halfWidth;
        (near ? split.harmonic : split.other) += power[k];
    }
    return split;
}

// Upward zero crossings of x.
inline int32_t risingZeroCrossings(const std::vector<float>& x) {
    int32_t count = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) ++count;
    return count;
}

// FNV-1a over the bit patterns of the samples.
inline uint64_t fnv1a(const float* x, size_t n, uint64_t hash = 1469598103934665603ull) {
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &x[i], sizeof bits);
        for (int32_t b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFFu;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

}  // namespace soundcheck
