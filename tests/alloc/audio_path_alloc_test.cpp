// No heap allocation on the audio path: many blocks with notes, steals, the
// pedal, controllers, pitch bend, pressure, a prepare and a reset inside a
// block, driven through the effect record like a host's audio thread. Run on
// the static library and on the loaded module.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "alloc/counting_allocator.h"
#include "engine/param_index.h"
#include "framework/plugin.h"
#include "shell/vst_abi.h"
#include "tools/host_kit/host.h"
#include "tools/host_kit/instance.h"
#include "tools/host_kit/midi_events.h"
#include "tools/host_kit/module.h"

namespace {

using hostkit::EntryPoint;

// A host that answers without allocating: a fixed playing transport.
hostkit::Host playingHost() {
    hostkit::Host host;
    host.answerTime = true;
    host.time.tempo = 128.0;
    host.time.ppqPos = 3.0;
    host.time.timeSigNumerator = 4;
    host.time.timeSigDenominator = 4;
    host.time.flags = vst::timeFlag::playing | vst::timeFlag::tempoValid | vst::timeFlag::ppqValid |
                      vst::timeFlag::timeSigValid | vst::timeFlag::barsValid;
    return host;
}

constexpr int32_t kMaxBlock = 512;
constexpr int32_t kEventsPerBlock = 48;

// Everything a block needs, allocated before counting starts.
struct AudioThread {
    explicit AudioThread(hostkit::Instance& i) : instance(i) {
        channels[0] = left.data();
        channels[1] = right.data();
    }
    void add(int32_t frame, int32_t status, int32_t data1, int32_t data2) {
        events.add(frame, static_cast<uint8_t>(status), static_cast<uint8_t>(data1), static_cast<uint8_t>(data2));
    }
    // One block as a host sends it: its events, then the audio.
    void block(int32_t frames) { instance.block(events, nullptr, channels, frames); }

    hostkit::Instance& instance;
    hostkit::EventBatch<kEventsPerBlock> events;
    std::array<float, kMaxBlock> left{}, right{};
    float* channels[2] = {};
};

// A varied stretch of playing: chords, repeated keys, stealing beyond the
// note limit, pedal, all-notes-off, reset-all, wheel, bend and pressure.
void play(AudioThread& audio, int32_t blocks, uint32_t seed) {
    uint32_t x = seed;
    const auto next = [&x](uint32_t range) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return static_cast<int32_t>(x % range);
    };
    for (int32_t b = 0; b < blocks; ++b) {
        const int32_t frames = b % 7 == 0 ? 1 + next(kMaxBlock) : 256;
        for (int32_t i = next(6); i > 0; --i)
            audio.add(next(frames + 8) - 4, 0x90 | next(16), 36 + next(48), 1 + next(127));
        if (next(3) == 0) audio.add(next(frames), 0x80 | next(16), 36 + next(48), 0);
        if (next(4) == 0) audio.add(next(frames), 0xB0, 64, next(2) * 127);
        if (next(5) == 0) audio.add(next(frames), 0xB0, 1, next(128));
        if (next(5) == 0) audio.add(next(frames), 0xE0, next(128), next(128));
        if (next(6) == 0) audio.add(next(frames), 0xD0, next(128), 0);
        if (next(6) == 0) audio.add(next(frames), 0xA0, 36 + next(48), next(128));
        if (next(20) == 0) audio.add(frames - 1, 0xB0, 120 + 3 * next(2), 0);
        if (next(25) == 0) audio.add(frames - 1, 0xB0, 121, 0);
        audio.block(frames);
    }
}

// Normalized values of the parameters changed between stretches; no change
// happens while counting.
struct Patch {
    float notes, syncMode, lfoMode, attack, release;
};
constexpr Patch kPatches[] = {
    {0.0f, 0.5f, 0.0f, 0.0f, 0.3f},         // one note: every note steals
    {1.0f, 0.0f, 1.0f / 3.0f, 0.2f, 0.6f},  // eight notes, free phases, LFO restart
    {3.0f / 7.0f, 1.0f, 1.0f, 0.0f, 0.0f},  // loop sync, tempo-synced LFOs
};

void applyPatch(hostkit::Instance& instance, const Patch& patch) {
    instance.setParameter(brisvane::kNotes, patch.notes);
    instance.setParameter(brisvane::kSyncMode, patch.syncMode);
    instance.setParameter(brisvane::kLfoMode, patch.lfoMode);
    instance.setParameter(brisvane::kAttack, patch.attack);
    instance.setParameter(brisvane::kRelease, patch.release);
    instance.setParameter(brisvane::lfoParam(0, brisvane::kLfoDest), 0.2f);
    instance.setParameter(brisvane::lfoParam(0, brisvane::kLfoDepth), 0.8f);
}

// Plays every patch with counting on; the host-thread work between stretches
// (parameter writes, a new sample rate) is left out of the count. `plugin`,
// when given, also gets a reset request for its next block.
alloccount::Counts countSession(hostkit::Instance& instance, zel::Plugin* plugin) {
    auto audio = std::make_unique<AudioThread>(instance);
    instance.start(48000.0f, 256);

    alloccount::CountingScope scope;
    uint32_t seed = 0x1234567u;
    for (const Patch& patch : kPatches) {
        scope.pause();
        applyPatch(instance, patch);
        scope.resume();
        play(*audio, 200, seed++);
    }
    // The block after a rate change prepares inside the audio call.
    scope.pause();
    instance.setSampleRate(44100.0f);
    if (plugin != nullptr) plugin->requestReset();
    scope.resume();
    play(*audio, 100, seed);
    return scope.counts();
}

// Creates an instance with counting on: it must register allocations, which
// shows that the counter sees the allocator the instance uses. The host side
// allocates nothing here.
hostkit::Instance createCounted(EntryPoint entry, hostkit::Host& host) {
    alloccount::CountingScope creation;
    hostkit::Instance instance(entry, host);
    EXPECT_GT(creation.counts().allocations, 0);
    return instance;
}

TEST(AudioPathAllocation, StaticLibraryAllocatesNothingPerBlock) {
    hostkit::Host host = playingHost();
    hostkit::Instance instance = createCounted(&VSTPluginMain, host);
    ASSERT_TRUE(instance.valid());
    const alloccount::Counts counts = countSession(instance, static_cast<zel::Plugin*>(instance.effect()->object));
    instance.close();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.releases, 0);
}

TEST(AudioPathAllocation, LoadedModuleAllocatesNothingPerBlock) {
    const hostkit::Module module(BRISVANE_MODULE_PATH);
    ASSERT_TRUE(module.loaded()) << module.error();
    hostkit::Host host = playingHost();
    hostkit::Instance instance = createCounted(module.entry(), host);
    ASSERT_TRUE(instance.valid());
    const alloccount::Counts counts = countSession(instance, nullptr);
    instance.close();
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.releases, 0);
}

}  // namespace
