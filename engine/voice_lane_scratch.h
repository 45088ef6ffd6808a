// What a voice hands the lane kernel, kept in the instance from one render
// call to the next: the per-frame arrays the kernel reads and fills, and the
// call record itself. Its fields that never change (the tables and the
// arrays) are set once at construction, so a call writes only what is its
// own. Fixed arrays, part of the instance: nothing is allocated.
#pragma once

#include <array>
#include <cstdint>

#include "engine/lane_kernel.h"

namespace brisvane {

struct VoiceLaneScratch {
    VoiceLaneScratch(const float* cosTable, int32_t cosTableSize, const float* fmTable) {
        block.fmTable = fmTable;
        block.cosTable = cosTable;
        block.cosTableSize = cosTableSize;
        block.fm = fm.data();
        block.sub = sub.data();
        block.values = &values;
        block.gain = gain.data();
        block.resyncAt = resyncAt.data();
        block.resetPhase = resetPhase.data();
        block.segments = segments.data();
    }
    // The record points into itself.
    VoiceLaneScratch(const VoiceLaneScratch&) = delete;
    VoiceLaneScratch& operator=(const VoiceLaneScratch&) = delete;

    alignas(32) std::array<float, kLaneMaxFrames> fm{};
    // With room for the three frames past the last that a segment's sums
    // read.
    alignas(32) std::array<float, kLaneMaxFrames + 4> sub{};
    // The modulator's and the sub's phases, with room for the zeros after
    // the last frame.
    alignas(32) std::array<float, kLaneMaxFrames + kLanePadFrames> fmPhases{};
    alignas(32) std::array<float, kLaneMaxFrames + kLanePadFrames> subPhases{};
    // The gains, with room for a vector of zeros after the last frame.
    alignas(32) std::array<float, kLaneMaxFrames + 4> gain{};
    std::array<int32_t, kLaneMaxFrames> resyncAt{};
    std::array<float, kLaneCount> resetPhase{};
    LaneValues values{};
    // A call of several segments: each one's record.
    std::array<LaneSegment, kLaneMaxSegments> segments{};
    // Each segment's pitch, as a call of its own would derive it: its
    // frequency, base step, FM modulator step and sub step.
    alignas(16) std::array<float, kLaneMaxSegments> segmentFreq{};
    alignas(16) std::array<float, kLaneMaxSegments> segmentBaseStep{};
    alignas(16) std::array<float, kLaneMaxSegments> segmentFmStep{};
    alignas(16) std::array<float, kLaneMaxSegments> segmentSubStep{};
    LaneBlock block{};
};

}  // namespace brisvane
