// Block update, at the start of every process call: parameters into the
// engine's block settings, LFO rates (free in Hz or locked to the host
// tempo), the tempo-sync display announcement, pitch-bend factor, volume
// target, envelope shapes of the main voices and the slow unison drift.
#include <cmath>

#include "engine/brisvane.h"
#include "engine/lfo_division.h"
#include "engine/output_stage.h"
#include "engine/param_index.h"

namespace brisvane {

namespace {

constexpr float kDriftIntervalSeconds = 0.4f;
constexpr float kDriftGlideSeconds = 0.35f;
constexpr double kFallbackBpm = 120.0;

// Settings read as percent and stored as fractions 0..1.
struct PercentSetting {
    float Brisvane::*member;
    int32_t index;
};
constexpr PercentSetting kPercentSettings[] = {
    {&Brisvane::pwmParam, kPwm},         {&Brisvane::spreadParam, kSpread},     {&Brisvane::drift, kDrift},
    {&Brisvane::driveParam, kDrive},     {&Brisvane::widthParam, kWidth},       {&Brisvane::syncSkew, kSyncSkew},
    {&Brisvane::fmDepthParam, kFmDepth}, {&Brisvane::subLevelParam, kSubLevel}, {&Brisvane::waveParam, kWave},
};

// LFO rate locked to the tempo at the division of the normalized speed; an
// invalid tempo plays at 120 bpm.
float syncedLfoRateHz(float normalizedSpeed, bool tempoValid, double tempo) {
    double bpm = tempoValid ? tempo : kFallbackBpm;
    if (!(bpm > 1.0 && bpm < 999.0)) bpm = kFallbackBpm;
    const double beatsPerCycle = lfoDivisionBeats(lfoDivision(normalizedSpeed));
    return static_cast<float>(bpm / (beatsPerCycle * 60.0));
}

}  // namespace

// Audio thread, first step of every block. The settings are derived again
// only when something they come from changed; the drift walks every block.
void Brisvane::blockUpdate(const zel::ProcessContext& ctx) {
    if (blockInputsChanged(ctx)) blockSettings(ctx);
    span.controlsLogged = false;  // the settings and the drift move what the voices read

    // Drift: new random targets every 0.4 s of audio (tested once per block),
    // approached with a 350 ms glide.
    const float dt = static_cast<float>(ctx.numFrames) / renderRate;
    driftTimer -= dt;
    if (!(driftTimer > 0.0f)) {
        driftTimer = kDriftIntervalSeconds;
        for (float& target : driftTarget) target = bipolarDraw(rngState);
    }
    if (dt != driftGlide.dt) driftGlide = {dt, 1.0f - std::exp(-dt / kDriftGlideSeconds)};
    const float c = driftGlide.coef;
    for (int32_t i = 0; i < kMaxUnison; ++i) {
        const auto k = static_cast<size_t>(i);
        driftValue[k] += (driftTarget[k] - driftValue[k]) * c;
    }
    cachedSpread = -1.0f;  // the unison ratios follow the new drift
}

// Audio thread. Whether a parameter was written, the sample rate changed or
// (for LFOs locked to it) the host tempo changed since the settings were
// last derived.
bool Brisvane::blockInputsChanged(const zel::ProcessContext& ctx) {
    const uint32_t writes = parameterWrites();
    bool changed = blockSettingsStale || writes != blockParamWrites;
    if (lfoModeSynced(lfoMode) && (ctx.tempoValid != blockTempoValid || !(ctx.tempo == blockTempo))) changed = true;
    blockParamWrites = writes;
    blockTempoValid = ctx.tempoValid;
    blockTempo = ctx.tempo;
    blockSettingsStale = false;
    return changed;
}

// Audio thread. Everything the block update derives from the parameters.
void Brisvane::blockSettings(const zel::ProcessContext& ctx) {
    const auto rounded = [this](int32_t index) { return zel::roundHalfAway(paramPlain(index)); };
    const auto percent = [this](int32_t index) { return paramPlain(index) * 0.01f; };

    unisonCount = rounded(kVoices);
    layout = choiceParam<UnisonLayout>(kLayout);
    octaves = rounded(kOctaves);
    maxNotes = rounded(kNotes);
    notesGainTarget = 1.0f / std::sqrt(static_cast<float>(maxNotes));

    coarse = static_cast<float>(rounded(kCoarse));
    fine = paramPlain(kFine);
    spreadMode = choiceParam<SpreadMode>(kSpreadMode);
    syncMode = choiceParam<SyncMode>(kSyncMode);
    syncRate = paramPlain(kSyncRate);
    fmRatio = paramPlain(kFmRatio);
    subRatio = subOctaveRatio(choiceParam<SubOctave>(kSubOctave));
    for (const PercentSetting& setting : kPercentSettings) this->*setting.member = percent(setting.index);

    lfoMode = choiceParam<LfoMode>(kLfoMode);
    const int32_t sync = lfoModeSynced(lfoMode) ? 1 : 0;
    for (int32_t i = 0; i < kNumLfos; ++i) {
        Lfo& lfo = lfos[static_cast<size_t>(i)];
        lfo.dest = choiceParam<ModDest>(lfoParam(i, kLfoDest));
        lfo.shape = choiceParam<LfoShape>(lfoParam(i, kLfoShape));
        lfo.amount = percent(lfoParam(i, kLfoDepth));
        const int32_t speed = lfoParam(i, kLfoSpeed);
        lfo.rateHz = sync ? syncedLfoRateHz(paramValue(speed), ctx.tempoValid, ctx.tempo) : paramPlain(speed);
    }

    // The LFO speed texts switch between Hz and divisions: ask the host to
    // re-read them when the sync state flips, never on the first block.
    if (lastSyncState >= 0 && lastSyncState != sync) requestDisplayUpdate();
    lastSyncState = sync;

    bendRange = static_cast<float>(rounded(kBend));
    bendFactor = std::exp2(bendValue * bendRange / 12.0f);
    volumeTarget = decibelsToGain(paramPlain(kVolume));

    const float attackMs = paramPlain(kAttack);
    const float decayMs = paramPlain(kDecay);
    const float sustainPercent = paramPlain(kSustain);
    const float releaseMs = paramPlain(kRelease);
    const float attackCurve = paramPlain(kAttackCurve);
    const float decayCurve = paramPlain(kDecayCurve);
    const float releaseCurve = paramPlain(kReleaseCurve);
    for (int32_t k = 0; k < kNumMainVoices; ++k)
        envSetShape(voices[static_cast<size_t>(k)].env, attackMs, decayMs, sustainPercent, releaseMs, attackCurve,
                    decayCurve, releaseCurve);
}

}  // namespace brisvane
