// Block loop and level statistics.
#include "renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace render {

namespace {

constexpr int32_t kPlayingFlags = vst::timeFlag::playing | vst::timeFlag::ppqValid | vst::timeFlag::tempoValid |
                                  vst::timeFlag::barsValid | vst::timeFlag::timeSigValid;

void setTime(vst::TimeInfo& time, const TempoMap& tempo, int64_t frame, int32_t sampleRate, bool first) {
    const MusicalPosition position = tempo.positionAt(static_cast<double>(frame) / sampleRate);
    time = vst::TimeInfo{};
    time.samplePos = static_cast<double>(frame);
    time.sampleRate = sampleRate;
    time.ppqPos = position.ppq;
    time.tempo = position.tempoBpm;
    time.barStartPos = position.barStartPpq;
    time.timeSigNumerator = position.numerator;
    time.timeSigDenominator = position.denominator;
    time.flags = kPlayingFlags | (first ? vst::timeFlag::transportChanged : 0);
}

vst::MidiEvent midiEvent(const ScheduledEvent& event, int64_t blockStart) {
    vst::MidiEvent midi{};
    midi.type = vst::kEventTypeMidi;
    midi.byteSize = sizeof(vst::MidiEvent);
    // Events held back from a full block are played at the start of the next.
    midi.deltaFrames = static_cast<int32_t>(std::max<int64_t>(0, event.frame - blockStart));
    for (int i = 0; i < 3; ++i) midi.midiData[i] = event.bytes[i];
    return midi;
}

class Levels {
public:
    explicit Levels(RenderStats& stats) : stats_(stats) {}
    void add(float x) {
        if (!std::isfinite(x)) {
            ++stats_.nonFinite;
            return;
        }
        const float magnitude = std::fabs(x);
        stats_.peak = std::max(stats_.peak, magnitude);
        stats_.sumSquares += static_cast<double>(x) * x;
        if (magnitude > 1.0f) ++stats_.overFullScale;
    }

private:
    RenderStats& stats_;
};

}  // namespace

int32_t outputChannels(const PluginHost& plugin, bool mono) {
    return mono ? 1 : std::min(plugin.numOutputs(), 2);
}

RenderStats renderSong(PluginHost& plugin, const Schedule& schedule, const TempoMap& tempo,
                       const RenderSetup& setup, WavWriter& out, Progress& progress,
                       const volatile std::sig_atomic_t* stop) {
    const size_t block = static_cast<size_t>(setup.blockSize);
    std::vector<std::vector<float>> outputs(static_cast<size_t>(plugin.numOutputs()), std::vector<float>(block));
    std::vector<float*> outputPointers;
    for (auto& channel : outputs) outputPointers.push_back(channel.data());
    std::vector<std::vector<float>> inputs(static_cast<size_t>(std::max(plugin.numInputs(), 0)),
                                           std::vector<float>(block, 0.0f));
    std::vector<float*> inputPointers;
    for (auto& channel : inputs) inputPointers.push_back(channel.data());

    RenderStats stats;
    stats.channels = outputChannels(plugin, setup.mono);
    Levels levels(stats);
    std::vector<float> interleaved(block * static_cast<size_t>(stats.channels));
    std::vector<vst::MidiEvent> batch(kMaxEventsPerBlock);

    size_t next = 0;  // first event not yet sent
    const std::vector<ScheduledEvent>& events = schedule.events;
    std::chrono::steady_clock::duration inPlugin{};
    for (int64_t position = 0; position < setup.totalFrames && *stop == 0;) {
        int64_t frames = std::min<int64_t>(setup.blockSize, setup.totalFrames - position);
        // The batch: every event due inside the block, cut at the plug-in's limit.
        size_t count = 0;
        while (next + count < events.size() && events[next + count].frame < position + frames &&
               count < static_cast<size_t>(kMaxEventsPerBlock)) {
            ++count;
        }
        if (count == static_cast<size_t>(kMaxEventsPerBlock) && next + count < events.size() &&
            events[next + count].frame < position + frames) {
            frames = std::max<int64_t>(1, events[next + count].frame - position);
            while (count > 0 && events[next + count - 1].frame >= position + frames) --count;
        }
        for (size_t i = 0; i < count; ++i) batch[i] = midiEvent(events[next + i], position);
        next += count;
        setTime(plugin.timeInfo(), tempo, position, setup.sampleRate, position == 0);

        const auto started = std::chrono::steady_clock::now();
        plugin.sendEvents(batch.data(), static_cast<int32_t>(count));
        plugin.process(inputPointers.empty() ? nullptr : inputPointers.data(), outputPointers.data(),
                       static_cast<int32_t>(frames));
        inPlugin += std::chrono::steady_clock::now() - started;

        const size_t n = static_cast<size_t>(frames);
        const size_t channels = static_cast<size_t>(stats.channels);
        for (size_t i = 0; i < n; ++i) {
            if (setup.mono && outputs.size() > 1) {
                interleaved[i] = 0.5f * (outputs[0][i] + outputs[1][i]);
            } else {
                for (size_t c = 0; c < channels; ++c) interleaved[i * channels + c] = outputs[c][i];
            }
        }
        for (size_t i = 0; i < n * channels; ++i) levels.add(interleaved[i]);
        out.write(interleaved.data(), frames);
        position += frames;
        stats.frames = position;
        progress.update(position);
    }
    progress.finish();
    stats.pluginSeconds = std::chrono::duration<double>(inPlugin).count();
    return stats;
}

}  // namespace render
