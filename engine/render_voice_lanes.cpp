// The voice through the lane kernel: the phases of the parts all unison
// oscillators share (re-sync timer, FM modulator, sub) tick here per sample
// exactly as in the scalar voice, into per-frame arrays, with the gain; the
// kernel reads the FM and sub tables from them and renders the oscillators
// themselves.
#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/brisvane.h"
#include "engine/voice_chunk.h"

namespace brisvane {

static_assert(kLaneCount == kMaxUnison, "one lane per unison oscillator");
static_assert(kLaneMaxFrames % kLanePadFrames == 0 && kLanePadFrames % 4 == 0,
              "the kernel reads whole vectors of frames");
static_assert((kLanePadFrames & (kLanePadFrames - 1)) == 0, "a multiple of the pad is a mask away");

namespace {

// kLanePadFrames zero phases from p on, as single stores: as a loop or a
// copy the compiler may turn them into a library call.
inline void padPhases(float* p) {
    static_assert(kLanePadFrames == 8, "eight stores");
    p[0] = 0.0f;
    p[1] = 0.0f;
    p[2] = 0.0f;
    p[3] = 0.0f;
    p[4] = 0.0f;
    p[5] = 0.0f;
    p[6] = 0.0f;
    p[7] = 0.0f;
}

// The FM modulator's and the sub's table phases side by side, both in
// 0..1 and ticked by steps in 0..1, where wrapOnce keeps them there. With
// vector registers they share one vector: lane by lane the same add, and a
// subtraction of 1 where the sum reached 1 or of +0 (which keeps its bits)
// elsewhere. That takes fewer instructions than two chains of scalar
// compares and branches, and has no branch to mispredict where high notes
// wrap their phases every few samples. The pair stays in its register from
// one run of a call to the next.
class UnitPhases {
public:
    UnitPhases(float fm, float sub) {
#if defined(__aarch64__)
        phase_ = Float2{fm, sub};
#elif defined(__SSE2__)
        phase_ = _mm_setr_ps(fm, sub, 0.0f, 0.0f);
#else
        fm_ = fm;
        sub_ = sub;
#endif
    }

    float fm() const {
#if defined(__aarch64__)
        return phase_[0];
#elif defined(__SSE2__)
        return _mm_cvtss_f32(phase_);
#else
        return fm_;
#endif
    }
    float sub() const {
#if defined(__aarch64__)
        return phase_[1];
#elif defined(__SSE2__)
        return _mm_cvtss_f32(_mm_shuffle_ps(phase_, phase_, _MM_SHUFFLE(1, 1, 1, 1)));
#else
        return sub_;
#endif
    }

    // The phases of m frames into fmOut and subOut, advancing. Two frames a
    // turn, except on 32-bit ARM, where that costs more than it saves.
    void tick(float fmStep, float subStep, float* fmOut, float* subOut, int32_t m) {
#if defined(__aarch64__)
        using Mask2 = int32_t __attribute__((vector_size(8)));
        const Float2 step{fmStep, subStep};
        const Float2 one{1.0f, 1.0f};
        Float2 phase = phase_;
#pragma GCC unroll 2
        for (int32_t i = 0; i < m; ++i) {
            fmOut[i] = phase[0];
            subOut[i] = phase[1];
            const Float2 next = phase + step;
            phase = next - reinterpret_cast<Float2>((next >= one) & reinterpret_cast<Mask2>(one));
        }
        phase_ = phase;
#elif defined(__SSE2__)
        const __m128 step = _mm_setr_ps(fmStep, subStep, 0.0f, 0.0f);
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 phase = phase_;
#pragma GCC unroll 2
        for (int32_t i = 0; i < m; ++i) {
            _mm_store_ss(fmOut + i, phase);
            _mm_store_ss(subOut + i, _mm_shuffle_ps(phase, phase, _MM_SHUFFLE(1, 1, 1, 1)));
            const __m128 next = _mm_add_ps(phase, step);
            phase = _mm_sub_ps(next, _mm_and_ps(_mm_cmpge_ps(next, one), one));
        }
        phase_ = phase;
#else
        // One loop, so that the two phase chains overlap.
        float fm = fm_;
        float sub = sub_;
        for (int32_t i = 0; i < m; ++i) {
            fmOut[i] = fm;
            subOut[i] = sub;
            fm = wrapOnce(fm + fmStep);
            sub = wrapOnce(sub + subStep);
        }
        fm_ = fm;
        sub_ = sub;
#endif
    }

private:
#if defined(__aarch64__)
    using Float2 = float __attribute__((vector_size(8)));
    Float2 phase_;
#elif defined(__SSE2__)
    __m128 phase_;
#else
    float fm_;
    float sub_;
#endif
};

// m envelope x velocity x polyphony gains, then zeros to a multiple of four.
// With vector registers the frames past the last whole vector take one
// more vector, the one ending at the last frame (its first frames again,
// the same bits), and the zeros one vector store after the last frame: the
// array has room for it.
inline void fillGains(float* gain, const float* env, const float* notes, float level, int32_t m) {
#if defined(__aarch64__) || defined(__SSE2__)
    using Float4 = float __attribute__((vector_size(16)));
    const auto gains4 = [&](int32_t i) {
        Float4 e;
        Float4 g;
        std::memcpy(&e, env + i, sizeof e);
        std::memcpy(&g, notes + i, sizeof g);
        const Float4 out = e * level * g;
        std::memcpy(gain + i, &out, sizeof out);
    };
    const int32_t whole = m & -4;
    for (int32_t i = 0; i < whole; i += 4) gains4(i);
    if (whole == m) return;
    if (whole > 0) {
        gains4(m - 4);
    } else {
        for (int32_t i = 0; i < m; ++i) gain[i] = env[i] * level * notes[i];
    }
    const Float4 zeros{};
    std::memcpy(gain + m, &zeros, sizeof zeros);
#else
    int32_t i = 0;
    for (const int32_t whole = m & -4; i < whole; i += 4) {
#pragma GCC unroll 4
        for (int32_t j = i; j < i + 4; ++j) gain[j] = env[j] * level * notes[j];
    }
    if (i == m) return;
    for (; i < m; ++i) gain[i] = env[i] * level * notes[i];
    for (; (i & 3) != 0; ++i) gain[i] = 0.0f;
#endif
}

// The call's part of the record: the tables and arrays are set once at
// construction, the piece's frames per piece.
inline void fillLaneBlock(VoiceLaneScratch& scratch, Voice& voice, const VoiceInputs& in, const VoiceChunk& chunk,
                          bool stereo) {
    LaneBlock& block = scratch.block;
    block.phase = voice.phase.data();
    block.step = voice.step.data();
    block.gainL = in.gainL.data();
    block.gainR = in.gainR.data();
    block.fmPhase = chunk.fmOn ? scratch.fmPhases.data() : nullptr;
    block.fmScale = 0.5f * in.fmDepth;
    block.subPhase = chunk.subAmp > 0.0f ? scratch.subPhases.data() : nullptr;
    block.subAmp = chunk.subAmp;
    block.count = chunk.count;
    block.stereo = stereo;
    block.waveA = in.waveA;
    block.blend = chunk.blend;
    block.gainA = chunk.gainA;
    block.gainB = chunk.gainB;
    block.pulseWidth = in.pulseWidth;
    block.numSegments = 0;
}

// Both shared phases tick, both steps in 0..1 for the whole call: then
// phases in 0..1 stay there.
inline bool unitSteps(const Voice& voice, const VoiceChunk& chunk) {
    return chunk.fmOn && chunk.subAmp > 0.0f && inUnit(voice.fmStep) && inUnit(chunk.subStep);
}

// The FM modulator's and the sub's table phases of the next m frames into
// fmOut and subOut, for those that are on, from the phases given, which
// advance.
[[gnu::always_inline]] inline void tickSharedPhases(float& fmPhase, float fmStep, bool fmOn, float& subPhase,
                                                    float subStep, bool subOn, bool stepsInUnit, float* fmOut,
                                                    float* subOut, int32_t m) {
    // The phases come serially, one sample after the other; the kernel
    // reads the tables for many samples at a time.
    if (stepsInUnit && inUnit(fmPhase) && inUnit(subPhase)) {
        UnitPhases phases(fmPhase, subPhase);
        phases.tick(fmStep, subStep, fmOut, subOut, m);
        fmPhase = phases.fm();
        subPhase = phases.sub();
        return;
    }
    // The shared parts share no state, so each runs as its own loop with
    // its phase in a register.
    if (fmOn) {
        float phase = fmPhase;
        for (int32_t i = 0; i < m; ++i) fmOut[i] = fmAdvance(phase, fmStep);
        fmPhase = phase;
    }
    if (subOn) {
        float phase = subPhase;
        for (int32_t i = 0; i < m; ++i) subOut[i] = subAdvance(phase, subStep);
        subPhase = phase;
    }
}

// The pads after the call's n ticked phases, its gains and its frames in
// the record.
[[gnu::always_inline]] inline void finishLaneCall(VoiceLaneScratch& scratch, const Voice& voice,
                                                  const VoiceChunk& chunk, const float* env, const float* notes,
                                                  float* left, float* right, int32_t n) {
    // Whole vectors of the kernel read past the call's frames, up to the
    // next multiple of the pad, which is at least one vector.
    if ((n & (kLanePadFrames - 1)) != 0) {
        if (chunk.fmOn) padPhases(scratch.fmPhases.data() + n);
        if (chunk.subAmp > 0.0f) padPhases(scratch.subPhases.data() + n);
    }
    fillGains(scratch.gain.data(), env, notes, voice.velocityGain, n);
    LaneBlock& block = scratch.block;
    block.left = left;
    block.right = right;
    block.n = n;
}

// The per-frame arrays and the record's per-piece fields for the next m
// frames (1..kLaneMaxFrames) of the voice.
[[gnu::always_inline]] inline void prepareLanePiece(VoiceLaneScratch& scratch, Voice& voice, const VoiceChunk& chunk,
                                                    bool stepsInUnit, float syncSkew, const float* env,
                                                    const float* notes, float* left, float* right, int32_t m) {
    int32_t numResyncs = 0;
    if (chunk.resync) {
        float syncPhase = voice.syncPhase;
        for (int32_t i = 0; i < m; ++i)
            if (syncTick(syncPhase, chunk.syncStep)) scratch.resyncAt[static_cast<size_t>(numResyncs++)] = i;
        voice.syncPhase = syncPhase;
    }
    tickSharedPhases(voice.fmPhase, voice.fmStep, chunk.fmOn, voice.subPhase, chunk.subStep, chunk.subAmp > 0.0f,
                     stepsInUnit, scratch.fmPhases.data(), scratch.subPhases.data(), m);
    finishLaneCall(scratch, voice, chunk, env, notes, left, right, m);
    if (numResyncs > 0)
        for (int32_t j = 0; j < kLaneCount; ++j)
            scratch.resetPhase[static_cast<size_t>(j)] = resyncPhase(syncSkew, j, chunk.count);
    scratch.block.numResyncs = numResyncs;
}

// The pitch of each of the runs (each pitch bounded) as a call of its own
// would derive it, into the scratch's segment arrays: all of them before
// the phases tick, four runs at a time where the baseline has vector
// registers (the same operations lane by lane, so the same bits).
inline void deriveRunPitches(VoiceLaneScratch& scratch, const VoiceRun* runs, int32_t numRuns, float note, float rate,
                             float sampleRate, float fmFactor, float subFactor) {
#if defined(__aarch64__) || defined(__SSE2__)
    const int32_t last = numRuns - 1;
    for (int32_t s = 0; s < numRuns; s += 4) {
        // Lanes past the last run take its inputs again, built in registers.
        const VoiceInputs& a = *runs[s].in;
        const VoiceInputs& b = *runs[std::min(s + 1, last)].in;
        const VoiceInputs& c = *runs[std::min(s + 2, last)].in;
        const VoiceInputs& d = *runs[std::min(s + 3, last)].in;
        const Float4 semitones{semitonesFrom(note, a), semitonesFrom(note, b), semitonesFrom(note, c),
                               semitonesFrom(note, d)};
        const Float4 bend{a.bendFactor, b.bendFactor, c.bendFactor, d.bendFactor};
        const Float4 freq = exp2Float4(semitones / 12.0f) * 440.0f * bend;
        const Float4 baseStep = freq / rate;
        const Float4 fmStep = fmStepAt(freq * fmFactor, sampleRate);
        const Float4 subStep = subStepAt(baseStep, subFactor);
        const auto i = static_cast<size_t>(s);
        std::memcpy(&scratch.segmentFreq[i], &freq, sizeof freq);
        std::memcpy(&scratch.segmentBaseStep[i], &baseStep, sizeof baseStep);
        std::memcpy(&scratch.segmentFmStep[i], &fmStep, sizeof fmStep);
        std::memcpy(&scratch.segmentSubStep[i], &subStep, sizeof subStep);
    }
#else
    for (int32_t s = 0; s < numRuns; ++s) {
        const VoiceInputs& in = *runs[s].in;
        const auto i = static_cast<size_t>(s);
        const float freq = exp2InlineFloat(semitonesFrom(note, in) / 12.0f) * 440.0f * in.bendFactor;
        scratch.segmentFreq[i] = freq;
        scratch.segmentBaseStep[i] = freq / rate;
        scratch.segmentFmStep[i] = fmStepAt(freq * fmFactor, sampleRate);
        scratch.segmentSubStep[i] = subStepAt(scratch.segmentBaseStep[i], subFactor);
    }
#endif
}

}  // namespace

// Audio thread. Writes only the voice. A call of one kernel piece, 1 to
// kLaneMaxFrames frames (most are), calls nothing but the kernel in its
// last step, so it keeps all it needs in registers that need no saving. A
// pitch outside exp2's inline range (never a playable one) takes the
// library's exp2 in a function of its own (InlineExp2 false).
template <bool InlineExp2>
[[gnu::always_inline]] inline void Brisvane::renderLanes(Voice& voice, const VoiceInputs& in, const float* env,
                                                         const float* notes, float* left, float* right, int32_t n,
                                                         bool stereo) {
    const float semitones = voiceSemitones(voice, in);
    if (!pitchKeyHolds(voice, in, semitones)) {
        const float octaves = semitones / 12.0f;
        if (!InlineExp2) {
            derivePitch<true>(voice, in, semitones, exp2Float(octaves));
        } else {
            if (!exp2Inline(octaves)) return renderVoiceLanesOutside(voice, in, env, notes, left, right, n, stereo);
            derivePitch<true>(voice, in, semitones, exp2InlineFloat(octaves));
        }
    }
    const VoiceChunk chunk = chunkSettings(voice, in);
    fillLaneBlock(laneScratch, voice, in, chunk, stereo);
    prepareLanePiece(laneScratch, voice, chunk, unitSteps(voice, chunk), syncSkew, env, notes, left, right, n);
    return laneKernel(laneScratch.block);
}

void Brisvane::renderLanePiece(Voice& voice, const VoiceInputs& in, const float* env, const float* notes, float* left,
                               float* right, int32_t n, bool stereo) {
    renderLanes<true>(voice, in, env, notes, left, right, n, stereo);
}

[[gnu::noinline, gnu::cold]] void Brisvane::renderVoiceLanesOutside(Voice& voice, const VoiceInputs& in,
                                                                    const float* env, const float* notes, float* left,
                                                                    float* right, int32_t n, bool stereo) {
    renderLanes<false>(voice, in, env, notes, left, right, n, stereo);
}

// Audio thread. A call in pieces of up to kLaneMaxFrames, the pointers
// moving on with them.
[[gnu::noinline]] void Brisvane::renderLanePieces(Voice& voice, const VoiceInputs& in, const float* env,
                                                  const float* notes, float* left, float* right, int32_t n,
                                                  bool stereo) {
    const VoiceChunk chunk = beginVoiceChunk(voice, in);
    fillLaneBlock(laneScratch, voice, in, chunk, stereo);
    const bool stepsInUnit = unitSteps(voice, chunk);
    const LaneKernel kernel = laneKernel;
    for (int32_t framesLeft = n; framesLeft > 0;) {
        const int32_t m = std::min(framesLeft, kLaneMaxFrames);
        prepareLanePiece(laneScratch, voice, chunk, stepsInUnit, syncSkew, env, notes, left, right, m);
        // The last piece returns straight after the kernel.
        if (m == framesLeft) return kernel(laneScratch.block);
        kernel(laneScratch.block);
        env += m;
        notes += m;
        left += m;
        right += m;
        framesLeft -= m;
    }
}

// Audio thread. Runs that can share a call (segmentsFor the first, each
// with shareCall), n frames in all (at most kLaneMaxFrames), as the
// segments of one kernel call. Each run derives its pitch and ticks its
// shared phases as a call of its own would (derivePitch, chunkSettings,
// prepareLanePiece), so every frame gets the same bits; the voice's state
// stays in locals, which the stores into the arrays cannot alias, and is
// written back once.
void Brisvane::renderLaneSegments(Voice& voice, const VoiceRun* runs, int32_t numRuns, const float* env,
                                  const float* notes, float* left, float* right, int32_t n, bool stereo) {
    VoiceLaneScratch& scratch = laneScratch;
    const VoiceInputs& first = *runs[0].in;
    // What the runs share: FM, the sub and the waveform pair.
    const VoiceChunk chunk = chunkSettings(voice, first);
    const bool fmOn = chunk.fmOn;
    const bool subOn = chunk.subAmp > 0.0f;
    const float rate = renderRate;
    const float sampleRate = voice.sampleRate;
    const float fmFactor = fmRatio;
    const float subFactor = subRatio;
    const float note = tunedNote(voice);
    // Every run's pitch at once, before the phases tick.
    deriveRunPitches(scratch, runs, numRuns, note, rate, sampleRate, fmFactor, subFactor);
    // The steps of the voice's pitch of before, for runs that keep it
    // (chunkSettings derived the FM modulator's).
    PitchKey key = voice.pitchKey;
    float freq = voice.freq;
    float baseStep = voice.baseStep;
    float fmFreq = voice.fmFreq;
    float fmStep = voice.fmStep;
    float subStep = chunk.subStep;
    float fmPhase = voice.fmPhase;
    float subPhase = voice.subPhase;
    // Phases in 0..1 stay there under steps in 0..1: then the pair ticks
    // in its register from run to run.
    UnitPhases unitPhases(fmPhase, subPhase);
    bool phasesInUnit = fmOn && subOn && inUnit(fmPhase) && inUnit(subPhase);
    // The inputs whose ratios the voice's steps take at the end; none
    // where every run keeps the pitch of before.
    const VoiceInputs* derivedFrom = nullptr;
    // The bits of a bound on every increment (see LaneBlock).
    uint32_t stepBound = 0;
    int32_t start = 0;
    for (int32_t s = 0; s < numRuns; ++s) {
        const VoiceInputs& in = *runs[s].in;
        const int32_t m = runs[s].n;
        const float semitones = semitonesFrom(note, in);
        const auto i = static_cast<size_t>(s);
        if (!brisvane::pitchKeyHolds(key, in, semitones, rate)) {
            freq = scratch.segmentFreq[i];
            baseStep = scratch.segmentBaseStep[i];
            if (fmOn) {
                fmFreq = freq * fmFactor;
                fmStep = scratch.segmentFmStep[i];
            }
            subStep = scratch.segmentSubStep[i];
            derivedFrom = &in;
            key = PitchKey{semitones, in.bendFactor, rate, in.ratioVersion};
        }
        // A negative or NaN base step, or one of -0, has bits above those
        // of infinity, and so has its product with a bound of infinity.
        stepBound = std::max(stepBound, floatBits(baseStep * in.ratioBound));
        float* fmOut = scratch.fmPhases.data() + start;
        float* subOut = scratch.subPhases.data() + start;
        if (phasesInUnit && inUnit(fmStep) && inUnit(subStep)) {
            unitPhases.tick(fmStep, subStep, fmOut, subOut, m);
        } else {
            if (phasesInUnit) {
                fmPhase = unitPhases.fm();
                subPhase = unitPhases.sub();
            }
            tickSharedPhases(fmPhase, fmStep, fmOn, subPhase, subStep, subOn, false, fmOut, subOut, m);
            phasesInUnit = fmOn && subOn && inUnit(fmPhase) && inUnit(subPhase);
            unitPhases = UnitPhases(fmPhase, subPhase);
        }
        start += m;
        // A run that keeps the pitch of before has the ratios that gave its
        // steps (the same ratio version): the kernel derives the same ones.
        scratch.segments[i] = {start,
                               baseStep,
                               in.ratio.data(),
                               in.gainL.data(),
                               in.gainR.data(),
                               lowerWaveLevel(in),
                               upperWaveLevel(in),
                               in.pulseWidth,
                               s > 0 && in.gainVersion == runs[s - 1].in->gainVersion};
    }
    if (phasesInUnit) {
        fmPhase = unitPhases.fm();
        subPhase = unitPhases.sub();
    }
    voice.pitchKey = key;
    voice.freq = freq;
    voice.baseStep = baseStep;
    voice.fmFreq = fmFreq;
    voice.fmStep = fmStep;
    voice.fmPhase = fmPhase;
    voice.subPhase = subPhase;
    if (derivedFrom != nullptr) deriveSteps<true>(*derivedFrom, baseStep, voice.step.data());
    fillLaneBlock(scratch, voice, first, chunk, stereo);
    finishLaneCall(scratch, voice, chunk, env, notes, left, right, n);
    LaneBlock& block = scratch.block;
    block.numResyncs = 0;
    block.numSegments = numRuns;
    std::memcpy(&block.segmentStepBound, &stepBound, sizeof stepBound);
    laneKernel(block);
}

}  // namespace brisvane
