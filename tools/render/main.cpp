// brisvane-render: plays a MIDI file, or the built-in demo song, or some of
// its tracks and channels, through the plug-in and writes the result to a
// WAV file. Also lists the song's tracks, and applies, saves and lists the
// plug-in's settings. Errors end with one message and a non-zero status.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "demo_preset.h"
#include "demo_song.h"
#include "file_io.h"
#include "midi_file.h"
#include "options.h"
#include "param_catalog.h"
#include "param_commands.h"
#include "part_selection.h"
#include "plugin_host.h"
#include "progress.h"
#include "renderer.h"
#include "schedule.h"
#include "summary.h"
#include "tempo_map.h"
#include "track_list.h"
#include "wav_writer.h"

namespace {

using namespace render;

// 1,048,576 bytes; a state file of exactly this size is still accepted, since readFile refuses
// only larger ones.
constexpr size_t kMaxStateBytes = 1u << 20;

// Written by the signal handler and read by normal code, hence the volatile sig_atomic_t. Its
// address goes to renderSong, and renderTo checks it again afterwards.
volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) {
    interrupted = 1;
}

// The folder this executable lives in, from /proc/self/exe.
std::string executableFolder() {
    char path[4096];
    // readlink adds no terminator, so one byte of the buffer is kept back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    // Cuts the last slash and the file name: "/opt/tool/render" gives "/opt/tool".
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

std::string songName(const Options& options) {
    return options.songPath.empty() ? "the demo song" : options.songPath;
}

// An empty path means the built-in song, which goes through the same parser as a file.
MidiSong loadSong(const std::string& path) {
    if (path.empty()) {
        const std::vector<uint8_t> demo = demoSongBytes();
        return parseMidiFile(demo.data(), demo.size());
    }
    const std::vector<uint8_t> bytes = readFile(path, kMaxMidiFileBytes);
    try {
        return parseMidiFile(bytes.data(), bytes.size());
    } catch (const MidiFileError& e) {
        // The parser sees only bytes, so the path is added to its message here.
        throw MidiFileError(path + ": " + e.what());
    }
}

// The order decides what wins: first a whole state, then the single settings on top of it, then
// the listing and the save. Both of these therefore show the settings already applied.
void applyState(PluginHost& plugin, const Options& options) {
    if (!options.statePath.empty()) {
        if (!plugin.setChunk(readFile(options.statePath, kMaxStateBytes))) {
            throw FileError(plugin.path() + " refused the state in " + options.statePath);
        }
    } else if (options.songPath.empty() && !options.outputPath.empty()) {
        // Rendering the demo: its preset, unless a state was given. Listing
        // or saving without a render starts from the plug-in's defaults.
        const std::vector<uint8_t> preset = demoPresetChunk();
        // A refused preset only brings a warning, unlike a refused state file, which the user
        // named and which ends the run.
        if (!preset.empty() && !plugin.setChunk(preset)) {
            std::fprintf(stderr, "brisvane-render: warning: %s refused the demo's preset; playing its defaults\n",
                         plugin.path().c_str());
        }
    }
    if (!options.settings.empty() || options.listParams) {
        const ParamCatalog catalog = ParamCatalog::read(plugin);
        for (const Setting& setting : options.settings) {
            // A non-empty result is printed as a warning and the remaining settings are still
            // applied.
            const std::string warning = applySetting(plugin, catalog, setting);
            if (!warning.empty()) std::fprintf(stderr, "brisvane-render: warning: %s\n", warning.c_str());
        }
        if (options.listParams) printParams(plugin, catalog, stdout);
    }
    if (!options.saveStatePath.empty()) {
        const std::vector<uint8_t> chunk = plugin.getChunk();
        // Checked before writing, so an empty chunk cannot replace an existing state file.
        if (chunk.empty()) throw FileError(plugin.path() + " gave no state to save");
        writeFileReplacing(options.saveStatePath, chunk);
    }
}

// Turns the song into a schedule in frames, renders it block by block into the WAV writer, and
// commits the file only if no signal arrived. Returns the exit status of the program.
int renderTo(PluginHost& plugin, const Options& options, const MidiSong& song) {
    const TempoMap tempo(song.ticksPerQuarter, song.tempos, song.meters);
    const Schedule schedule = scheduleSong(song, tempo, options.sampleRate);
    RenderSetup setup;
    setup.sampleRate = options.sampleRate;
    setup.blockSize = options.blockSize;
    // The tail is added in frames; the 0.5 rounds to the nearest, so a product just below a whole
    // number does not lose a frame. A tail of 1.5 seconds at 44100 Hz adds 66150 frames.
    setup.totalFrames = schedule.songFrames + static_cast<int64_t>(options.tailSeconds * options.sampleRate + 0.5);
    setup.mono = options.mono;

    WavWriter out(options.outputPath, options.sampleRate, outputChannels(plugin, options.mono), options.format);
    plugin.start(options.sampleRate, options.blockSize);
    Progress progress(standardErrorIsTerminal(), setup.totalFrames, options.sampleRate);
    const RenderStats stats = renderSong(plugin, schedule, tempo, setup, out, progress, &interrupted);
    // Must come before commit, because an interrupted render also returns normally from
    // renderSong.
    if (interrupted != 0) {
        std::fprintf(stderr, "brisvane-render: interrupted; %s not written\n", options.outputPath.c_str());
        // The shell convention of 128 plus the signal number, here for SIGINT (2); SIGTERM ends
        // with the same status.
        return 130;
    }
    out.commit();
    printSummary(stdout, options.outputPath, stats, options.sampleRate, options.format);
    return 0;
}

int run(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    if (options.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    // Listing tracks or writing the demo file works without the plug-in, so neither of them
    // requires it to be installed.
    const bool needsPlugin = !options.outputPath.empty() || options.listParams || !options.saveStatePath.empty();
    MidiSong song, part;
    if (needsPlugin || options.listTracks) {
        // Before anything is written, so a song or a choice of part that
        // cannot be played leaves no file behind.
        song = loadSong(options.songPath);
        part = options.part.everything() ? song : selectPart(song, options.part, songName(options));
    }
    if (!options.writeDemoPath.empty()) writeFileReplacing(options.writeDemoPath, demoSongBytes());
    // Lists the whole song, not the selected part; only the render uses the part.
    if (options.listTracks) printTracks(stdout, song, songName(options));
    if (!needsPlugin) return 0;

    PluginHost plugin(options.pluginPath.empty() ? executableFolder() + "/brisvane.so" : options.pluginPath);
    applyState(plugin, options);
    return options.outputPath.empty() ? 0 : renderTo(plugin, options, part);
}

}  // namespace

int main(int argc, char** argv) {
    // The handler only sets a flag, so after a signal the run goes on to the next place that
    // checks it.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        return run(argc, argv);
    } catch (const UsageError& e) {
        // A mistake on the command line ends with 2, other failures with 1, so scripts can tell
        // them apart.
        std::fprintf(stderr, "brisvane-render: %s (see --help)\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brisvane-render: %s\n", e.what());
        return 1;
    }
}
