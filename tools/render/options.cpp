// Command-line parsing: "--name value" and "--name=value" alike.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace render {

namespace {

// Turns the argument list into an Options value, or throws UsageError with a message for the user.
// parseOptions walks the arguments once, splits off an inline value where there is one, and
// matches the name against a chain of comparisons. Values pass through small converters that check
// the whole text and its range before anything is stored. Checks that involve several options wait
// until the walk is over, so the order of options does not affect them.
long integerValue(const std::string& name, const std::string& text, long low, long high) {
    char* end = nullptr;
    // strtol sets errno when the number does not fit a long but does not clear it on success, so a
    // value left from an earlier call would reject good input.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The test on `end` refuses trailing text: "48k" stops at the k. Empty text needs its own
    // test, because strtol then answers 0 with `end` already at the terminator.
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) {
        throw UsageError(name + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                         ", not '" + text + "'");
    }
    return value;
}

double secondsValue(const std::string& name, const std::string& text, double high) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The finite test is needed for "nan", which strtod accepts and which would pass both range
    // comparisons, since each is false for it.
    if (text.empty() || *end != '\0' || !std::isfinite(value) || value < 0.0 || value > high) {
        throw UsageError(name + " takes seconds from 0 to " + std::to_string(static_cast<int>(high)) + ", not '" +
                         text + "'");
    }
    return value;
}

SampleFormat formatValue(const std::string& text) {
    if (text == "f32" || text == "float") return SampleFormat::Float32;
    if (text == "s16") return SampleFormat::Pcm16;
    if (text == "s24") return SampleFormat::Pcm24;
    throw UsageError("--format takes f32, s16 or s24, not '" + text + "'");
}

Setting settingValue(const std::string& text) {
    // Splits at the first equals sign, so the text may contain more of them: "name=a=b" gives the
    // id "name" and the text "a=b". An empty id is refused, while empty text, as in "name=", is
    // let through.
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError("--set takes ID=TEXT (for example --set attack=20), not '" + text + "'");
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace

// The defaults quoted here are written by hand and repeat the initial values in Options, and the
// option names repeat the comparisons in parseOptions. Change them together.
const char* usageText() {
    return "usage: brisvane-render [options] [song.mid] -o out.wav\n"
           "Renders a MIDI file (formats 0 and 1), or the built-in demo song, through the\n"
           "Brisvane plug-in into a WAV file. The demo song plays with the tremolo-strings\n"
           "preset unless --state is given; settings start from the plug-in's defaults.\n"
           "\n"
           "  -o, --output FILE     the WAV file to write\n"
           "  --plugin PATH         plug-in library (default: brisvane.so beside this tool)\n"
           "  --state FILE          load a saved state (a preset) before the settings\n"
           "  --set ID=TEXT         set a parameter by id as its text, e.g. --set layout=Fifths\n"
           "                        (repeatable; applied in order after --state)\n"
           "  --save-state FILE     write the plug-in's state after --state and --set\n"
           "  --list-params         print every parameter with its range and current value\n"
           "  --list-tracks         print each track of the song: number, channels, note\n"
           "                        count, time from first to last note, name\n"
           "  --track N             play only the chosen tracks, numbered from 1 as\n"
           "                        --list-tracks shows them (repeatable)\n"
           "  --channel N           play only the chosen MIDI channels, 1 to 16\n"
           "                        (repeatable); with --track, only those channels of\n"
           "                        those tracks. Tempo and length stay the whole song's\n"
           "  --rate HZ             sample rate (default 48000)\n"
           "  --block FRAMES        frames per processing block (default 256)\n"
           "  --tail SECONDS        release tail after the song (default 2)\n"
           "  --mono                write one channel: the mix of the plug-in's two outputs\n"
           "  --format f32|s16|s24  32-bit float (default), 16- or 24-bit PCM\n"
           "  --write-demo FILE     write the demo song as a MIDI file and exit\n"
           "  -h, --help            this text\n";
}

// Starts at argv[1], since argv[0] is the program. Giving a single-valued option twice keeps the
// last value, while --set, --track and --channel accumulate.
Options parseOptions(int argc, const char* const* argv) {
    Options options;
    bool songGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string inlineValue;
        bool hasInline = false;
        // Only long options are split, so a song path with an equals sign stays whole. The first
        // sign ends the name: "--set=layout=Fifths" leaves "layout=Fifths" as the value, which
        // settingValue splits again.
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const size_t equals = arg.find('=');
            if (equals != std::string::npos) {
                inlineValue = arg.substr(equals + 1);
                arg = arg.substr(0, equals);
                hasInline = true;
            }
        }
        // Moves `i` on when the value is the next argument, so it must be called at most once per
        // option. The next argument is taken whatever it looks like: in "--tail -1" the -1 is the
        // value, and the range check then refuses it.
        auto value = [&]() -> std::string {
            if (hasInline) return inlineValue;
            if (i + 1 >= argc) throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        // Makes a switch written with a value, such as "--mono=1", an error instead of ignoring
        // the value.
        auto flag = [&]() {
            if (hasInline) throw UsageError(arg + " takes no value");
            return true;
        };
        if (arg == "-o" || arg == "--output") {
            options.outputPath = value();
        } else if (arg == "--plugin") {
            options.pluginPath = value();
        } else if (arg == "--state") {
            options.statePath = value();
        } else if (arg == "--save-state") {
            options.saveStatePath = value();
        } else if (arg == "--set") {
            options.settings.push_back(settingValue(value()));
        } else if (arg == "--list-params") {
            options.listParams = flag();
        } else if (arg == "--list-tracks") {
            options.listTracks = flag();
        } else if (arg == "--track") {
            // The number is stored as typed, counting from 1, unlike SongEvent::track, which
            // counts from 0.
            options.part.tracks.push_back(static_cast<int32_t>(integerValue(arg, value(), 1, 65535)));
        } else if (arg == "--channel") {
            const long channel = integerValue(arg, value(), 1, 16);
            // One bit per channel, with channel 1 in the lowest: channel 10 sets bit 9, 0x200.
            // Repeating a channel changes nothing.
            options.part.channels = static_cast<uint16_t>(options.part.channels | (1u << (channel - 1)));
        } else if (arg == "--rate") {
            options.sampleRate = static_cast<int32_t>(integerValue(arg, value(), 8000, 384000));
        } else if (arg == "--block") {
            options.blockSize = static_cast<int32_t>(integerValue(arg, value(), 1, 8192));
        } else if (arg == "--tail") {
            options.tailSeconds = secondsValue(arg, value(), 600.0);
        } else if (arg == "--mono") {
            options.mono = flag();
        } else if (arg == "--format") {
            options.format = formatValue(value());
        } else if (arg == "--write-demo") {
            options.writeDemoPath = value();
        } else if (arg == "-h" || arg == "--help") {
            options.help = flag();
        } else if (arg.size() > 1 && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (songGiven) {
            throw UsageError("one song at a time: '" + options.songPath + "' and '" + arg + "'");
        } else {
            options.songPath = arg;
            songGiven = true;
        }
    }
    // A song alone is not a task: some output, listing or help must be asked for. An output path
    // given as empty text counts as not given.
    const bool somethingToDo = !options.outputPath.empty() || options.listParams || options.listTracks ||
                               !options.saveStatePath.empty() || !options.writeDemoPath.empty() || options.help;
    if (!somethingToDo) throw UsageError("no output file: give -o out.wav");
    // Choosing tracks or channels affects rendering alone, so combining the choice with just a
    // listing is refused, not silently ignored. Help is exempt, so it can still be shown.
    if (!options.part.everything() && options.outputPath.empty() && !options.help) {
        throw UsageError("--track and --channel choose what a render plays: give -o out.wav");
    }
    return options;
}

}  // namespace render
