// Unison tuning and pan tables, recomputed by the control update when their
// inputs change.
#include "engine/unison.h"

#include <cstring>

#include "engine/float_exp.h"
#include "engine/float_sin_cos.h"
#include "engine/unison_tables.h"

namespace brisvane {

// Maps unison oscillators to semitone offsets and computes their ratios and pan gains through
// templates shared by lane type. BaselineLanes hands those templates the vector or scalar maths
// the build's baseline allows, and baselineUnisonTables returns the two resulting functions as a
// pair for callers to hold.
int32_t unisonSemitones(int32_t i, UnisonLayout layout, int32_t octaves) {
    // Two table entries per octave, so with 3 octaves the index wraps at 6 and 12 semitones come
    // off. Zero octaves would divide by zero here and below.
    if (layout == kLayoutFifths) return fifthsTable[static_cast<size_t>(i % (2 * octaves))] - 12 * (octaves / 2);
    // Integer halving leaves even counts lopsided downwards: 3 octaves give -12, 0, 12, but 2 give
    // -12, 0.
    if (layout == kLayoutOctaves) return ((i % octaves) - octaves / 2) * 12;
    return 0;
}

namespace {

// Four lanes where the baseline has vector registers, one where it has not.
#if defined(__aarch64__) || defined(__SSE2__)
using BaselineFloats = Float4;
Float4 exp2Of(Float4 x) {
    return exp2Float4(x);
}
void panSinCosOf(Float4 angle, Float4& sine, Float4& cosine) {
    panSinCos4(angle, sine, cosine);
}
#else
using BaselineFloats = float;
float exp2Of(float x) {
    return exp2Float(x);
}
void panSinCosOf(float angle, float& sine, float& cosine) {
    panSinCosInside(angle, sine, cosine);
}
#endif

struct BaselineLanes {
    using F = BaselineFloats;
    static constexpr int32_t kWidth = sizeof(F) / sizeof(float);
    static F exp2(F x) { return exp2Of(x); }
    static float exp2One(float x) { return exp2Float(x); }
    static void panSinCos(F angle, F& sine, F& cosine) { panSinCosOf(angle, sine, cosine); }
    // Copying through an array serves both vector and plain float; j must stay below kWidth.
    static float lane(F v, int32_t j) {
        float lanes[kWidth];
        std::memcpy(lanes, &v, sizeof v);
        return lanes[j];
    }
};

}  // namespace

void unisonRatios(const UnisonTuning& tuning, const UnisonLanes& spreadRandom, const UnisonLanes& driftValue,
                  UnisonLanes& ratio) {
    ratiosWith<BaselineLanes>(tuning, spreadRandom, driftValue, ratio);
}

void unisonPanGains(int32_t count, float width, UnisonLanes& gainL, UnisonLanes& gainR) {
    panGainsWith<BaselineLanes>(count, width, gainL, gainR);
}

UnisonTables baselineUnisonTables() {
    return {unisonRatios, unisonPanGains};
}

}  // namespace brisvane
