// The shared driver of the reliability suite: one plug-in instance driven
// through the host kit (with its output buffers, event list and time
// record), a seeded random source, random patches and MIDI, the output bound
// and the checks every attack ends with. It talks to the plug-in only through
// the effect record, so the same code drives the dlopened module and the
// static library the fuzz targets link.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "realtime_scope.h"
#include "shell/vst_abi.h"
#include "tools/host_kit/host.h"
#include "tools/host_kit/instance.h"
#include "tools/host_kit/midi_events.h"
#include "tools/host_kit/module.h"

namespace reliability {

using hostkit::EntryPoint;

constexpr int32_t kNumParams = 50;
constexpr int32_t kChunkFrames = 32;  // control-rate chunk of the engine
constexpr int32_t kMaxHostEvents = 1100;
constexpr size_t kFreshChunkSize = 827;

// The largest magnitude the output stage can produce: |saturate| <= 1, the
// drive make-up gain <= 1, the modulation amplitude factor |amp| <= 1 (the
// Volume destination only lowers it) and the master volume <= +6 dB =
// 1.99526. The glide and the ramps interpolate between such values, so only
// rounding can add to it.
constexpr float kOutputBound = 1.9954f;

// Normalized value of the `release` parameter (1..5000 ms, logarithmic) in ms.
inline double releaseMsOf(float normalized) {
    return std::pow(5000.0, static_cast<double>(normalized));
}

#ifdef BRISVANE_MODULE_PATH
// The built module, loaded once per test process the way a host loads it.
inline EntryPoint moduleEntry() {
    static const hostkit::Module module(BRISVANE_MODULE_PATH);
    return module.entry();
}
#endif

// How much of the full work a sized test does. The build chooses a default
// (a tenth under qemu, less under sanitizers); BRISVANE_RELIABILITY_SCALE
// overrides it, e.g. 1 for the full counts anywhere.
#ifndef BRISVANE_RELIABILITY_SCALE
#define BRISVANE_RELIABILITY_SCALE 1.0
#endif
inline double scaleFactor() {
    if (const char* text = std::getenv("BRISVANE_RELIABILITY_SCALE")) {
        const double value = std::atof(text);
        if (value > 0.0) return value;
    }
    return BRISVANE_RELIABILITY_SCALE;
}
inline int64_t scaled(int64_t full) {
    const auto n = static_cast<int64_t>(static_cast<double>(full) * scaleFactor() + 0.5);
    return n < 1 ? 1 : n;
}

// One line of figures for the report, greppable in test logs.
#define RELIABILITY_FIGURE(...)                \
    do {                                       \
        std::printf("[figures] " __VA_ARGS__); \
        std::printf("\n");                     \
        std::fflush(stdout);                   \
    } while (0)

// splitmix64: small, seedable, identical on every build.
struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t next64() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t next() { return static_cast<uint32_t>(next64() >> 32); }
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
    int32_t between(int32_t lo, int32_t hi) {                                        // inclusive
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        return static_cast<int32_t>(lo + static_cast<int64_t>(next64() % span));
    }
    bool chance(double p) { return static_cast<double>(next() >> 8) * (1.0 / 16777216.0) < p; }
    template <typename T, size_t N>
    T pick(const T (&items)[N]) {
        return items[next64() % N];
    }
};

inline float floatFromBits(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline uint32_t bitsOf(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The first sample that is NaN, infinite, subnormal or beyond the bound.
struct BadSample {
    bool found = false;
    int32_t channel = 0;
    int32_t frame = 0;
    float value = 0.0f;
    explicit operator bool() const { return found; }
    std::string describe() const {
        if (!found) return "none";
        char text[96];
        std::snprintf(text, sizeof text, "channel %d frame %d holds %.9g (bits 0x%08x)", channel, frame,
                      static_cast<double>(value), bitsOf(value));
        return text;
    }
};

inline bool sampleOk(float x, float bound) {
    return std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL && std::fabs(x) <= bound;
}

inline BadSample findBadSample(const float* const* channels, int32_t numChannels, int32_t frames,
                               float bound = kOutputBound) {
    for (int32_t c = 0; c < numChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            if (!sampleOk(channels[c][i], bound)) return BadSample{true, c, i, channels[c][i]};
    return {};
}

// One instance driven the way a host drives it. Buffers and the event list
// are sized up front, so nothing on the host side allocates while a block is
// rendered inside the real-time scope.
class Synth {
public:
    // What the host answers the plug-in (the transport among it); made
    // before the instance, which refers to it.
    hostkit::Host host;

    explicit Synth(EntryPoint entry, int32_t maxFrames = 4096) : instance_(entry, host) { reserve(maxFrames); }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    bool valid() const { return instance_.valid(); }
    vst::EffectRecord* effect() const { return instance_.effect(); }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return instance_.dispatch(opcode, index, value, ptr, opt);
    }
    void setParam(int32_t index, float normalized) { instance_.setParameter(index, normalized); }
    float param(int32_t index) const { return instance_.getParameter(index); }
    std::array<float, kNumParams> params() const {
        std::array<float, kNumParams> values{};
        for (int32_t i = 0; i < kNumParams; ++i) values[static_cast<size_t>(i)] = param(i);
        return values;
    }

    void setRate(float rate) { instance_.setSampleRate(rate); }
    void start(float rate = 48000.0f, int32_t blockSize = 512) { instance_.start(rate, blockSize); }

    std::vector<uint8_t> chunk() { return instance_.chunk(); }
    intptr_t loadChunk(const void* data, intptr_t size) { return instance_.loadChunk(data, size); }
    intptr_t loadChunk(const std::vector<uint8_t>& bytes) { return instance_.loadChunk(bytes); }

    // Events queued with the next block.
    hostkit::EventBatch<kMaxHostEvents> events;
    void midi(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) { events.add(frame, status, data1, data2); }
    void noteOn(int32_t frame, int32_t note, int32_t velocity = 100) {
        midi(frame, 0x90, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity));
    }
    void noteOff(int32_t frame, int32_t note) { midi(frame, 0x80, static_cast<uint8_t>(note), 0); }

    void reserve(int32_t frames) {
        if (frames <= capacity_) return;
        left_.assign(static_cast<size_t>(frames), 0.0f);
        right_.assign(static_cast<size_t>(frames), 0.0f);
        capacity_ = frames;
    }

    // Queues the pending events and renders `frames` (which may be 0 or
    // negative: then nothing may be written), both as the host's audio
    // thread would, and answers the first bad sample. The buffers are
    // filled with NaN first, so a sample the plug-in leaves unwritten shows.
    BadSample render(int32_t frames, float bound = kOutputBound) {
        reserve(frames);
        const int32_t filled = frames > 0 ? frames : 0;
        std::fill(left_.begin(), left_.begin() + filled, NAN);
        std::fill(right_.begin(), right_.begin() + filled, NAN);
        float* outputs[2] = {left_.data(), right_.data()};
        {
            RealtimeScope realtime;
            if (!events.empty()) instance_.sendEvents(events);
            instance_.process(nullptr, outputs, frames);
        }
        events.clear();
        framesRendered += filled;
        const BadSample bad = findBadSample(outputs, 2, filled, bound);
        for (int32_t i = 0; i < filled && !bad; ++i)
            peak = std::fmax(
                peak, std::fmax(std::fabs(left_[static_cast<size_t>(i)]), std::fabs(right_[static_cast<size_t>(i)])));
        return bad;
    }
    const float* left() const { return left_.data(); }
    const float* right() const { return right_.data(); }
    // Index of the last frame of the last block with a non-zero sample, or -1.
    int32_t lastNonZeroFrame(int32_t frames) const {
        for (int32_t i = frames - 1; i >= 0; --i)
            if (left_[static_cast<size_t>(i)] != 0.0f || right_[static_cast<size_t>(i)] != 0.0f) return i;
        return -1;
    }

    void close() { instance_.close(); }
    // After the test closed the instance itself.
    void forget() { instance_.forget(); }

    int64_t framesRendered = 0;
    float peak = 0.0f;

private:
    hostkit::Instance instance_;
    std::vector<float> left_, right_;
    int32_t capacity_ = 0;
};

// First parameter whose cell is not a finite value in 0..1, or -1.
inline int32_t badCell(const Synth& synth) {
    for (int32_t i = 0; i < kNumParams; ++i) {
        const float v = synth.param(i);
        if (!(v >= 0.0f && v <= 1.0f)) return i;
    }
    return -1;
}

// Every cell at a uniform random normalized value, or at 0 or 1.
inline void randomPatch(Synth& synth, Rng& rng, bool snapToEnds) {
    for (int32_t i = 0; i < kNumParams; ++i)
        synth.setParam(i, snapToEnds ? (rng.chance(0.5) ? 1.0f : 0.0f) : rng.unit());
}

// `count` random MIDI messages for a block of `frames`: notes, the
// controllers the engine reads, bend, both pressures, program changes,
// system bytes and stray data bytes, mostly inside the block and
// sometimes before or past it.
template <int N>
void randomMidi(hostkit::EventBatch<N>& batch, Rng& rng, int32_t frames, int32_t count) {
    static constexpr uint8_t kControllers[] = {1, 1, 64, 64, 123, 120, 121, 7, 11, 74};
    for (int32_t k = 0; k < count; ++k) {
        int32_t frame = rng.between(0, frames > 1 ? frames - 1 : 0);
        if (rng.chance(0.03)) frame = rng.between(-100, -1);
        if (rng.chance(0.03)) frame = frames + rng.between(0, 1000);
        const auto channel = static_cast<uint8_t>(rng.between(0, 15));
        const auto note = static_cast<uint8_t>(rng.between(0, 127));
        const auto value = static_cast<uint8_t>(rng.between(0, 127));
        const int32_t kind = rng.between(0, 99);
        if (kind < 35)
            batch.add(frame, 0x90 | channel, note, rng.chance(0.1) ? 0 : value);
        else if (kind < 65)
            batch.add(frame, 0x80 | channel, note, value);
        else if (kind < 78)
            batch.add(frame, 0xB0 | channel, rng.pick(kControllers), value);
        else if (kind < 86)
            batch.add(frame, 0xE0 | channel, value, static_cast<uint8_t>(rng.between(0, 127)));
        else if (kind < 90)
            batch.add(frame, 0xD0 | channel, value, 0);
        else if (kind < 94)
            batch.add(frame, 0xA0 | channel, note, value);
        else if (kind < 96)
            batch.add(frame, 0xC0 | channel, value, 0);
        else if (kind < 98)
            batch.add(frame, static_cast<uint8_t>(rng.between(0xF0, 0xFF)), note, value);
        else
            batch.add(frame, note, value, note);  // a data byte where the status belongs
    }
}

// Where the fields of a chunk lie, found by walking the layout it was
// written in (header, then per parameter: id length, id, plain value,
// normalized value; then the extra length).
struct ChunkLayout {
    size_t countOffset = 8;
    size_t versionOffset = 4;
    std::vector<size_t> idLengthOffsets, plainOffsets, normalizedOffsets;
    size_t extraLengthOffset = 0;
};

inline uint32_t readU32(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | bytes[offset + static_cast<size_t>(k)];
    return v;
}
inline void writeU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) bytes[offset + k] = static_cast<uint8_t>(v >> (8 * k));
}

inline ChunkLayout chunkLayout(const std::vector<uint8_t>& bytes) {
    ChunkLayout layout;
    if (bytes.size() < 12) return layout;
    const uint32_t count = readU32(bytes, 8);
    size_t p = 12;
    for (uint32_t k = 0; k < count && p < bytes.size(); ++k) {
        layout.idLengthOffsets.push_back(p);
        p += 1 + bytes[p];
        layout.plainOffsets.push_back(p);
        layout.normalizedOffsets.push_back(p + 4);
        p += 8;
    }
    layout.extraLengthOffset = p;
    return layout;
}

// First stored float of a chunk that is not finite, or -1.
inline int64_t badChunkFloat(const std::vector<uint8_t>& bytes) {
    const ChunkLayout layout = chunkLayout(bytes);
    for (size_t k = 0; k < layout.plainOffsets.size(); ++k)
        for (size_t offset : {layout.plainOffsets[k], layout.normalizedOffsets[k]})
            if (offset + 4 > bytes.size() || !std::isfinite(floatFromBits(readU32(bytes, offset))))
                return static_cast<int64_t>(offset);
    return -1;
}

}  // namespace reliability
