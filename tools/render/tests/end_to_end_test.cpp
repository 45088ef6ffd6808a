// The tool with the real plug-in: the demo, settings through text entry,
// saved states, and the shipped presets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "demo_song.h"
#include "midi_file.h"
#include "midi_writer.h"
#include "tempo_map.h"
#include "tool_runner.h"

namespace rendertest {
namespace {

struct Levels {
    float peak = 0.0f;
    bool finite = true;
};

Levels levelsOf(const Wav& wav) {
    Levels levels;
    for (float x : wav.samples) {
        if (!std::isfinite(x))
            levels.finite = false;
        else
            levels.peak = std::max(levels.peak, std::fabs(x));
    }
    return levels;
}

// Half a second of a three-note chord at 120 BPM.
std::vector<uint8_t> chordSong() {
    render::MidiTrackBuilder track;
    for (uint8_t note : {57, 60, 64}) {
        track.channel(0, 0x90, note, 100);
        track.channel(480, 0x80, note);
    }
    return render::buildMidiFile(0, 480, {track});
}

class EndToEndTest : public ::testing::Test {
protected:
    RunResult render(std::vector<std::string> args) {
        args.insert(args.begin(), {"--plugin", BRISVANE_MODULE_PATH});
        return runTool(scratch, args);
    }
    Wav renderChord(const std::string& name, std::vector<std::string> args) {
        writeBytes(scratch / "chord.mid", chordSong());
        args.insert(args.end(), {(scratch / "chord.mid").string(), "-o", (scratch / name).string(), "--tail", "0.3"});
        const RunResult run = render(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return readWav(scratch / name);
    }
    Scratch scratch;
};

TEST_F(EndToEndTest, DemoRendersAudibleFiniteAudioOfTheExpectedLength) {
    const RunResult run = render({"-o", (scratch / "demo.wav").string(), "--rate", "44100", "--tail", "1"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<uint8_t> bytes = render::demoSongBytes();
    const render::MidiSong song = render::parseMidiFile(bytes.data(), bytes.size());
    const render::TempoMap tempo(song.ticksPerQuarter, song.tempos, song.meters);
    const int64_t songFrames = std::llround(tempo.secondsAt(song.endTick) * 44100);

    const Wav wav = readWav(scratch / "demo.wav");
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.frames, songFrames + 44100);
    const Levels levels = levelsOf(wav);
    EXPECT_TRUE(levels.finite);
    EXPECT_GT(levels.peak, 0.1f);  // above -20 dBFS
    EXPECT_LT(levels.peak, 1.0f);
    EXPECT_NE(run.out.find("peak -"), std::string::npos) << run.out;

    // The demo is the shipped song played with the shipped preset built into the tool.
    const RunResult shipped = render({BRISVANE_SOURCE_DIR "/examples/demo.mid", "--state",
                                      BRISVANE_SOURCE_DIR "/examples/presets/tremolo-strings.state", "-o",
                                      (scratch / "shipped.wav").string(), "--rate", "44100", "--tail", "1"});
    ASSERT_EQ(shipped.status, 0) << shipped.err;
    EXPECT_EQ(readWav(scratch / "shipped.wav").samples, wav.samples);
}

TEST_F(EndToEndTest, SettingsThroughTextEntryChangeTheSound) {
    const Wav plain = renderChord("plain.wav", {});
    const Wav fifths = renderChord("fifths.wav", {"--set", "layout=Fifths", "--set", "wave=10"});
    ASSERT_EQ(plain.samples.size(), fifths.samples.size());
    ASSERT_GT(levelsOf(plain).peak, 0.0f);
    EXPECT_NE(plain.samples, fifths.samples);

    const RunResult listed = render({"--set", "layout=Fifths", "--set", "attack=20", "--list-params"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("layout     Layout        Unison    Fifths"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("attack     Attack        5 ms      20 ms"), std::string::npos) << listed.out;
    // Without a render the demo's preset stays out of it: values start at the defaults.
    EXPECT_NE(listed.out.find("voices     Voices        8         8 "), std::string::npos) << listed.out;
}

// The chunk ids of a RIFF file after its "WAVE" form type, in file order.
std::vector<std::string> riffChunkIds(const std::string& bytes) {
    std::vector<std::string> ids;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        ids.push_back(bytes.substr(at, 4));
        uint32_t length = 0;
        for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<uint8_t>(bytes[at + 4 + i]);
        at += 8 + length + (length & 1u);
    }
    return ids;
}

TEST_F(EndToEndTest, SavedStateReproducesTheRenderByteForByte) {
    const std::string state = (scratch / "saved.state").string();
    const Wav set = renderChord("set.wav", {"--set", "voices=5", "--set", "lfomode=Sync", "--set", "lfo1dest=Wave",
                                            "--set", "lfo1depth=60", "--save-state", state});
    const Wav loaded = renderChord("loaded.wav", {"--state", state});
    const Wav fresh = renderChord("fresh.wav", {});
    ASSERT_FALSE(set.samples.empty());
    EXPECT_EQ(set.samples, loaded.samples);
    EXPECT_NE(set.samples, fresh.samples);

    // The files too, header included. Two renders within one second would
    // match even with a timestamp in the file, so also check that no chunk
    // beyond the format, the frame count, padding and the samples is written.
    const std::string setBytes = readText(scratch / "set.wav");
    EXPECT_TRUE(setBytes == readText(scratch / "loaded.wav"));
    for (const std::string& id : riffChunkIds(setBytes)) {
        EXPECT_TRUE(id == "fmt " || id == "fact" || id == "PAD " || id == "data") << "chunk '" << id << "'";
    }
}

TEST_F(EndToEndTest, ShippedPresetsLoadAndStayBelowFullScale) {
    std::vector<fs::path> presets;
    for (const auto& entry : fs::directory_iterator(BRISVANE_SOURCE_DIR "/examples/presets")) {
        if (entry.path().extension() == ".state") presets.push_back(entry.path());
    }
    ASSERT_GE(presets.size(), 3u);
    for (const fs::path& preset : presets) {
        SCOPED_TRACE(preset.filename().string());
        const RunResult run = render({"--state", preset.string(), "-o", (scratch / "p.wav").string(), "--tail", "0.5"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Levels levels = levelsOf(readWav(scratch / "p.wav"));
        EXPECT_TRUE(levels.finite);
        EXPECT_GT(levels.peak, 0.1f);
        EXPECT_LT(levels.peak, 0.98f);  // leaves headroom
    }
}

}  // namespace
}  // namespace rendertest
