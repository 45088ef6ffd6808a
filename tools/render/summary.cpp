// Summary lines: "out.wav: 21.3 s ...", then "peak ... RMS ... realtime".
#include "summary.h"

#include <cmath>
#include <limits>

namespace render {

// Expects an amplitude, not a power: 0.5 gives about -6.0. Zero is caught before the logarithm,
// and printf shows the result as "-inf".
double decibels(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

void printSummary(std::FILE* out, const std::string& path, const RenderStats& stats, int32_t sampleRate,
                  SampleFormat format) {
    const double seconds = static_cast<double>(stats.frames) / sampleRate;
    // Counts every channel's samples, because the sum of squares covers all channels as well.
    const double samples = static_cast<double>(stats.frames) * stats.channels;
    // A render stopped before its first block has no samples, and the test avoids dividing zero by
    // zero.
    const double rms = samples > 0.0 ? std::sqrt(stats.sumSquares / samples) : 0.0;
    std::fprintf(out, "%s: %.2f s at %d Hz, %s, %s\n", path.c_str(), seconds, sampleRate,
                 stats.channels == 1 ? "mono" : "stereo", sampleFormatName(format));
    std::fprintf(out, "peak %.1f dBFS, RMS %.1f dBFS", decibels(stats.peak), decibels(rms));
    // Ten seconds of audio computed in half a second prints 20.0x. The figure is left out when no
    // time was measured.
    if (stats.pluginSeconds > 0.0) std::fprintf(out, ", plug-in %.1fx realtime", seconds / stats.pluginSeconds);
    std::fputc('\n', out);
    if (stats.overFullScale > 0) {
        std::fprintf(out, "warning: %lld samples beyond full scale%s\n", static_cast<long long>(stats.overFullScale),
                     format == SampleFormat::Float32 ? " (kept in the float file)" : " (clipped)");
    }
    if (stats.nonFinite > 0) {
        std::fprintf(out, "warning: %lld samples are not finite numbers\n", static_cast<long long>(stats.nonFinite));
    }
}

}  // namespace render
