// wav-probe FILE [HZ...]: reads a WAV file (16/24/32-bit PCM or 32-bit float)
// and prints its levels as key=value lines for the live-host checks: frames,
// rate, channels, non-finite samples, peak and RMS in dBFS over all
// channels, and the level of each given frequency in the channels' mean.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads the whole file into memory, walks its RIFF chunks up to the first data chunk and decodes
// the samples to interleaved floats. One pass over those floats then gathers the peak, the sum of
// squares and a mono mix, and each requested frequency gets its own windowed DFT sum over that
// mix. The sample format has to be known before the data chunk is reached, since decoding depends
// on it. Wrong usage exits with 2, an unreadable or unsupported file with 1.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// Silence prints as -200.00 rather than minus infinity, because toDb clamps to this.
constexpr double kFloorDb = -200.0;

struct Audio {
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<float> samples;  // interleaved
};

// Assembles a little-endian value of up to 4 bytes whatever the host's byte order: 34 12 gives
// 0x1234.
uint32_t le(const unsigned char* p, int32_t bytes) {
    uint32_t v = 0;
    for (int32_t i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

float sampleAt(const unsigned char* p, uint16_t format, uint16_t bits) {
    if (format == kFormatFloat) {
        float f;
        // Copied because p need not be aligned for a float.
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    const uint32_t raw = le(p, bits / 8);
    const uint32_t sign = 1u << (bits - 1);
    // Flipping the sign bit and subtracting it again sign-extends any width: 16-bit 0xFFFF becomes
    // 0x7FFF, minus 0x8000 is -1. The 64-bit type keeps the 32-bit case from overflowing.
    const int64_t value = static_cast<int64_t>(raw ^ sign) - static_cast<int64_t>(sign);
    return static_cast<float>(static_cast<double>(value) / static_cast<double>(sign));
}

bool readWav(const char* path, Audio& audio, std::string& error) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return error = "cannot open", false;
    std::vector<unsigned char> bytes;
    unsigned char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(&bytes[8], "WAVE", 4) != 0)
        return error = "not a RIFF WAVE file", false;
    uint16_t format = 0, bits = 0;
    // Requiring a full 8-byte header here also keeps the subtraction that clamps the size from
    // wrapping below zero.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const unsigned char* chunk = &bytes[at];
        // A truncated last chunk (a recorder killed mid-write) reads up to the end.
        const size_t size = std::min<size_t>(le(chunk + 4, 4), bytes.size() - at - 8);
        const unsigned char* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            format = static_cast<uint16_t>(le(body, 2));
            audio.channels = static_cast<uint16_t>(le(body + 2, 2));
            audio.rate = le(body + 4, 4);
            bits = static_cast<uint16_t>(le(body + 14, 2));
            // The extensible format keeps the real format code in the first two bytes of its
            // sub-format field, at offset 24.
            if (format == kFormatExtensible && size >= 26) format = static_cast<uint16_t>(le(body + 24, 2));
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk that comes before any fmt chunk finds format 0 and is refused here.
            const bool known = (format == kFormatPcm && (bits == 16 || bits == 24 || bits == 32)) ||
                               (format == kFormatFloat && bits == 32);
            if (!known || audio.channels == 0) return error = "unsupported sample format", false;
            const size_t step = bits / 8;
            for (size_t i = 0; i + step <= size; i += step) audio.samples.push_back(sampleAt(body + i, format, bits));
            // Drops an incomplete last frame, so 7 stereo samples become 6 and dividing by the
            // channel count is exact.
            audio.samples.resize(audio.samples.size() - audio.samples.size() % audio.channels);
            return true;
        }
        // Chunks are padded to an even length: a 5-byte body advances by 14.
        at += 8 + size + (size & 1);
    }
    return error = "no data chunk", false;
}

double toDb(double amplitude) {
    return amplitude > 0.0 ? std::max(kFloorDb, 20.0 * std::log10(amplitude)) : kFloorDb;
}

// Amplitude of a sine at `hz` in `mono`, from one Hann-windowed DFT bin.
double toneAmplitude(const std::vector<double>& mono, double hz, double rate) {
    const double pi = 3.14159265358979323846;
    const size_t n = mono.size();
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(n));
        const double phase = 2.0 * pi * hz * static_cast<double>(i) / rate;
        re += w * mono[i] * std::cos(phase);
        im -= w * mono[i] * std::sin(phase);
        windowSum += w;
    }
    // A sine of amplitude A sums to about A * windowSum / 2, hence the factor 2. With no frames,
    // or just one, the window sum is 0 and so is the result.
    return windowSum > 0.0 ? 2.0 * std::sqrt(re * re + im * im) / windowSum : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wav-probe FILE.wav [HZ...]\n");
        return 2;
    }
    Audio audio;
    std::string error;
    if (!readWav(argv[1], audio, error)) {
        std::fprintf(stderr, "wav-probe: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const size_t frames = audio.samples.size() / audio.channels;
    size_t nonFinite = 0;
    double peak = 0.0, sumSquares = 0.0;
    std::vector<double> mono(frames, 0.0);
    for (size_t i = 0; i < audio.samples.size(); ++i) {
        const double x = audio.samples[i];
        // Skipped samples add nothing to the peak, the squares or the mix, but still count in
        // frames and in the RMS divisor.
        if (!std::isfinite(x)) {
            ++nonFinite;
            continue;
        }
        peak = std::max(peak, std::fabs(x));
        sumSquares += x * x;
        mono[i / audio.channels] += x / audio.channels;
    }
    std::printf("frames=%zu\nrate=%u\nchannels=%u\nnonfinite=%zu\n", frames, audio.rate, audio.channels, nonFinite);
    std::printf("peak_db=%.2f\n", toDb(peak));
    std::printf("rms_db=%.2f\n", toDb(audio.samples.empty() ? 0.0 : std::sqrt(sumSquares / audio.samples.size())));
    for (int i = 2; i < argc; ++i) {
        const double hz = std::atof(argv[i]);
        std::printf("tone_db_%s=%.2f\n", argv[i], toDb(toneAmplitude(mono, hz, audio.rate)));
    }
    return 0;
}
