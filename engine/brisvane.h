// Brisvane: the instrument. All synthesis state is plain members of this one
// object (fixed arrays, no allocation after construction); the framework
// drives it through prepare, reset and process on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/envelope.h"
#include "engine/fm_sine_table.h"
#include "engine/lane_kernel.h"
#include "engine/lfo.h"
#include "engine/mod_dest.h"
#include "engine/note_slot.h"
#include "engine/oscillator.h"
#include "engine/render_span.h"
#include "engine/unison.h"
#include "engine/voice.h"
#include "engine/voice_inputs.h"
#include "engine/voice_lane_scratch.h"
#include "engine/voice_path.h"
#include "engine/voice_settings.h"
#include "framework/plugin.h"

namespace brisvane {

struct VoiceChunk;

constexpr int32_t kChunk = 32;  // frames per control-rate update
constexpr int32_t kNumVoices = 16;
constexpr int32_t kNumMainVoices = 8;  // voice k belongs to note slot k
constexpr int32_t kNumLfos = 4;
constexpr int32_t kCosTableSize = 2048;  // plus two guard entries
constexpr uint32_t kSpreadSeed = 0xC0FFEE11u;
constexpr uint32_t kRngSeed = 0x0BADC0DEu;
static_assert(kNumMainVoices == kNumNoteSlots, "one main voice per note slot");
static_assert(kSpanVoices == kNumVoices, "one span buffer per voice");

// xorshift32 step, shared by the start phases and the drift walk.
inline uint32_t xorshift32(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// One xorshift32 draw as a value in -1..+1 (24 bits).
inline float bipolarDraw(uint32_t& x) {
    return static_cast<float>(xorshift32(x) >> 8) * 0x1p-23f - 1.0f;
}

// One-pole coefficients for a chunk length at a sample rate.
struct ChunkSmoothing {
    int32_t frames = 0;  // 0: not computed yet
    float rate = 0.0f;
    float controller = 0.0f;  // wheel and pressure, 10 ms
    float lfo = 0.0f;         // LFO outputs, 2 ms
};

// Where the mod wheel and pressure go, read from the parameters again after
// any parameter write.
struct ControllerRouting {
    bool read = false;
    uint32_t paramWrites = 0;  // the parameter write count when it was read
    ModDest wheelDest = kModOff;
    float wheelAmount = 0.0f;
    ModDest touchDest = kModOff;
    float touchAmount = 0.0f;
};

// The parameters that, with no modulation routed, alone give the chunk
// values: drive, FM depth, sub level, pulse width, wave, spread and width.
using UnmodulatedInputs = std::array<float, 7>;

// What the chunk values were last derived from, when nothing was routed.
struct UnmodulatedKey {
    bool valid = false;
    bool voices = false;  // the voices' values were derived too
    UnmodulatedInputs inputs{};
};

class Brisvane final : public zel::Plugin {
public:
    Brisvane();
    ~Brisvane() override = default;

    void prepare(double sampleRate, int32_t maxBlockSize) override;
    void reset() override;
    void process(zel::ProcessContext& ctx) override;
    bool displayOverride(int32_t index, std::string& out, float plainValue) override;

    // Render loop and its stages (audio thread).
    void renderRange(int32_t start, int32_t end);
    uint32_t soundingVoices() const;  // bit k: voice k's envelope is not idle
    void blockUpdate(const zel::ProcessContext& ctx);
    bool blockInputsChanged(const zel::ProcessContext& ctx);
    void blockSettings(const zel::ProcessContext& ctx);
    // Without a sounding voice (voicesSound false) only the state that
    // carries over between chunks moves on: smoothing, LFOs, modulation.
    void controlUpdate(int32_t n, bool voicesSound = true);
    // The coefficients of each chunk length 1..kChunk are kept, and computed
    // again only at another rate: events cut chunks of many lengths.
    const ChunkSmoothing& chunkSmoothing(int32_t n) {
        ChunkSmoothing& s = smoothing[static_cast<size_t>(n - 1)];
        if (n != s.frames || renderRate != s.rate) computeChunkSmoothing(s, n);
        return s;
    }
    void computeChunkSmoothing(ChunkSmoothing& s, int32_t n);
    void readControllerRouting(uint32_t paramWrites);  // after any parameter write
    int32_t advanceLfos(int32_t n, float coef);
    void runLfos(ModTargets& mods, float depthScale, bool voicesSound);
    void chunkValues(const ModTargets& mods, bool voicesSound);
    bool unisonTablesStale() const {
        return spread != cachedSpread || width != cachedWidth || unisonCount != cachedUnisonCount;
    }
    void refreshUnisonTables();
    bool unmodulatedValuesHold(bool voicesSound) const;
    void rememberUnmodulated(bool voicesSound);
    void applyMod(ModTargets& mods, ModDest dest, float value, float depth);
    // The render span (render_span.h): each chunk's voice and output
    // inputs logged and the envelopes ticked; the voices render when an
    // event is about to change them (renderPending) or when the span ends.
    uint32_t logChunk(int32_t n, uint32_t sounding);  // the voices that still sound
    void logControls();
    void fillNotesGain(int32_t start, int32_t n, float value);
    void renderPending(int32_t voiceIndex);
    int32_t pendingEnd(int32_t voiceIndex) const;
    void closeRuns(int32_t chunk, uint32_t last, uint32_t sounding);
    void catchUpEnvelopes(uint32_t mask);
    void renderPendingInto(int32_t voiceIndex, float* left, float* right);
    void endSpan();
    VoiceControls voiceControls() const;
    VoiceInputs voiceInputs(const VoiceControls& controls) const;
    // The voice on this instance's voice path over n frames of the given
    // inputs, envelope values and polyphony gains; the reference is the
    // scalar definition of the sound, the lanes path renders the same bits
    // faster.
    void renderVoice(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                     float* right, int32_t n, bool stereo);
    void renderVoiceReference(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                              float* right, int32_t n, bool stereo);
    // One kernel piece or more: the calls of more than one go on in a
    // function of their own.
    void renderVoiceLanes(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                          float* right, int32_t n, bool stereo) {
        if (static_cast<uint32_t>(n - 1) < static_cast<uint32_t>(kLaneMaxFrames))
            renderLanePiece(voice, in, env, notes, left, right, n, stereo);
        else
            renderLanePieces(voice, in, env, notes, left, right, n, stereo);
    }
    // renderVoiceLanes' parts: a call of 1..kLaneMaxFrames frames, its body,
    // its way for a pitch outside exp2's inline range, and a call of any
    // length.
    void renderLanePiece(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                         float* right, int32_t n, bool stereo);
    template <bool InlineExp2>
    void renderLanes(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                     float* right, int32_t n, bool stereo);
    void renderVoiceLanesOutside(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                                 float* right, int32_t n, bool stereo);
    void renderLanePieces(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                          float* right, int32_t n, bool stereo);
    // Whether runs that start with these inputs can be the segments of one
    // lane kernel call (renderLaneSegments): on a lane path, an oscillator
    // stack (one oscillator takes its own path), no re-sync, a waveform
    // pair the kernels know and a bounded pitch.
    bool segmentsFor(const VoiceInputs& in) const {
        return (laneKernel != nullptr) & (unisonCount > 1) & (unisonCount <= kMaxUnison) & (syncMode != kSyncLoop) &
               (in.waveA >= kOscSine) & (in.waveA <= kOscSaw) & (in.waveB == in.waveA + 1) & in.pitchBounded;
    }
    void renderLaneSegments(Voice& voice, const VoiceRun* runs, int32_t numRuns, const float* env, const float* notes,
                            float* left, float* right, int32_t n, bool stereo);
    // The same at once with the engine's inputs of now, ticking the envelope.
    void renderVoice(Voice& voice, float* left, float* right, int32_t n, bool stereo);
    VoiceChunk beginVoiceChunk(Voice& voice, const VoiceInputs& in);
    // beginVoiceChunk's parts, for a caller that takes exp2 its own way.
    float tunedNote(const Voice& voice) const;
    float voiceSemitones(const Voice& voice, const VoiceInputs& in) const;
    bool pitchKeyHolds(const Voice& voice, const VoiceInputs& in, float semitones) const;
    template <bool KeepLargest>
    void derivePitch(Voice& voice, const VoiceInputs& in, float semitones, float octaveFactor);
    template <bool KeepLargest>
    void deriveSteps(const VoiceInputs& in, float baseStep, float* step);
    VoiceChunk chunkSettings(Voice& voice, const VoiceInputs& in) const;
    void outputStage(float* left, float* right, int32_t n, float chunkDrive, float chunkAmpMod, bool silentInput);
    bool outputHolds(float chunkDrive, float chunkAmpMod) const;
    // With the engine's drive and amplitude factor of now.
    void outputStage(float* left, float* right, int32_t n, bool silentInput = false) {
        outputStage(left, right, n, drive, ampMod, silentInput);
    }

    // Switch-on or tests: renders with `path` if this processor runs it,
    // otherwise keeps the current path and returns false.
    bool setVoicePath(VoicePath path);
    VoicePath voicePath() const { return voicePath_; }

    // Note handling (audio thread).
    void handleMidiEvent(const zel::TimedEvent& event);
    void startNote(int32_t note, int32_t velocity);
    void endNote(int32_t note);
    void clearNotePressure(int32_t note);
    void stealNote();
    int32_t findNoteSlot(int32_t note, int32_t tag) const;
    void releaseAllNotes();
    void setSustainPedal(bool down);
    void handOffToTail(const Voice& voice);
    int32_t activeSlotCount() const;

    // A choice parameter's current entry as its enum; the mapping keeps it
    // inside the list. Any thread.
    template <typename Choice>
    Choice choiceParam(int32_t index) const {
        return static_cast<Choice>(zel::roundHalfAway(paramPlain(index)));
    }

    // What the block settings were last derived from.
    uint32_t blockParamWrites = 0;
    bool blockSettingsStale = true;  // until the first block and after a new sample rate
    bool blockTempoValid = false;
    double blockTempo = 0.0;

    // Synthesis settings, once per block.
    int32_t unisonCount = 8;
    UnisonLayout layout = kLayoutUnison;
    int32_t octaves = 3;
    int32_t maxNotes = 4;
    SyncMode syncMode = kSyncNote;
    SpreadMode spreadMode = kSpreadEven;

    // Derived once per chunk.
    OscShape waveA = kOscSaw;
    OscShape waveB = kOscPulse;
    float waveBlend = 0.0f;
    float levelA = 1.0f;
    float levelB = 1.0f;

    float coarse = 0.0f;
    float fine = 0.0f;
    float pulseWidth = 0.5f;
    float spread = 0.0f;
    float drift = 0.0f;
    float drive = 0.0f;
    float width = 0.0f;
    float syncRate = 1.0f;
    float syncSkew = 0.0f;
    float fmDepth = 0.0f;
    float fmRatio = 1.0f;
    float subLevel = 0.0f;
    float subRatio = 0.5f;
    float pitchMod = 0.0f;
    float ampMod = 1.0f;
    float waveParam = 0.0f;
    float pwmParam = 0.5f;
    float spreadParam = 0.0f;
    float fmDepthParam = 0.0f;
    float driveParam = 0.0f;
    float subLevelParam = 0.0f;
    float widthParam = 0.0f;

    std::array<Lfo, kNumLfos> lfos{};

    float renderRate = 44100.0f;
    std::array<float, kCosTableSize + 2> cosTable{};
    const float* fmTable = nullptr;  // the shared FM sine table, fetched once at construction
    std::array<Voice, kNumVoices> voices{};
    RenderSpan span;
    uint64_t voiceFramesRendered = 0;  // frames times voices rendered since construction; benchmarks read it
    float notesGain = 0.5f;
    float notesGainTarget = 0.5f;
    std::array<NoteSlot, kNumNoteSlots> noteSlots{};
    uint32_t noteCounter = 0;
    bool sustainPedal = false;
    int32_t lastNote = -1;
    float bendValue = 0.0f;  // -1..+1
    float bendRange = 2.0f;  // semitones
    float bendFactor = 1.0f;
    float volumeGain = 0.0f;
    float volumeTarget = 0.0f;
    float volumeCoef = 1.0f;
    uint32_t rngState = kRngSeed;
    std::array<float, kMaxUnison> unisonRatio{};
    uint32_t unisonRatioVersion = 1;  // counts the writes of unisonRatio
    uint32_t unisonGainVersion = 1;   // counts the writes of the two below
    std::array<float, kMaxUnison> unisonGainL{};
    std::array<float, kMaxUnison> unisonGainR{};
    std::array<float, kMaxUnison> spreadRandom{};
    std::array<float, kMaxUnison> driftValue{};
    std::array<float, kMaxUnison> driftTarget{};
    float driftTimer = 0.0f;
    struct {
        float dt = 0.0f;  // block length in seconds the coefficient is for
        float coef = 0.0f;
    } driftGlide;
    float cachedSpread = -1.0f;
    float cachedWidth = -1.0f;
    int32_t cachedUnisonCount = 0;
    float modWheel = 0.0f;
    float channelPressure = 0.0f;
    std::array<float, 128> notePressure{};
    bool pressureStale = true;   // set with every write to the two above
    float pressureInput = 0.0f;  // the loudest of them
    float wheelSmoothed = 0.0f;
    float pressureSmoothed = 0.0f;
    std::array<ChunkSmoothing, kChunk> smoothing{};  // by chunk length - 1
    ControllerRouting routing;
    UnmodulatedKey unmodulated;
    float preGainPrev = 1.0f;
    float postGainPrev = 1.0f;
    float ampModPrev = 1.0f;
    bool outputPrimed = false;
    LfoMode lfoMode = kLfoModeFree;
    int32_t lastSyncState = -1;

private:
    VoicePath voicePath_ = VoicePath::Scalar;
    LaneKernel laneKernel = nullptr;
    // The unison tables' functions, the widest the voice path's instruction
    // set has.
    UnisonTables unisonTables = baselineUnisonTables();
    // What renderVoiceLanes hands the kernel; audio thread only.
    VoiceLaneScratch laneScratch{cosTable.data(), kCosTableSize, fmSineTable()};
    // Audio thread only. The largest bits of the voice inputs' ratios, for the steps' cap, by
    // their version (as many as a render span has inputs).
    struct LargestRatio {
        uint32_t version = 0;  // the ratio version they were found for; 0: none
        uint32_t bits = 0;
    };
    static constexpr uint32_t kLargestRatios = kSpanInputs;
    std::array<LargestRatio, kLargestRatios> largestRatios{};
};

}  // namespace brisvane
