// No heap allocation on the audio path: many blocks with notes, steals, the
// pedal, controllers, pitch bend, pressure, a prepare and a reset inside a
// block, driven through the effect record like a host's audio thread. Run on
// the static library and on the loaded module.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "alloc/counting_allocator.h"
#include "engine/param_index.h"
#include "framework/plugin.h"
#include "shell/vst_abi.h"

namespace {

using EntryPoint = vst::EffectRecord* (*)(vst::HostCallback);

// A host that answers without allocating: a fixed playing transport.
vst::TimeInfo hostTime() {
    vst::TimeInfo time{};
    time.tempo = 128.0;
    time.ppqPos = 3.0;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = vst::timeFlag::playing | vst::timeFlag::tempoValid | vst::timeFlag::ppqValid |
                 vst::timeFlag::timeSigValid | vst::timeFlag::barsValid;
    return time;
}
const vst::TimeInfo kHostTime = hostTime();

intptr_t quietHost(vst::EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst::hostOp::version) return 2400;
    if (opcode == vst::hostOp::getTime) return reinterpret_cast<intptr_t>(&kHostTime);
    return 0;
}

constexpr int32_t kMaxBlock = 512;
constexpr int32_t kEventsPerBlock = 48;

// Everything a block needs, allocated before counting starts.
struct AudioThread {
    explicit AudioThread(vst::EffectRecord* e) : effect(e) {
        channels[0] = left.data();
        channels[1] = right.data();
    }
    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void add(int32_t frame, int32_t status, int32_t data1, int32_t data2) {
        if (list.numEvents >= kEventsPerBlock) return;
        vst::MidiEvent& e = records[static_cast<size_t>(list.numEvents)];
        e = vst::MidiEvent{};
        e.type = vst::kEventTypeMidi;
        e.byteSize = sizeof(vst::MidiEvent);
        e.deltaFrames = frame;
        e.midiData[0] = static_cast<uint8_t>(status);
        e.midiData[1] = static_cast<uint8_t>(data1);
        e.midiData[2] = static_cast<uint8_t>(data2);
        list.events[list.numEvents++] = reinterpret_cast<vst::Event*>(&e);
    }
    // One block as a host sends it: its events (opcode 25), then the audio.
    void block(int32_t frames) {
        dispatch(vst::op::processEvents, 0, 0, &list, 0.0f);
        effect->processReplacing(effect, nullptr, channels, frames);
        list.numEvents = 0;
    }

    vst::EffectRecord* effect;
    vst::EventList<kEventsPerBlock> list{};
    std::array<vst::MidiEvent, kEventsPerBlock> records{};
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

void applyPatch(vst::EffectRecord* effect, const Patch& patch) {
    effect->setParameter(effect, brisvane::kNotes, patch.notes);
    effect->setParameter(effect, brisvane::kSyncMode, patch.syncMode);
    effect->setParameter(effect, brisvane::kLfoMode, patch.lfoMode);
    effect->setParameter(effect, brisvane::kAttack, patch.attack);
    effect->setParameter(effect, brisvane::kRelease, patch.release);
    effect->setParameter(effect, brisvane::lfoParam(0, brisvane::kLfoDest), 0.2f);
    effect->setParameter(effect, brisvane::lfoParam(0, brisvane::kLfoDepth), 0.8f);
}

// Plays every patch with counting on; the host-thread work between stretches
// (parameter writes, a new sample rate) is left out of the count. `plugin`,
// when given, also gets a reset request for its next block.
alloccount::Counts countSession(vst::EffectRecord* effect, zel::Plugin* plugin) {
    auto audio = std::make_unique<AudioThread>(effect);
    audio->dispatch(vst::op::setSampleRate, 0, 0, nullptr, 48000.0f);
    audio->dispatch(vst::op::setBlockSize, 0, 256, nullptr, 0.0f);
    audio->dispatch(vst::op::switchOnOff, 0, 1, nullptr, 0.0f);

    alloccount::CountingScope scope;
    uint32_t seed = 0x1234567u;
    for (const Patch& patch : kPatches) {
        scope.pause();
        applyPatch(effect, patch);
        scope.resume();
        play(*audio, 200, seed++);
    }
    // The block after a rate change prepares inside the audio call.
    scope.pause();
    audio->dispatch(vst::op::setSampleRate, 0, 0, nullptr, 44100.0f);
    if (plugin != nullptr) plugin->requestReset();
    scope.resume();
    play(*audio, 100, seed);
    return scope.counts();
}

// Creates an instance with counting on: it must register allocations, which
// shows that the counter sees the allocator the instance uses.
vst::EffectRecord* createCounted(EntryPoint entry) {
    alloccount::CountingScope creation;
    vst::EffectRecord* effect = entry(&quietHost);
    EXPECT_GT(creation.counts().allocations, 0);
    return effect;
}

TEST(AudioPathAllocation, StaticLibraryAllocatesNothingPerBlock) {
    vst::EffectRecord* effect = createCounted(&VSTPluginMain);
    ASSERT_NE(effect, nullptr);
    const alloccount::Counts counts = countSession(effect, static_cast<zel::Plugin*>(effect->object));
    effect->dispatcher(effect, vst::op::close, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.releases, 0);
}

TEST(AudioPathAllocation, LoadedModuleAllocatesNothingPerBlock) {
    void* handle = dlopen(BRISVANE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<EntryPoint>(dlsym(handle, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    vst::EffectRecord* effect = createCounted(entry);
    ASSERT_NE(effect, nullptr);
    const alloccount::Counts counts = countSession(effect, nullptr);
    effect->dispatcher(effect, vst::op::close, 0, 0, nullptr, 0.0f);
    dlclose(handle);
    EXPECT_EQ(counts.allocations, 0);
    EXPECT_EQ(counts.releases, 0);
}

}  // namespace
