// The instruction-count workloads. The worst case is eight held notes of 16
// unison oscillators between saw and pulse with FM and sub, while a steal
// storm (a new note every 25 frames, each stealing the oldest) keeps the
// eight tail voices fading: a stolen voice fades for 4 ms (193 frames), so
// 7.7 tails sound on average and a free one is always there for the next.
#include "icount_workloads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/param_index.h"

namespace icount {

using namespace brisvane;

namespace {

constexpr int32_t kStormInterval = 25;  // frames between two stolen notes
constexpr uint8_t kMidPitches[] = {48, 55, 50, 57, 52, 59, 54, 61, 56, 63, 58, 65};
constexpr uint8_t kHighPitches[] = {97, 102, 99, 104, 101, 106, 98, 103, 100, 105, 107, 108};  // above C7
constexpr int32_t kPitchCount = 12;
static_assert(sizeof kMidPitches == kPitchCount && sizeof kHighPitches == kPitchCount, "pitch tables");

// 16 unison oscillators crossfading saw and pulse (both shapes every sample),
// FM, sub, eight notes, full sustain and straight envelope segments.
void heavyPatch(Session& s) {
    s.set(kVoices, "16");
    s.set(kNotes, "8");
    s.set(kWave, "80");
    s.set(kFmDepth, "40");
    s.set(kSubLevel, "50");
    s.set(kSustain, "100");
    for (int32_t index : {kAttackCurve, kDecayCurve, kReleaseCurve}) s.set(index, "0");
}

// The heavy patch with curved envelope segments, the four LFOs on spread,
// wave, pitch and pulse width, and the mod wheel on the stereo width.
void modulatedPatch(Session& s) {
    heavyPatch(s);
    s.set(kAttackCurve, "30");
    s.set(kDecayCurve, "60");
    s.set(kReleaseCurve, "60");
    const char* dests[] = {"Spread", "Wave", "Pitch", "PWM"};
    const char* speeds[] = {"0.7", "3.1", "5.3", "1.9"};
    for (int32_t i = 0; i < 4; ++i) {
        s.set(lfoParam(i, kLfoDest), dests[i]);
        s.set(lfoParam(i, kLfoShape), i == 1 ? "Tri" : "Sine");
        s.set(lfoParam(i, kLfoSpeed), speeds[i]);
        s.set(lfoParam(i, kLfoDepth), "20");
    }
    s.set(kWheelDest, "Width");
    s.set(kWheelAmount, "100");
}

// A note-on every kStormInterval frames of the coming block; with eight notes
// held each one steals the oldest.
void storm(Session& s, const uint8_t* pitches) {
    const int64_t start = s.frame();
    for (int64_t f = start; f < start + kBlock; ++f)
        if (f % kStormInterval == 0)
            s.noteOn(static_cast<int32_t>(f - start), pitches[(f / kStormInterval) % kPitchCount]);
}

// The mod wheel moved every 8 frames: a triangle over 256 steps.
void wheelSweep(Session& s) {
    const int64_t start = s.frame();
    for (int64_t f = start; f < start + kBlock; f += 8) {
        const int64_t step = (f / 8) % 256;
        s.midi(static_cast<int32_t>(f - start), 0xB0, 1, static_cast<uint8_t>(step < 128 ? step : 255 - step));
    }
}

// Eight held notes, then the storm until the tail pool is full.
void startStorm(Session& s, const uint8_t* pitches) {
    s.block();
    for (int32_t k = 0; k < 8; ++k) s.noteOn(0, pitches[k]);
    s.block();
    for (int32_t i = 0; i < 8; ++i) {
        storm(s, pitches);
        s.block();
    }
}

// One note held past its attack and decay.
void holdOneNote(Session& s) {
    s.block();
    s.noteOn(0, 60);
    for (int32_t i = 0; i < 200; ++i) s.block();
}

void noEvents(Session&, int32_t) {}

// --- the workloads ---------------------------------------------------------

void idleSetup(Session& s) {
    heavyPatch(s);
    for (int32_t i = 0; i < 8; ++i) s.block();
}

void idleModulatedSetup(Session& s) {
    modulatedPatch(s);
    for (int32_t i = 0; i < 8; ++i) s.block();
}

void sawSetup(Session& s) {
    s.set(kVoices, "1");
    s.set(kWave, "70");  // a plain saw: the crossfade is flat there
    s.set(kSustain, "100");
    holdOneNote(s);
}

void unisonSetup(Session& s) {
    heavyPatch(s);
    holdOneNote(s);
}

void worstSetup(Session& s) {
    heavyPatch(s);
    startStorm(s, kMidPitches);
}
void worstBlock(Session& s, int32_t) {
    storm(s, kMidPitches);
}

void modulatedSetup(Session& s) {
    modulatedPatch(s);
    startStorm(s, kMidPitches);
}
void modulatedBlock(Session& s, int32_t) {
    storm(s, kMidPitches);
    wheelSweep(s);
}

void highSetup(Session& s) {
    heavyPatch(s);
    startStorm(s, kHighPitches);
}
void highBlock(Session& s, int32_t) {
    storm(s, kHighPitches);
}

void burstsSetup(Session& s) {
    heavyPatch(s);
    s.savedState = s.plugin().chunk();
    s.block();
    for (int32_t k = 0; k < 8; ++k) s.noteOn(0, kMidPitches[k]);
    for (int32_t i = 0; i < 8; ++i) s.block();
}

void chordOn(Session& s) {
    for (int32_t k = 0; k < 8; ++k) s.noteOn(0, kMidPitches[k]);
}

// Eight held notes with, between steady stretches: 64 note-ons in one block,
// a pedal release over eight notes, a state-chunk load (the reset comes with
// the next block) and two sample-rate changes.
void burstsBlock(Session& s, int32_t block) {
    constexpr uint8_t kFirstBurstPitch = 36;
    switch (block) {
        case 20:
            for (int32_t i = 0; i < 64; ++i) s.noteOn(2 * i, static_cast<uint8_t>(kFirstBurstPitch + i));
            break;
        case 60:  // the burst's last eight notes are held: sustain them, then lift the pedal
            s.midi(0, 0xB0, 64, 127);
            for (int32_t i = 56; i < 64; ++i) s.noteOff(8 * (i - 56), static_cast<uint8_t>(kFirstBurstPitch + i));
            break;
        case 80:
            s.midi(64, 0xB0, 64, 0);
            break;
        case 100:
        case 131:
        case 210:
            chordOn(s);
            break;
        case 130:
            s.plugin().loadChunk(s.savedState);
            break;
        case 170:
            s.plugin().setSampleRate(44100.0f);
            break;
        case 200:
            s.plugin().setSampleRate(kRate);
            break;
        default:
            break;
    }
}

}  // namespace

Session::Session(const hostkit::Module& module) : plugin_(module, host_) {
    plugin_.start(kRate, kBlock);
}

void Session::set(int32_t index, const char* text) {
    plugin_.setParamText(index, text);
}

void Session::render() {
    plugin_.sendEvents(events_);
    plugin_.process(nullptr, channels_, kBlock);
}

void Session::listen() {
    events_.clear();
    for (int32_t i = 0; i < kBlock; ++i) peak_ = std::max(peak_, std::fabs(left_[static_cast<size_t>(i)]));
    frame_ += kBlock;
}

const std::vector<Workload>& workloads() {
    static const std::vector<Workload> all = {
        {"idle", "heavy patch, no note", 375, idleSetup, noEvents},
        {"idle-modulated", "modulated patch (four LFOs running), no note", 375, idleModulatedSetup, noEvents},
        {"saw", "one note, unison 1, plain saw", 375, sawSetup, noEvents},
        {"unison16", "one note, unison 16, saw/pulse, FM, sub", 375, unisonSetup, noEvents},
        {"worst", "8 held notes + steal storm, unison 16, saw/pulse, FM, sub", 375, worstSetup, worstBlock},
        {"modulated", "worst + curved envelopes, 4 LFOs, CC1 -> width every 8 frames", 375, modulatedSetup,
         modulatedBlock},
        {"high", "worst with its notes above C7", 375, highSetup, highBlock},
        {"bursts", "8 notes; 64 note-ons in a block, pedal release, chunk load, rate changes", 240, burstsSetup,
         burstsBlock},
    };
    return all;
}

const Workload* findWorkload(const char* name) {
    for (const Workload& w : workloads())
        if (std::strcmp(w.name, name) == 0) return &w;
    return nullptr;
}

}  // namespace icount
