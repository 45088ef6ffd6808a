// The fixed performances the instruction-count driver plays through the
// plug-in module: a patch set through the host's text entry, unmeasured
// warm-up blocks, then measured blocks whose MIDI (and, between blocks, host
// requests such as a state-chunk load or a sample-rate change) a workload
// chooses per block. Everything is deterministic, so two runs of the same
// build count the same instructions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/host_kit/host.h"
#include "tools/host_kit/instance.h"
#include "tools/host_kit/midi_events.h"
#include "tools/host_kit/module.h"

namespace icount {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 128;
constexpr int32_t kMaxBlockEvents = 256;

// One plug-in instance and the host side of the session.
class Session {
public:
    explicit Session(const hostkit::Module& module);

    hostkit::Instance& plugin() { return plugin_; }
    // Plain value by text, as a host's generic editor types it (choices by name).
    void set(int32_t index, const char* text);
    // Queued for the next block, at `frame` inside it.
    void midi(int32_t frame, uint8_t status, uint8_t data1, uint8_t data2) { events_.add(frame, status, data1, data2); }
    void noteOn(int32_t frame, uint8_t note) { midi(frame, 0x90, note, 100); }
    void noteOff(int32_t frame, uint8_t note) { midi(frame, 0x80, note, 0); }
    // The queued events, then one block: what a host's audio thread does,
    // and all that a measured region holds.
    void render();
    // After render: notes the block's peak and moves on to the next block.
    void listen();
    void block() {
        render();
        listen();
    }
    // Frames the session has rendered so far.
    int64_t frame() const { return frame_; }
    float peak() const { return peak_; }

    std::vector<uint8_t> savedState;  // a state chunk a workload loads again later

private:
    hostkit::Host host_;
    hostkit::Instance plugin_;
    std::array<float, kBlock> left_{}, right_{};
    float* channels_[2] = {left_.data(), right_.data()};
    hostkit::EventBatch<kMaxBlockEvents> events_;
    int64_t frame_ = 0;
    float peak_ = 0.0f;
};

struct Workload {
    const char* name;
    const char* summary;
    int32_t defaultBlocks;  // measured blocks unless the command line says otherwise
    void (*setup)(Session&);
    void (*beforeBlock)(Session&, int32_t block);  // events and host requests of measured block `block`
};

const std::vector<Workload>& workloads();
const Workload* findWorkload(const char* name);

}  // namespace icount
