// Renders a score through the LV2 door (the bundle's binary) and through the
// VST door (the VST module), each driven the way its hosts drive it: values
// in plain units on LV2 ports and as normalized values on VST, the tempo as
// a time:Position object or as the host's time record.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/brisvane.h"
#include "lv2/ports.h"
#include "support/lv2_host.h"
#include "support/test_host.h"

namespace doors {

struct Event {
    int64_t frame;
    uint8_t status, data1, data2;
};

using Settings = std::vector<std::pair<const char*, float>>;  // id, plain value

struct Take {
    Settings settings;
    double rate = 44100.0;
    int32_t block = 64;
    float beatsPerMinute = 0.0f;  // 0: the host tells no tempo
    int32_t frames = 8192;
};

// The instrument's parameter table, from the static library.
inline const zel::Plugin& table() {
    static const brisvane::Brisvane plugin;
    return plugin;
}

inline int32_t indexOf(const char* id) {
    const zel::Plugin& plugin = table();
    for (int32_t i = 0; i < plugin.numParams(); ++i)
        if (plugin.params[static_cast<size_t>(i)].id == id) return i;
    return -1;
}

// Interleaved stereo output of a whole take.
using Audio = std::vector<float>;

inline void append(Audio& audio, const float* left, const float* right, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        audio.push_back(left[i]);
        audio.push_back(right[i]);
    }
}

inline Audio renderVst(const Take& take, const std::vector<Event>& score) {
    const testhost::BuiltModule module;
    hostkit::Host host;
    if (take.beatsPerMinute > 0.0f) {
        host.answerTime = true;
        host.time.tempo = take.beatsPerMinute;
        host.time.flags = vst::timeFlag::tempoValid | vst::timeFlag::playing;
    }
    hostkit::Instance vst(module, host);
    for (const auto& [id, plain] : take.settings) {
        const int32_t index = indexOf(id);
        vst.setParameter(index, zel::plainToNormalized(table().params[static_cast<size_t>(index)], plain));
    }
    vst.start(static_cast<float>(take.rate), take.block);
    hostkit::EventBatch<256> batch;
    testhost::StereoBuffers out(take.block);
    Audio audio;
    for (int32_t start = 0; start < take.frames; start += take.block) {
        const int32_t frames = std::min(take.block, take.frames - start);
        for (const Event& e : score)
            if (e.frame >= start && e.frame < start + frames)
                batch.add(static_cast<int32_t>(e.frame - start), e.status, e.data1, e.data2);
        vst.block(batch, nullptr, out.channels, frames);
        append(audio, out.left.data(), out.right.data(), frames);
    }
    return audio;
}

// An LV2 instance with every port connected: the control values start at
// the table's defaults with the take's settings on top.
class Lv2Take {
public:
    explicit Lv2Take(const Take& take)
        : module_(BRISVANE_LV2_BINARY_PATH),
          instance_(module_, take.rate, map_),
          sequence_(map_),
          left_(static_cast<size_t>(take.block)),
          right_(static_cast<size_t>(take.block)) {
        for (const zel::ParamSpec& spec : table().params) controls_.push_back(spec.defaultValue);
        for (const auto& [id, plain] : take.settings) controls_[static_cast<size_t>(indexOf(id))] = plain;
        if (!instance_.valid()) return;
        instance_.connect(lv2door::kPortControl, sequence_.data());
        instance_.connect(lv2door::kPortLeft, left_.data());
        instance_.connect(lv2door::kPortRight, right_.data());
        for (size_t i = 0; i < controls_.size(); ++i)
            instance_.connect(lv2door::kFirstParamPort + static_cast<uint32_t>(i), &controls_[i]);
    }

    bool valid() const { return instance_.valid(); }
    lv2host::Instance& instance() { return instance_; }
    lv2host::Sequence& sequence() { return sequence_; }
    float& control(const char* id) { return controls_[static_cast<size_t>(indexOf(id))]; }
    // Runs one block of the sequence as filled and appends its output.
    void run(int32_t frames, Audio& audio) {
        instance_.run(static_cast<uint32_t>(frames));
        append(audio, left_.data(), right_.data(), frames);
    }
    float* left() { return left_.data(); }
    float* right() { return right_.data(); }

private:
    lv2host::UridMap map_;
    lv2host::Module module_;
    lv2host::Instance instance_;
    lv2host::Sequence sequence_;
    std::vector<float> left_, right_, controls_;
};

// Queues the score's events of one block into the sequence, in frame order.
inline void fill(lv2host::Sequence& sequence, const std::vector<Event>& score, int32_t start, int32_t frames) {
    for (const Event& e : score)
        if (e.frame >= start && e.frame < start + frames) sequence.midi(e.frame - start, e.status, e.data1, e.data2);
}

inline Audio renderLv2(const Take& take, const std::vector<Event>& score) {
    Lv2Take lv2(take);
    if (!lv2.valid()) return {};
    lv2.instance().activate();
    Audio audio;
    for (int32_t start = 0; start < take.frames; start += take.block) {
        const int32_t frames = std::min(take.block, take.frames - start);
        lv2.sequence().clear();
        // A host sends the position when it changes: here once, at the start.
        if (start == 0 && take.beatsPerMinute > 0.0f) lv2.sequence().position(0, take.beatsPerMinute, 1.0f, 0, 0.0f);
        fill(lv2.sequence(), score, start, frames);
        lv2.run(frames, audio);
    }
    return audio;
}

inline bool sameBits(const Audio& a, const Audio& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0;
}

inline double energy(const Audio& audio) {
    double sum = 0.0;
    for (const float s : audio) sum += static_cast<double>(s) * s;
    return sum;
}

}  // namespace doors
