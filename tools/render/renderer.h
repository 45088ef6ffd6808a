// The render loop: blocks of at most the chosen size, each preceded by its
// MIDI events (a block is cut short where more than the plug-in's 1024
// events would fall into it), with the song's tempo and position answered
// to the plug-in's time requests; the output goes to the WAV writer and
// into the level statistics.
#pragma once

#include <csignal>
#include <cstdint>

#include "plugin_host.h"
#include "progress.h"
#include "schedule.h"
#include "tempo_map.h"
#include "wav_writer.h"

namespace render {

struct RenderSetup {
    int32_t sampleRate = 48000;
    int32_t blockSize = 256;
    int64_t totalFrames = 0;
    bool mono = false;
};

struct RenderStats {
    int64_t frames = 0;
    int32_t channels = 0;
    float peak = 0.0f;
    double sumSquares = 0.0;
    int64_t nonFinite = 0;
    int64_t overFullScale = 0;   // samples beyond +-1.0
    double pluginSeconds = 0.0;  // time spent inside event delivery and processReplacing
};

int32_t outputChannels(const PluginHost& plugin, bool mono);

// Renders setup.totalFrames frames; stops early (answering what was done)
// when *stop becomes non-zero. Throws OutputError when writing fails.
RenderStats renderSong(PluginHost& plugin, const Schedule& schedule, const TempoMap& tempo, const RenderSetup& setup,
                       WavWriter& out, Progress& progress, const volatile std::sig_atomic_t* stop);

}  // namespace render
