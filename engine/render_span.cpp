// The render span: chunks logged as the block advances, voices rendered when
// an event is about to change them or when the span ends, then summed in
// voice order and through the output stage.
#include "engine/render_span.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__aarch64__)
#include <arm_neon.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/brisvane.h"
#include "engine/float_bits.h"

namespace brisvane {

namespace {

#if defined(__aarch64__) || defined(__SSE2__)
using Float4 = float __attribute__((vector_size(16)));
#endif

// Whether the span's end shapes a centred span's left channel only.
#if defined(__arm__)
constexpr bool kCopyCentredChannel = false;
#else
constexpr bool kCopyCentredChannel = true;
#endif

// out[i] += mix[i], then mix[i] = 0, for i in [from, to); four at a time
// where the baseline has vector registers (the same adds, lane by lane).
void addAndClear(float* out, float* mix, int32_t from, int32_t to) {
    int32_t i = from;
#if defined(__aarch64__) || defined(__SSE2__)
    const Float4 zero{};
    for (; i + 4 <= to; i += 4) {
        Float4 o;
        Float4 m;
        std::memcpy(&o, out + i, sizeof o);
        std::memcpy(&m, mix + i, sizeof m);
        o += m;
        std::memcpy(out + i, &o, sizeof o);
        std::memcpy(mix + i, &zero, sizeof zero);
    }
#else
    // Four frames a step all the same, for fewer loop tests.
    for (; i + 4 <= to; i += 4) {
#pragma GCC unroll 4
        for (int32_t j = i; j < i + 4; ++j) out[j] += mix[j];
        std::memset(mix + i, 0, 4 * sizeof(float));
    }
#endif
    for (; i < to; ++i) {
        out[i] += mix[i];
        mix[i] = 0.0f;
    }
}

// n copies of value, four at a time where the baseline has vector registers.
[[gnu::noinline]] void fill(float* out, int32_t n, float value) {
    int32_t i = 0;
#if defined(__aarch64__) || defined(__SSE2__)
    const Float4 v{value, value, value, value};
    for (; i + 4 <= n; i += 4) std::memcpy(out + i, &v, sizeof v);
#endif
    for (; i < n; ++i) out[i] = value;
}

// Bit k for each of the kSpanVoices voices whose envelope stage holds up to
// frame end: end - from[k] <= room[k], for silent voices too (whatever their
// stale entries give). From kLateMaskFrom sounding voices on that costs less
// than testing the sounding ones one by one: from three where the baseline
// has vector registers and it takes all 16 at once.
#if defined(__aarch64__) || defined(__SSE2__)
constexpr int32_t kLateMaskFrom = 3;
static_assert(kSpanVoices == 16, "four vectors of voices");
uint32_t lateMask(int32_t end, const int32_t* from, const int32_t* room) {
#if defined(__aarch64__)
    const int32x4_t e = vdupq_n_s32(end);
    const auto test = [&](int32_t k) {
        return vmovn_u32(vcleq_s32(vsubq_s32(e, vld1q_s32(from + k)), vld1q_s32(room + k)));
    };
    const uint8x16_t bytes =
        vcombine_u8(vmovn_u16(vcombine_u16(test(0), test(4))), vmovn_u16(vcombine_u16(test(8), test(12))));
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vandq_u8(bytes, weights);
    const uint32_t low = vaddv_u8(vget_low_u8(bits));
    const uint32_t high = vaddv_u8(vget_high_u8(bits));
    return low | high << 8;
#else
    const __m128i e = _mm_set1_epi32(end);
    uint32_t mask = 0;
    for (int32_t k = 0; k < kSpanVoices; k += 4) {
        __m128i f;
        __m128i r;
        std::memcpy(&f, from + k, sizeof f);
        std::memcpy(&r, room + k, sizeof r);
        // end - from > room for the voices that are due
        const __m128i due = _mm_cmpgt_epi32(_mm_sub_epi32(e, f), r);
        mask |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(due)) ^ 0xF) << k;
    }
    return mask;
#endif
}
#else
// Without them, one test after the other without a branch.
constexpr int32_t kLateMaskFrom = 8;
uint32_t lateMask(int32_t end, const int32_t* from, const int32_t* room) {
    uint32_t mask = 0;
#pragma GCC unroll 16
    for (int32_t k = 0; k < kSpanVoices; ++k) mask |= static_cast<uint32_t>(end - from[k] <= room[k]) << k;
    return mask;
}
#endif

}  // namespace

// Any thread that owns the engine. The chunk's values of what a voice reads.
VoiceControls Brisvane::voiceControls() const {
    VoiceControls c;
    c.pitchMod = pitchMod;
    c.bendFactor = bendFactor;
    c.fmDepth = fmDepth;
    c.subLevel = subLevel;
    c.waveBlend = waveBlend;
    c.levelA = levelA;
    c.levelB = levelB;
    c.pulseWidth = pulseWidth;
    c.waveA = waveA;
    c.waveB = waveB;
    c.ratioVersion = unisonRatioVersion;
    c.gainVersion = unisonGainVersion;
    return c;
}

// The controls with the unison tables they count.
VoiceInputs Brisvane::voiceInputs(const VoiceControls& controls) const {
    VoiceInputs in;
    static_cast<VoiceControls&>(in) = controls;
    in.ratio = unisonRatio;
    // Bits below infinity's are those of the finite floats from +0 up,
    // ordered as the floats: the largest bits are the largest ratio's.
    uint32_t largest = 0;
    for (float r : unisonRatio) largest = std::max(largest, floatBits(r));
    in.ratioBound = INFINITY;
    if (largest < floatBits(INFINITY)) std::memcpy(&in.ratioBound, &largest, sizeof largest);
    in.gainL = unisonGainL;
    in.gainR = unisonGainR;
    in.centred = kCopyCentredChannel && std::memcmp(unisonGainL.data(), unisonGainR.data(), sizeof unisonGainL) == 0;
    in.pitchBounded = std::fabs(controls.pitchMod) <= kBoundedPitchMod;
    return in;
}

// Audio thread. The voices' inputs of now as the span's last, unless they
// are that already.
[[gnu::noinline]] void Brisvane::logControls() {
    const VoiceControls controls = voiceControls();
    if (span.numInputs == 0 || !sameControls(controls, span.inputs[static_cast<size_t>(span.numInputs - 1)])) {
        if (span.numInputs == kSpanInputs) endSpan();
        const auto i = static_cast<size_t>(span.numInputs++);
        span.inputs[i] = voiceInputs(controls);
        span.inputsGroup[i] =
            i > 0 && shareCall(span.inputs[i - 1], span.inputs[i]) ? span.inputsGroup[i - 1] : static_cast<int32_t>(i);
    }
    span.controlsLogged = true;
}

// Audio thread. n frames of the span's polyphony gains from `start` on; a
// stretch that holds the gain already is left as it is.
[[gnu::always_inline]] inline void Brisvane::fillNotesGain(int32_t start, int32_t n, float value) {
    const int32_t end = start + n;
    const bool same = sameFloatBits(value, span.notesUniform);
    if (same && end <= span.notesUniformEnd) return;
    fill(span.notesGain.data() + start, n, value);
    if (start == 0) {
        span.notesUniform = value;
        span.notesUniformEnd = n;
    } else if (same && start <= span.notesUniformEnd) {
        span.notesUniformEnd = end;
    } else {
        span.notesUniformEnd = std::min(span.notesUniformEnd, start);
    }
}

// Audio thread, after the chunk's control update; the chunk fits the span.
// `sounding` has bit k set for each voice k whose envelope is not idle.
// Ticks their envelopes; a release that ends here frees its note slot at
// once, so an event at the next frame can take it. Answers the voices that
// still sound.
uint32_t Brisvane::logChunk(int32_t n, uint32_t sounding) {
    int32_t inputs = -1;
    if (sounding != 0) {
        if (span.numInputs == 0 || !span.controlsLogged) logControls();
        inputs = span.numInputs - 1;
    }
    const int32_t c = span.numChunks++;
    const int32_t start = span.frames;
    span.chunks[static_cast<size_t>(c)] = {start, n, inputs, drive, ampMod};
    span.frames += n;
    span.chunks[static_cast<size_t>(c + 1)].start = span.frames;
    if (inputs >= 0) span.inputsEnd[static_cast<size_t>(inputs)] = c + 1;
    const uint32_t last = span.lastLogged;
    if (__builtin_expect(((last ^ sounding) & (last | span.pendingVoices)) != 0, 0)) closeRuns(c, last, sounding);
    span.lastLogged = sounding;
    if (sounding == 0) return 0;

    fillNotesGain(start, n, notesGain);
    for (uint32_t fresh = sounding & ~span.pendingVoices; fresh != 0; fresh &= fresh - 1)
        span.pendingFirst[static_cast<size_t>(__builtin_ctz(fresh))] = c;
    span.pendingVoices |= sounding;
    voiceFramesRendered += static_cast<uint64_t>(n) * static_cast<uint64_t>(__builtin_popcount(sounding));
    // An envelope whose stage holds through the chunk ticks later, with the
    // chunks after it, when its values are read or an event may change it.
    for (uint32_t now = sounding & ~span.envLate; now != 0; now &= now - 1) {
        const auto k = static_cast<size_t>(__builtin_ctz(now));
        span.envFrom[k] = start;
        span.envRoom[k] = envStageRoom(voices[k].env);
    }
    const int32_t end = start + n;
    uint32_t late = 0;
    if (__builtin_popcount(sounding) >= kLateMaskFrom) {
        late = lateMask(end, span.envFrom.data(), span.envRoom.data()) & sounding;
    } else {
        for (uint32_t left = sounding; left != 0; left &= left - 1) {
            const auto k = static_cast<size_t>(__builtin_ctz(left));
            if (end - span.envFrom[k] <= span.envRoom[k]) late |= 1u << k;
        }
    }
    span.envLate = late;
    const uint32_t due = sounding & ~late;
    const uint32_t ended =
        due == 0 ? 0u
                 : envTicksEach(&voices[0].env, sizeof(Voice), span.env[0], kSpanFrames, span.envFrom.data(), end, due);
    if (__builtin_expect(ended != 0, 0))
        for (uint32_t freed = ended & ((1u << kNumMainVoices) - 1u); freed != 0; freed &= freed - 1)
            freeSlot(noteSlots[static_cast<size_t>(__builtin_ctz(freed))]);
    return sounding & ~ended;
}

// Audio thread, from logChunk before chunk c, whose voices are `sounding`,
// when the voices of the chunk before (`last`) differ: those not in chunk c
// ended there, and a pending voice not in the chunk before renders its
// chunks first (never the case: a voice that ended renders before it starts
// again; kept safe all the same).
void Brisvane::closeRuns(int32_t c, uint32_t last, uint32_t sounding) {
    for (uint32_t ended = last & ~sounding; ended != 0; ended &= ended - 1)
        span.pendingEnd[static_cast<size_t>(__builtin_ctz(ended))] = c;
    for (uint32_t stray = sounding & span.pendingVoices & ~last; stray != 0; stray &= stray - 1)
        renderPending(__builtin_ctz(stray));
}

// Audio thread. The chunk after voice k's last pending one.
int32_t Brisvane::pendingEnd(int32_t voiceIndex) const {
    return (span.lastLogged & (1u << voiceIndex)) != 0 ? span.numChunks
                                                       : span.pendingEnd[static_cast<size_t>(voiceIndex)];
}

// Audio thread. The late ticks of the envelopes in mask, up to the span's
// last frame; their stages hold through them.
void Brisvane::catchUpEnvelopes(uint32_t mask) {
    mask &= span.envLate;
    if (mask == 0) return;
    envTicksEach(&voices[0].env, sizeof(Voice), span.env[0], kSpanFrames, span.envFrom.data(), span.frames, mask);
    span.envLate &= ~mask;
}

// Audio thread. Voice k's pending chunks added into left and right (span
// frames), one render for each run of chunks with the same inputs.
void Brisvane::renderPendingInto(int32_t voiceIndex, float* left, float* right) {
    catchUpEnvelopes(1u << voiceIndex);
    const auto v = static_cast<size_t>(voiceIndex);
    const int32_t end = pendingEnd(voiceIndex);
    Voice& voice = voices[v];
    // The chunk after the run starting at chunk c, and the run's frames.
    const auto runEnd = [&](int32_t c, int32_t& frames) {
        const SpanChunk& first = span.chunks[static_cast<size_t>(c)];
        const int32_t next = std::min(end, span.inputsEnd[static_cast<size_t>(first.inputs)]);
        frames = span.chunks[static_cast<size_t>(next)].start - first.start;
        return next;
    };
    std::array<VoiceRun, kLaneMaxSegments> runs;
    for (int32_t c = span.pendingFirst[v]; c < end;) {
        const SpanChunk& first = span.chunks[static_cast<size_t>(c)];
        const float* env = span.env[v] + first.start;
        const float* notes = span.notesGain.data() + first.start;
        int32_t frames;
        c = runEnd(c, frames);
        const VoiceInputs& in = span.inputs[static_cast<size_t>(first.inputs)];
        // Short runs one after the other (under modulation, every chunk is
        // one), as many as one kernel call holds.
        int32_t numRuns = 1;
        if (frames < kLaneMaxFrames && c < end && segmentsFor(in)) {
            runs[0] = {&in, frames};
            // Chunk by chunk: under modulation a run is one chunk, and the
            // next chunk needs no look-up. A run the call cannot hold whole
            // goes on in the next one, with the same inputs.
            const int32_t group = span.inputsGroup[static_cast<size_t>(first.inputs)];
            for (int32_t last = first.inputs; c < end; ++c) {
                const SpanChunk& chunk = span.chunks[static_cast<size_t>(c)];
                if (frames + chunk.n > kLaneMaxFrames) break;
                if (chunk.inputs != last) {
                    if (span.inputsGroup[static_cast<size_t>(chunk.inputs)] != group) break;
                    runs[static_cast<size_t>(numRuns++)] = {&span.inputs[static_cast<size_t>(chunk.inputs)], 0};
                    last = chunk.inputs;
                }
                runs[static_cast<size_t>(numRuns - 1)].n += chunk.n;
                frames += chunk.n;
            }
        }
        if (numRuns > 1)
            renderLaneSegments(voice, runs.data(), numRuns, env, notes, left + first.start, right + first.start, frames,
                               span.stereo);
        else
            renderVoice(voice, in, env, notes, left + first.start, right + first.start, frames, span.stereo);
    }
    span.pendingVoices &= ~(1u << voiceIndex);
}

// Audio thread, before an event changes voice k: its pending chunks into its
// own buffers, which the span's end adds in at the voice's turn.
void Brisvane::renderPending(int32_t voiceIndex) {
    const uint32_t bit = 1u << voiceIndex;
    if ((span.pendingVoices & bit) == 0) return;
    const auto v = static_cast<size_t>(voiceIndex);
    const SpanChunk& first = span.chunks[static_cast<size_t>(span.pendingFirst[v])];
    const SpanChunk& last = span.chunks[static_cast<size_t>(pendingEnd(voiceIndex) - 1)];
    if ((span.mixedVoices & bit) == 0) span.mixFrom[v] = first.start;
    span.mixTo[v] = last.start + last.n;
    span.mixedVoices |= bit;
    renderPendingInto(voiceIndex, span.mixL[v], span.mixR[v]);
}

// Audio thread. Voice by voice in voice order, the frames a voice rendered
// early are added from its buffers and its pending chunks render straight
// into the outputs (the two never share a frame); then the output stage runs
// chunk by chunk with each chunk's drive and amplitude, and a new span
// starts at the next frame.
void Brisvane::endSpan() {
    if (span.numChunks == 0) return;
    const int32_t frames = span.frames;
    float* left = span.left;
    float* right = span.right;
    catchUpEnvelopes(span.envLate);  // all at once, not voice by voice
    // Ascending voice order, as the bits come.
    for (uint32_t voicesLeft = span.pendingVoices | span.mixedVoices; voicesLeft != 0; voicesLeft &= voicesLeft - 1) {
        const int32_t k = __builtin_ctz(voicesLeft);
        const auto v = static_cast<size_t>(k);
        if ((span.mixedVoices & (1u << k)) != 0) {
            addAndClear(left, span.mixL[v], span.mixFrom[v], span.mixTo[v]);
            if (span.stereo) addAndClear(right, span.mixR[v], span.mixFrom[v], span.mixTo[v]);
        }
        if ((span.pendingVoices & (1u << k)) != 0) renderPendingInto(k, left, right);
    }
    span.mixedVoices = 0;
    // Outputs arrive cleared, and voices whose pan gains have the same bits
    // on both sides (a patch panned to the middle: one oscillator, or no
    // width) add the same bits to both channels; the output stage then gives
    // both the same bits too, so it runs on the left channel and the right
    // one takes a copy. On 32-bit ARM the copy costs more than the stage's
    // NEON path saves.
    bool sameChannels = kCopyCentredChannel && span.stereo;
    for (int32_t k = 0; k < span.numInputs; ++k) sameChannels &= span.inputs[static_cast<size_t>(k)].centred;
    float* shapedRight = sameChannels ? left : right;
    // Chunk by chunk, except that chunks which would each take the stage's
    // steady path with the same gains run as one call.
    for (int32_t c = 0; c < span.numChunks;) {
        const SpanChunk& chunk = span.chunks[static_cast<size_t>(c++)];
        int32_t n = chunk.n;
        if (chunk.inputs >= 0 && outputHolds(chunk.drive, chunk.ampMod)) {
            for (; c < span.numChunks; ++c) {
                const SpanChunk& next = span.chunks[static_cast<size_t>(c)];
                if (next.inputs < 0 || !sameFloatBits(next.drive, chunk.drive) ||
                    !sameFloatBits(next.ampMod, chunk.ampMod))
                    break;
                n += next.n;
            }
        }
        outputStage(left + chunk.start, shapedRight + chunk.start, n, chunk.drive, chunk.ampMod, chunk.inputs < 0);
    }
    if (sameChannels) std::memcpy(right, left, sizeof(float) * static_cast<size_t>(frames));
    span.left += frames;
    span.right += frames;
    span.frames = 0;
    span.numChunks = 0;
    span.numInputs = 0;
    span.lastLogged = 0;
}

}  // namespace brisvane
