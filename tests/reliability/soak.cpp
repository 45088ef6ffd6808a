/*
 * Plays one seeded random session on a plug-in instance and reports the first check that fails.
 * runSoak drives three phases on one SoakRun: play sends events, parameter changes and rate
 * switches, releaseAll lets go of the notes and waits for exact silence, and playAgain tests that
 * a note still sounds. All three render through block(), which counts, moves the transport on and
 * checks the samples. When play or releaseAll fails, it has set report.failure and returns false,
 * which skips the phases after it.
 */
#include "soak.h"

#include <cmath>
#include <cstdio>

namespace reliability {

namespace {

constexpr float kRates[] = {22050.0f, 32000.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f};
constexpr int32_t kCommonBlocks[] = {32, 64, 128, 256, 512, 1024};

struct SoakRun {
    Synth synth;
    Rng rng;
    SoakReport report;
    float rate = 48000.0f;
    std::array<bool, 128> held{};

    SoakRun(EntryPoint entry, uint64_t seed) : synth(entry, 8192), rng(seed) {}

    // Returns false so that a caller can record the failure and stop in one return statement. The
    // block number counts from 1, because block() raises report.blocks before it checks the
    // samples.
    bool fail(const char* what, const BadSample& bad) {
        char text[256];
        std::snprintf(text, sizeof text, "%s, block %lld at %.0f Hz: %s", what, static_cast<long long>(report.blocks),
                      static_cast<double>(rate), bad.describe().c_str());
        report.failure = text;
        return false;
    }

    void advanceTransport(int32_t frames) {
        vst::TimeInfo& t = synth.host.time;
        t.samplePos += frames;
        // Frames become quarter notes at the current rate and tempo: 480 frames at 48000 Hz are
        // 0.01 s, which at 120 BPM is 0.02 quarters. The next line assumes the 4/4 that play()
        // sets, so position 9.5 lies in the bar that starts at 8.
        t.ppqPos += frames / static_cast<double>(rate) * t.tempo / 60.0;
        t.barStartPos = std::floor(t.ppqPos / 4.0) * 4.0;
    }

    void switchRate() {
        float next = rate;
        while (next == rate) next = rng.pick(kRates);
        rate = next;
        synth.setRate(rate);
        // The announced size does not limit the blocks that follow; randomBlockSize picks theirs
        // independently, so a block may be longer than announced.
        if (rng.chance(0.5)) synth.dispatch(vst::op::setBlockSize, 0, rng.pick(kCommonBlocks));
        if (rng.chance(0.5)) synth.dispatch(vst::op::switchOnOff, 0, 1);  // else the next block prepares
        synth.host.time.tempo = 60.0 + 140.0 * rng.unit();
        synth.host.time.sampleRate = rate;
        ++report.rateSwitches;
    }

    void addEvent(int32_t frame) {
        const int32_t kind = rng.between(0, 99);
        if (kind < 45) {
            const int32_t note = rng.between(24, 108);
            synth.noteOn(frame, note, rng.between(1, 127));
            held[static_cast<size_t>(note)] = true;
        } else if (kind < 90) {
            const int32_t note = rng.between(24, 108);
            synth.noteOff(frame, note);
            held[static_cast<size_t>(note)] = false;
        } else {
            randomMidi(synth.events, rng, frame + 1, 1);
        }
        ++report.events;
    }

    // Renders a block and keeps the figures; false on a bad sample.
    bool block(int32_t frames) {
        const BadSample bad = synth.render(frames);
        ++report.blocks;
        report.frames += frames;
        advanceTransport(frames);
        return bad ? fail("bound", bad) : true;
    }

    int32_t randomBlockSize(int32_t maxBlock) {
        return rng.chance(0.5) ? rng.pick(kCommonBlocks) : rng.between(1, maxBlock);
    }

    bool play(const SoakConfig& config) {
        synth.host.answerTime = true;
        vst::TimeInfo& t = synth.host.time;
        t.tempo = 120.0;
        t.sampleRate = rate;
        t.timeSigNumerator = 4;
        t.timeSigDenominator = 4;
        t.flags = vst::timeFlag::playing | vst::timeFlag::ppqValid | vst::timeFlag::tempoValid |
                  vst::timeFlag::barsValid | vst::timeFlag::timeSigValid;
        synth.start(rate, 512);

        double seconds = 0.0, nextSwitch = config.rateSwitchSeconds, nextEvent = 0.0;
        while (seconds < config.audioSeconds) {
            // A switch waits for the first block that starts at or after its time. With 60 s of
            // audio and a switch every 20 s there are two, near 20 s and 40 s, since the loop ends
            // before a third.
            if (seconds >= nextSwitch) {
                switchRate();
                nextSwitch += config.rateSwitchSeconds;
            }
            const int32_t frames = randomBlockSize(config.maxBlock);
            const double blockSeconds = frames / static_cast<double>(rate);
            while (nextEvent < seconds + blockSeconds) {
                const auto offset = static_cast<int32_t>((nextEvent - seconds) * rate);
                // Rounding can put an event that falls just before the block's end at offset
                // frames, so the offset is clamped to the last valid frame.
                addEvent(offset < 0 ? 0 : (offset < frames ? offset : frames - 1));
                // Exponential gaps give random arrivals with a mean of about 1 / eventsPerSecond:
                // at 20 events per second a draw of 0.5 gives 0.035 s. The factor 0.999999 keeps
                // the logarithm's argument above zero even for a draw of 1.
                nextEvent += -std::log(1.0 - 0.999999 * rng.unit()) / config.eventsPerSecond;
            }
            const int32_t index = rng.between(0, kNumParams - 1);
            synth.setParam(index, rng.chance(0.1) ? static_cast<float>(rng.between(0, 1)) : rng.unit());
            ++report.paramChanges;
            if (!block(frames)) return false;
            // Progress is summed in seconds, not frames, because a frame's length changes with
            // each rate switch.
            seconds += blockSeconds;
        }
        return true;
    }

    // Pedal up and every note off at frame 0 of one block; from then on the
    // output must reach 0.0 within the release, the 4 ms tail fade and one
    // control chunk, and stay there.
    bool releaseAll() {
        synth.midi(0, 0xB0, 64, 0);
        for (int32_t note = 0; note < 128; ++note) synth.noteOff(0, note);
        // Parameter 23 holds whatever play() last left there, so it is read only now. The deadline
        // counts frames at the current rate, which must therefore stay fixed until the loop ends;
        // this phase changes neither rate nor parameters.
        report.releaseMs = releaseMsOf(synth.param(23));
        report.releaseDeadline = static_cast<int64_t>(std::ceil(report.releaseMs * 0.001 * rate)) +
                                 static_cast<int64_t>(std::ceil(0.004 * rate)) + kChunkFrames;
        const int64_t total = report.releaseDeadline + static_cast<int64_t>(rate);  // and one more second
        int64_t done = 0;
        while (done < total) {
            const int32_t frames = randomBlockSize(2048);
            if (!block(frames)) return false;
            const int32_t last = synth.lastNonZeroFrame(frames);
            // Later sound overwrites earlier, so this ends as the last non-zero frame counted from
            // the note-offs, or stays -1 if none sounded. With a deadline of 5000, frame 4999
            // passes and frame 5000 fails.
            if (last >= 0) report.lastSound = done + last;
            done += frames;
        }
        if (report.lastSound >= report.releaseDeadline) {
            char text[160];
            std::snprintf(text, sizeof text, "sound %lld frames after the note-offs; deadline %lld (release %.1f ms)",
                          static_cast<long long>(report.lastSound), static_cast<long long>(report.releaseDeadline),
                          report.releaseMs);
            report.failure = text;
            return false;
        }
        return true;
    }

    // Silence must mean idle voices, not a muted instrument.
    void playAgain(const std::array<float, kNumParams>& freshValues) {
        // The random patch left by play() may be inaudible by itself, so the values of the new
        // instance are restored before the note is judged.
        for (int32_t i = 0; i < kNumParams; ++i) synth.setParam(i, freshValues[static_cast<size_t>(i)]);
        synth.noteOn(0, 60, 100);
        for (int32_t k = 0; k < 8 && !report.soundsAgain; ++k) {
            if (!block(1024)) return;
            report.soundsAgain = synth.lastNonZeroFrame(1024) >= 0;
        }
    }
};

}  // namespace

SoakReport runSoak(EntryPoint entry, const SoakConfig& config) {
    SoakRun run(entry, config.seed);
    if (!run.synth.valid()) {
        run.report.failure = "no instance";
        return run.report;
    }
    // Taken before play() starts to overwrite the parameters.
    const std::array<float, kNumParams> fresh = run.synth.params();
    if (run.play(config) && run.releaseAll()) run.playAgain(fresh);
    run.report.peak = run.synth.peak;
    run.report.finalRate = run.rate;
    return run.report;
}

}  // namespace reliability
