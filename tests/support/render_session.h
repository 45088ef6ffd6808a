// A loaded plug-in instance rendering a scripted performance: parameters,
// timed MIDI and blocks of any length, with every output sample kept for
// analysis and hashing. Builds on the host kit.
#pragma once

#include <cstdint>
#include <vector>

#include "support/spectrum.h"
#include "support/test_host.h"

namespace soundcheck {

class RenderSession {
public:
    RenderSession(const hostkit::Module& module, float rate = 48000.0f, int32_t maxBlock = 512)
        : plugin_(module, host_), buffers_(maxBlock), maxBlock_(maxBlock) {
        plugin_.start(rate, maxBlock);
    }

    hostkit::Host& host() { return host_; }
    hostkit::Instance& plugin() { return plugin_; }

    void param(int32_t index, float normalized) { plugin_.setParameter(index, normalized); }
    // Queued for the next block, at `frame` inside it.
    void midi(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) { events_.add(frame, status, data1, data2); }
    void noteOn(int32_t frame, uint8_t note, uint8_t velocity = 100) { midi(frame, 0x90, note, velocity); }
    void noteOff(int32_t frame, uint8_t note) { midi(frame, 0x80, note, 0); }

    // Host tempo for the following blocks (the transport plays).
    void tempo(double bpm) {
        host_.answerTime = true;
        host_.time.tempo = bpm;
        host_.time.flags = vst::timeFlag::playing | vst::timeFlag::tempoValid;
    }

    // One host block of `frames` (at most the session's block size).
    void block(int32_t frames) {
        for (int32_t i = 0; i < frames; ++i)
            buffers_.left[static_cast<size_t>(i)] = buffers_.right[static_cast<size_t>(i)] = 1e9f;
        plugin_.block(events_, nullptr, buffers_.channels, frames);
        left_.insert(left_.end(), buffers_.left.begin(), buffers_.left.begin() + frames);
        right_.insert(right_.end(), buffers_.right.begin(), buffers_.right.begin() + frames);
    }

    // Full blocks until `frames` more have been rendered.
    void run(int64_t frames) {
        while (frames > 0) {
            const auto n = static_cast<int32_t>(frames < maxBlock_ ? frames : maxBlock_);
            block(n);
            frames -= n;
        }
    }

    const std::vector<float>& left() const { return left_; }
    const std::vector<float>& right() const { return right_; }

    // FNV-1a over every left sample, then every right sample.
    uint64_t hash() const { return fnv1a(right_.data(), right_.size(), fnv1a(left_.data(), left_.size())); }

private:
    hostkit::Host host_;
    hostkit::Instance plugin_;
    testhost::StereoBuffers buffers_;
    hostkit::EventBatch<256> events_;
    int32_t maxBlock_;
    std::vector<float> left_, right_;
};

}  // namespace soundcheck
