// The command line of brisvane-render.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "param_commands.h"
#include "part_selection.h"
#include "wav_writer.h"

namespace render {

struct Options {
    std::string songPath;  // empty: the built-in demo song
    std::string outputPath;
    std::string pluginPath;  // empty: brisvane.so beside the executable
    std::string statePath;
    std::string saveStatePath;
    std::string writeDemoPath;
    std::vector<Setting> settings;  // in command-line order
    PartSelection part;             // what of the song plays; by default all of it
    bool listParams = false;
    bool listTracks = false;
    bool help = false;
    int32_t sampleRate = 48000;
    int32_t blockSize = 256;
    double tailSeconds = 2.0;
    bool mono = false;
    SampleFormat format = SampleFormat::Float32;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Options parseOptions(int argc, const char* const* argv);  // throws UsageError
const char* usageText();

}  // namespace render
