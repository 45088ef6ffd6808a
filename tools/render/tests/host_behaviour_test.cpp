// The host as the plug-in sees it, through a recording stand-in plug-in:
// where events land, what time info says, how blocks are cut, the output
// formats, the failures, and the progress bar.
#include <gtest/gtest.h>
#include <pty.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "midi_writer.h"
#include "multi_part_song.h"
#include "tool_runner.h"

namespace rendertest {
namespace {

using render::MidiTrackBuilder;

// One MIDI message as the plug-in logged it. Equality covers all four fields, so a vector
// comparison catches a wrong frame as well as a wrong byte.
struct LoggedEvent {
    int64_t frame;
    unsigned status, data1, data2;
    bool operator==(const LoggedEvent& o) const {
        return frame == o.frame && status == o.status && data1 == o.data1 && data2 == o.data2;
    }
};

// std::hex sticks to a stream, so std::dec is put back at the end; without it the frame of the
// next event in a failure message would print in hex.
std::ostream& operator<<(std::ostream& out, const LoggedEvent& e) {
    return out << e.frame << std::hex << " " << e.status << " " << e.data1 << " " << e.data2 << std::dec;
}

struct Log {
    std::vector<LoggedEvent> events;
    std::vector<std::string> blocks;  // "block" lines as written
    std::vector<int32_t> blockFrames;
    std::string text;
};

// Sorts the log by the first word of each line. Lines of other kinds, such as "version" or
// "switch", are kept only in `text`, where tests search for them.
Log readLog(const fs::path& path) {
    Log log;
    log.text = readText(path);
    std::istringstream lines(log.text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "event") {
            LoggedEvent e{};
            // The frame is read as decimal before std::hex switches the base for the three message
            // bytes, so "90" in the status column becomes 0x90. The switch ends with this line's
            // own stream.
            words >> e.frame >> std::hex >> e.status >> e.data1 >> e.data2;
            log.events.push_back(e);
        } else if (kind == "block") {
            log.blocks.push_back(line);
            std::string word;
            int64_t start = 0;
            int32_t frames = 0;
            // For "block 0 frames 100 pos 0 ..." this reads start 0, the literal word "frames" and
            // then 100. The rest of the line is compared as text through `blocks`.
            words >> start >> word >> frames;
            log.blockFrames.push_back(frames);
        }
    }
    return log;
}

// The first `count` events (all of them when there are fewer).
std::vector<LoggedEvent> firstEvents(const Log& log, size_t count) {
    // The clamp keeps the end iterator inside the vector, so a log with too few events gives a
    // failed comparison instead of an invalid range.
    return {log.events.begin(), log.events.begin() + static_cast<long>(std::min(count, log.events.size()))};
}

// Two tracks at 96 ticks per quarter: tempo 120, then 60 from quarter 2; the
// notes use running status and a velocity-0 note-off.
std::vector<uint8_t> twoTrackSong() {
    // Ticks are absolute. At 120 BPM the 192 ticks up to the tempo change take 1.0 s; at 60 BPM
    // the other 192 take 2.0 s, so the song is 3.0 s long, or 144000 frames at 48000 Hz. Several
    // tests count on that length.
    MidiTrackBuilder conductor;
    conductor.tempo(0, 120.0);
    conductor.tempo(192, 60.0);
    MidiTrackBuilder notes;
    notes.channel(0, 0x90, 60, 100);
    notes.channel(96, 0x90, 64, 90);    // 0.5 s
    notes.channel(192, 0x80, 60);       // 1.0 s, written as velocity 0
    notes.channel(288, 0x90, 67, 127);  // 2.0 s at the slower tempo
    notes.channel(384, 0x80, 64);
    notes.channel(384, 0x80, 67);  // 3.0 s
    return render::buildMidiFile(1, 96, {conductor, notes});
}

class HostBehaviourTest : public ::testing::Test {
protected:
    // Puts the recording plug-in in front of the test's own arguments and points its log into the
    // scratch directory, where readLog() expects it. `args` is a copy, so the caller's list stays
    // unchanged and can be used again.
    RunResult render(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", RECORDING_PLUGIN_PATH});
        return runTool(scratch, args, {{"RECORDING_PLUGIN_LOG", (scratch / "log.txt").string()}});
    }
    Scratch scratch;
};

// A block of 100 frames puts a block start exactly on 48000, the frame of the tempo change, so the
// time info logged there must already show the new tempo.
TEST_F(HostBehaviourTest, EventsLandAtTheirSamplePositionsWithTheSongsTempo) {
    writeBytes(scratch / "song.mid", twoTrackSong());
    const RunResult run = render(
        {(scratch / "song.mid").string(), "-o", (scratch / "out.wav").string(), "--block", "100", "--tail", "0.5"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Log log = readLog(scratch / "log.txt");
    EXPECT_NE(log.text.find("version 2400\n"), std::string::npos);
    EXPECT_NE(log.text.find("switch 1 rate 48000 block 100\n"), std::string::npos);

    // Frames are seconds times 48000: tick 288 falls at 2.0 s and so at 96000. The note written
    // with velocity 0 must arrive as a real 0x80 message.
    const std::vector<LoggedEvent> expected = {
        {0, 0x90, 60, 100},     {24000, 0x90, 64, 90}, {48000, 0x80, 60, 0},
        {96000, 0x90, 67, 127}, {144000, 0x80, 64, 0}, {144000, 0x80, 67, 0},
    };
    EXPECT_EQ(firstEvents(log, expected.size()), expected);
    // At the song's end the transport stops: sustain off and all notes off on every channel.
    ASSERT_EQ(log.events.size(), expected.size() + 32);
    // 0xBF is a controller message on channel 16 and 123 is All Notes Off, so the last of the 32
    // stop messages belongs to the last channel.
    EXPECT_EQ(log.events.back().frame, 144000);
    EXPECT_EQ(log.events.back().status, 0xBFu);
    EXPECT_EQ(log.events.back().data1, 123u);

    // Time info follows the song: 120 BPM at the start, 60 BPM and quarter 2 at one second.
    EXPECT_EQ(log.blocks.front(),
              "block 0 frames 100 pos 0 ppq 0.000000 tempo 120.000 bar 0.000000 sig 4/4 flags 0x2e03");
    // rfind with position 0 tests for a prefix. The space after the number keeps a longer one,
    // such as 480000, from matching.
    const auto oneSecond = std::find_if(log.blocks.begin(), log.blocks.end(),
                                        [](const std::string& b) { return b.rfind("block 48000 ", 0) == 0; });
    ASSERT_NE(oneSecond, log.blocks.end());
    EXPECT_EQ(*oneSecond,
              "block 48000 frames 100 pos 48000 ppq 2.000000 tempo 60.000 bar 0.000000 sig 4/4 flags 0x2e02");

    // The stand-in plays an impulse at each note-on: the file has them at the same frames.
    const Wav wav = readWav(scratch / "out.wav");
    ASSERT_EQ(wav.channels, 2);
    // 3.0 s of song and the 0.5 s tail.
    EXPECT_EQ(wav.frames, 144000 + 24000);
    std::vector<int64_t> onsets;
    for (int64_t i = 0; i < wav.frames; ++i) {
        // Samples are interleaved, so 2 * i is the left channel of frame i. Note-offs must add no
        // onset, which leaves three for the six events.
        if (wav.samples[static_cast<size_t>(2 * i)] > 0.0f) onsets.push_back(i);
    }
    EXPECT_EQ(onsets, (std::vector<int64_t>{0, 24000, 96000}));
    // The impulse's height is velocity / 127, so this also shows that the second note's velocity
    // of 90 reached the plug-in unchanged.
    EXPECT_FLOAT_EQ(wav.samples[2 * 24000], 90.0f / 127.0f);
}

TEST_F(HostBehaviourTest, BlocksAreCutSoThatNoEventIsDropped) {
    // 1500 controller messages on one tick are more than one block may carry.
    MidiTrackBuilder track;
    // The modulo keeps the controller value within the seven bits of a data byte.
    for (int i = 0; i < 1500; ++i) track.channel(480, 0xB0, 1, static_cast<uint8_t>(i % 128));
    track.channel(481, 0x90, 60, 100);
    writeBytes(scratch / "dense.mid", render::buildMidiFile(0, 480, {track}));
    const RunResult run =
        render({(scratch / "dense.mid").string(), "-o", (scratch / "out.wav").string(), "--tail", "0.1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Log log = readLog(scratch / "log.txt");
    // The 1500 controllers, the note-on and the stop messages. This has to be an ASSERT because
    // the checks below index up to 1500.
    ASSERT_EQ(log.events.size(), 1500u + 1u + 32u);
    const int64_t due = 24000;  // tick 480 at 120 BPM
    EXPECT_EQ(log.events[0].frame, due);
    // Indices 0 to 1023 fill the first block that carries the burst; the other 476 controllers,
    // 1024 to 1499, spill over to the next frame.
    EXPECT_EQ(log.events[1023].frame, due);
    EXPECT_EQ(log.events[1024].frame, due + 1);  // the rest follow one frame later, none earlier
    EXPECT_EQ(log.events[1500].status, 0x90u);
    // One tick lasts 0.5 s / 480, or 50 frames at 48000 Hz. The note keeps its own time although
    // the burst before it was spread out.
    EXPECT_EQ(log.events[1500].frame, 24050);  // tick 481
    int64_t total = 0;
    for (int32_t frames : log.blockFrames) {
        // No --block is given here, so 256 is the limit for the default size. Cutting at events
        // may make blocks shorter, never longer.
        EXPECT_LE(frames, 256);
        total += frames;
    }
    // The sum shows that cutting neither loses nor repeats frames: 24050 + 4800 = 28850.
    EXPECT_EQ(total, 24050 + 4800);  // the song ends at the last event, then the tail
}

TEST_F(HostBehaviourTest, ListsTheTracksAndPlaysOnlyTheChosenPartOverTheWholeSong) {
    writeBytes(scratch / "song.mid", multiPartSong());
    const std::string song = (scratch / "song.mid").string();
    // Listing needs no output file. The last event at tick 336 is 3.5 quarters, or 1.75 s, shown
    // as 0:01.8. The conductor's program change gives it a channel but no note, hence the "-" for
    // its span, and the tab in the bass track's name is printed as "?".
    const RunResult listed = render({song, "--list-tracks"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, song +
                              ": format 1, 4 tracks, 96 ticks per quarter, 0:01.8\n"
                              "track  channels  notes  span           name\n"
                              "    1  16            0  -              Conductor\n"
                              "    2  1             2  0:00.0-0:01.8  Piano\n"
                              "    3  1-3           2  0:00.3-0:01.5  Bass?and bend\n"
                              "    4  10            2  0:00.0-0:00.6  Drums\n");

    // Channels 2 and 3 of the bass track: its bend on channel 1 stays out.
    const RunResult run = render(
        {song, "--track", "3", "--channel=2", "--channel", "3", "-o", (scratch / "out.wav").string(), "--tail", "0.1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Log log = readLog(scratch / "log.txt");
    // The part is limited to two channels, but the stop messages still go to all 16.
    ASSERT_EQ(log.events.size(), 4u + 32u);  // then the transport's stop on every channel
    // A tick is 250 frames here (24000 / 96), so ticks 48, 144, 240 and 288 give these frames.
    // Both spellings of the option, "--channel=2" and "--channel 3", count, and the second adds to
    // the first.
    const std::vector<LoggedEvent> expected = {
        {12000, 0x91, 40, 90}, {36000, 0x81, 40, 0}, {60000, 0x92, 72, 80}, {72000, 0x82, 72, 0}};
    EXPECT_EQ(firstEvents(log, expected.size()), expected);
    // The last event of the whole song is the piano's at tick 336: 336 * 250 = 84000. The chosen
    // part ends at 72000.
    EXPECT_EQ(readWav(scratch / "out.wav").frames, 84000 + 4800);  // the song's end, not the part's
}

TEST_F(HostBehaviourTest, SettingsFindIdsInTheChunkWhenThereIsNoDescriptor) {
    const std::string out = (scratch / "out.wav").string();
    const RunResult set = render({"--set", "tone=bright", "--set", "gain=-3", "-o", out, "--tail", "0"});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string log = readText(scratch / "log.txt");
    // The number is the parameter's index. The settings arrive in command-line order, tone (1)
    // before gain (0), not in index order.
    EXPECT_NE(log.find("text 1 bright\ntext 0 -3\n"), std::string::npos) << log;

    const RunResult unknown = render({"--set", "colour=red", "-o", out});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("no parameter has the id 'colour'; valid ids: gain, tone\n"), std::string::npos)
        << unknown.err;
    // Here the id exists but the plug-in turns the text down, so the message names the parameter
    // by both its title and its id.
    const RunResult refused = render({"--set", "tone=bad", "-o", out});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Tone (tone) refused 'bad'"), std::string::npos) << refused.err;
}

TEST_F(HostBehaviourTest, WritesTheRequestedFormatAndChannels) {
    writeBytes(scratch / "song.mid", twoTrackSong());
    // The tolerance is one quantisation step of the sample format. Float output has none and must
    // match exactly.
    const struct {
        std::vector<std::string> args;
        int32_t format, channels, rate;
        float tolerance;
    } cases[] = {
        {{}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 0.0f},
        {{"--format", "s16", "--rate", "44100"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1.0f / 32768},
        {{"--format=s24", "--mono"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 48000, 1.0f / 8388608},
    };
    for (const auto& c : cases) {
        // The default case has no arguments, so args[1] may be read only after the check for
        // empty.
        SCOPED_TRACE(c.args.empty() ? "default" : c.args[1]);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {(scratch / "song.mid").string(), "-o", (scratch / "out.wav").string(), "--tail", "0"});
        const RunResult run = render(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const Wav wav = readWav(scratch / "out.wav");
        EXPECT_EQ(wav.format, c.format);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.rate, c.rate);
        // The song lasts 3.0 s and the tail is 0, so the count scales with the rate: 132300 frames
        // at 44100 Hz.
        EXPECT_EQ(wav.frames, 3 * c.rate);
        // The first note-on's impulse: 100/127 on the left, halved in the mono mix.
        const float expected = (c.channels == 1 ? 0.5f : 1.0f) * 100.0f / 127.0f;
        EXPECT_NEAR(wav.samples[0], expected, c.tolerance);
    }
}

TEST_F(HostBehaviourTest, FailuresEndWithOneMessageAndLeaveNoFile) {
    const std::string outWav = (scratch / "out.wav").string();
    writeBytes(scratch / "song.mid", twoTrackSong());
    std::vector<uint8_t> truncated = twoTrackSong();
    // Only the bytes are cut. The length field of the second track keeps its old value and now
    // claims more than the file holds.
    truncated.resize(truncated.size() - 5);
    writeBytes(scratch / "truncated.mid", truncated);
    std::vector<uint8_t> absurd = twoTrackSong();
    // Byte 18 is the top byte of the first track's length: 14 bytes of file header, then the four
    // letters of the chunk's type.
    absurd[18] = 0x7F;  // the first track claims two gigabytes
    writeBytes(scratch / "absurd.mid", absurd);
    MidiTrackBuilder endless;
    // 0x0FFFFFFF is the largest delta that four variable-length bytes can hold, so the file is
    // well formed and only its duration gets it refused.
    endless.channel(0x0FFFFFFF, 0x90, 60, 100);  // 23 hours at 480 ticks per quarter
    writeBytes(scratch / "endless.mid", render::buildMidiFile(0, 480, {endless}));
    writeBytes(scratch / "not-a-state.bin", {1, 2, 3});
    const std::string song = (scratch / "song.mid").string();
    const std::string recording = RECORDING_PLUGIN_PATH;

    // `refuse` comes last and has a default, so just the one case that needs the plug-in to refuse
    // loading sets it.
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* message;
        bool refuse = false;
    } cases[] = {
        {"missing song", {"--plugin", recording, (scratch / "none.mid").string(), "-o", outWav}, "cannot open"},
        {"truncated song",
         {"--plugin", recording, (scratch / "truncated.mid").string(), "-o", outWav},
         "track 2 claims"},
        {"absurd length", {"--plugin", recording, (scratch / "absurd.mid").string(), "-o", outWav}, "track 1 claims"},
        {"endless song", {"--plugin", recording, (scratch / "endless.mid").string(), "-o", outWav}, "longer than"},
        {"no entry point", {"--plugin", NO_ENTRY_LIBRARY_PATH, song, "-o", outWav}, "exports no VSTPluginMain"},
        {"not a library", {"--plugin", song, song, "-o", outWav}, "cannot load plug-in"},
        {"refusing plug-in", {"--plugin", recording, song, "-o", outWav}, "refused to load", true},
        {"unwritable output",
         {"--plugin", recording, song, "-o", (scratch / "no/such/dir.wav").string()},
         "cannot write"},
        {"refused state",
         {"--plugin", BRISVANE_MODULE_PATH, "--state", (scratch / "not-a-state.bin").string(), song, "-o", outWav},
         "refused the state"},
        {"unknown id",
         {"--plugin", BRISVANE_MODULE_PATH, "--set", "colour=blue", song, "-o", outWav},
         "no parameter has the id 'colour'; valid ids: volume, voices, layout"},
        {"refused text",
         {"--plugin", BRISVANE_MODULE_PATH, "--set", "layout=Sideways", song, "-o", outWav},
         "refused 'Sideways'; its choices are Unison | Octaves | Fifths"},
        {"bad option value", {"--plugin", recording, "--rate", "fast", song, "-o", outWav}, "--rate takes"},
        {"channel out of range",
         {"--plugin", recording, "--channel", "0", song, "-o", outWav},
         "--channel takes a whole number from 1 to 16, not '0'"},
        {"missing track, with more to write",
         {"--plugin", BRISVANE_MODULE_PATH, "--track", "3", song, "-o", outWav, "--save-state",
          (scratch / "s.state").string(), "--write-demo", (scratch / "demo.mid").string()},
         "has no track 3: its tracks are 1 to 2"},
        {"chosen part without notes",
         {"--plugin", recording, "--track", "1", song, "-o", outWav},
         "no notes in track 1"},
        {"chosen part without a render", {"--track", "2", song, "--list-tracks"}, "give -o out.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> env;
        if (c.refuse) env.emplace_back("RECORDING_PLUGIN_REFUSE", "1");
        // Calls runTool() directly because render() would add the recording plug-in to each case,
        // and some need another plug-in or none.
        const RunResult run = runTool(scratch, c.args, env);
        EXPECT_GT(run.status, 0);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        std::vector<std::string> left = scratch.entries();
        std::sort(left.begin(), left.end());
        // Only the five inputs may remain: no output file, whole or partial. For the missing track
        // this also means that neither the saved state nor the demo song was written before the
        // failure. The list is sorted first so that directory order doesn't matter.
        EXPECT_EQ(left, (std::vector<std::string>{"absurd.mid", "endless.mid", "not-a-state.bin", "song.mid",
                                                  "truncated.mid"}));
    }
}

TEST_F(HostBehaviourTest, ProgressBarOnlyWhenStandardErrorIsATerminal) {
    writeBytes(scratch / "song.mid", twoTrackSong());
    const std::vector<std::string> args = {(scratch / "song.mid").string(), "-o", (scratch / "out.wav").string()};
    const RunResult piped = render(args);
    ASSERT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    // 5.00 s is the 3.0 s song plus a default tail of 2 s. The peak is 0.0 dBFS because the
    // loudest note has velocity 127, an impulse of 1.0.
    EXPECT_NE(piped.out.find("out.wav: 5.00 s at 48000 Hz, stereo, 32-bit float\npeak 0.0 dBFS"), std::string::npos)
        << piped.out;

    // The same run on a pseudo-terminal draws the bar.
    int terminal = -1;
    // forkpty gives the child a terminal as its standard input, output and error; the parent reads
    // all that it prints from `terminal`.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::vector<std::string> all = {BRISVANE_RENDER_PATH, "--plugin", RECORDING_PLUGIN_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // argv holds pointers into the strings of `all`, so `all` must be complete before this
        // loop and must not change until execv.
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit ends the child without running the test program's
        // exit handlers, and 127 fails the status check in the parent.
        _exit(127);
    }
    std::string screen;
    char buffer[4096];
    // Read to the end before waiting: a child that fills the terminal's buffer would block, and
    // waitpid would never return. On Linux the read fails with EIO once the child's side is
    // closed, so an error ends the loop just as 0 does.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(screen.find("\rrendering ["), std::string::npos) << screen;
}

}  // namespace
}  // namespace rendertest
