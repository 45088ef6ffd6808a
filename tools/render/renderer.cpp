// Block loop and level statistics.
#include "renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace render {

namespace {

constexpr int32_t kPlayingFlags = vst::timeFlag::playing | vst::timeFlag::ppqValid | vst::timeFlag::tempoValid |
                                  vst::timeFlag::barsValid | vst::timeFlag::timeSigValid;

// Must run before each block, since the plug-in can ask for the time while it processes. The
// position comes from the frame count, not from adding up block lengths, so no error builds up
// over a long song.
void setTime(vst::TimeInfo& time, const TempoMap& tempo, int64_t frame, int32_t sampleRate, bool first) {
    const MusicalPosition position = tempo.positionAt(static_cast<double>(frame) / sampleRate);
    // Starts from an empty record so nothing from the block before stays behind.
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

// Turns a song frame into an offset within the block: an event at frame 1000 in a block starting
// at 768 gets offset 232.
void addEvent(EventBatch& batch, const ScheduledEvent& event, int64_t blockStart) {
    // Events held back from a full block are played at the start of the next.
    const auto frame = static_cast<int32_t>(std::max<int64_t>(0, event.frame - blockStart));
    batch.add(frame, event.bytes[0], event.bytes[1], event.bytes[2]);
}

// Gathers levels straight into the caller's stats, which must outlive it. Non-finite samples are
// only counted: a single NaN added to the sum of squares would make the whole RMS NaN.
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
        // A sample at exactly 1.0 does not count as over full scale.
        if (magnitude > 1.0f) ++stats_.overFullScale;
    }

private:
    RenderStats& stats_;
};

// How many events from `next` go with the block at `position`: those due
// before its end, at most the plug-in's limit. Where more are due, the block
// is cut short at the first one left over, so none is played early and none
// is dropped (events due at the very same frame move one frame later).
size_t takeBatch(const std::vector<ScheduledEvent>& events, size_t next, int64_t position, int64_t& frames) {
    // The events must be sorted by frame, since counting stops at the first one not yet due.
    const size_t limit = static_cast<size_t>(kMaxEventsPerBlock);
    size_t count = 0;
    while (next + count < events.size() && events[next + count].frame < position + frames && count < limit) {
        ++count;
    }
    if (count == limit && next + count < events.size() && events[next + count].frame < position + frames) {
        // Say the block starts at 0 with 256 frames, and the 1025th event is due at frame 100. The
        // block shrinks to 100 frames, and events already counted for frame 100 go back to wait
        // with it. If the leftover is due at the block's own start or earlier, the minimum of one
        // frame keeps the render moving.
        frames = std::max<int64_t>(1, events[next + count].frame - position);
        while (count > 0 && events[next + count - 1].frame >= position + frames) --count;
    }
    return count;
}

// Planar plug-in outputs to interleaved file frames; mono mixes the first two.
void interleave(const std::vector<std::vector<float>>& outputs, size_t frames, size_t channels, bool mono,
                std::vector<float>& out) {
    // out must hold frames times channels samples. Mono from a plug-in with a single output takes
    // the else branch and copies it unchanged.
    for (size_t i = 0; i < frames; ++i) {
        if (mono && outputs.size() > 1) {
            // Halving keeps two channels at full scale from adding up beyond it.
            out[i] = 0.5f * (outputs[0][i] + outputs[1][i]);
        } else {
            for (size_t c = 0; c < channels; ++c) out[i * channels + c] = outputs[c][i];
        }
    }
}

}  // namespace

int32_t outputChannels(const PluginHost& plugin, bool mono) {
    // Outputs past the second are not written to the file, and a plug-in with one output gives a
    // mono file even when mono was not asked for.
    return mono ? 1 : std::min(plugin.numOutputs(), 2);
}

RenderStats renderSong(PluginHost& plugin, const Schedule& schedule, const TempoMap& tempo, const RenderSetup& setup,
                       WavWriter& out, Progress& progress, const volatile std::sig_atomic_t* stop) {
    const size_t block = static_cast<size_t>(setup.blockSize);
    // Every output gets a buffer, even those the file leaves out, because the plug-in is handed a
    // pointer for each.
    std::vector<std::vector<float>> outputs(static_cast<size_t>(plugin.numOutputs()), std::vector<float>(block));
    std::vector<float*> outputPointers;
    for (auto& channel : outputs) outputPointers.push_back(channel.data());
    // The inputs are fed silence.
    std::vector<std::vector<float>> inputs(static_cast<size_t>(std::max(plugin.numInputs(), 0)),
                                           std::vector<float>(block, 0.0f));
    std::vector<float*> inputPointers;
    for (auto& channel : inputs) inputPointers.push_back(channel.data());

    RenderStats stats;
    stats.channels = outputChannels(plugin, setup.mono);
    Levels levels(stats);
    std::vector<float> interleaved(block * static_cast<size_t>(stats.channels));
    const auto batch = std::make_unique<EventBatch>();

    size_t next = 0;  // first event not yet sent
    const std::vector<ScheduledEvent>& events = schedule.events;
    std::chrono::steady_clock::duration inPlugin{};
    // The stop flag is read once per block, so a block under way is still finished and written.
    // Events due at or after totalFrames are never sent.
    for (int64_t position = 0; position < setup.totalFrames && *stop == 0;) {
        // The last block takes what remains: 1000 frames in blocks of 256 end with one of 232.
        int64_t frames = std::min<int64_t>(setup.blockSize, setup.totalFrames - position);
        // May shorten frames, so it has to come before anything that uses the block's length.
        const size_t count = takeBatch(events, next, position, frames);
        for (size_t i = 0; i < count; ++i) addEvent(*batch, events[next + i], position);
        next += count;
        setTime(plugin.timeInfo(), tempo, position, setup.sampleRate, position == 0);

        // Only the plug-in's call is timed; mixing, level counting and file writing stay out of
        // the speed figure.
        const auto started = std::chrono::steady_clock::now();
        plugin.block(*batch, inputPointers.empty() ? nullptr : inputPointers.data(), outputPointers.data(),
                     static_cast<int32_t>(frames));
        inPlugin += std::chrono::steady_clock::now() - started;

        interleave(outputs, static_cast<size_t>(frames), static_cast<size_t>(stats.channels), setup.mono, interleaved);
        for (size_t i = 0; i < static_cast<size_t>(frames * stats.channels); ++i) levels.add(interleaved[i]);
        out.write(interleaved.data(), frames);
        position += frames;
        // Set after the write, so a render stopped early reports just the frames handed to the
        // writer.
        stats.frames = position;
        progress.update(position);
    }
    progress.finish();
    stats.pluginSeconds = std::chrono::duration<double>(inPlugin).count();
    return stats;
}

}  // namespace render
