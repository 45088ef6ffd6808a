// The MPE settings exchange: the host reads and writes the MPE configuration
// as one 64-byte record, mapped onto the parameters bound to the MPE roles.
// Without an on/off role the plug-in has no MPE settings and every request
// answers 0.
#include <cstring>
#include <utility>

#include "framework/plugin.h"

namespace zel {

namespace {

enum MpeCommand : intptr_t { kGetSettings = 1, kSetSettings = 2 };

constexpr int32_t kRecordVersion = 1;
constexpr int64_t kMinMembers = 1;
constexpr int64_t kMaxMembers = 15;
constexpr int64_t kMaxBendSemitones = 96;
constexpr int32_t kUpperMasterChannel = 15;  // 0-based; the lower zone's master is channel 0

int64_t clampInt(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Any thread (host's dispatcher thread). The record is host memory; it is
// copied in and out rather than accessed in place.
int32_t Plugin::mpeRequest(intptr_t subCommand, void* data) {
    if (data == nullptr || !hasMpe()) return 0;
    MpeSettings record;
    std::memcpy(&record, data, sizeof record);
    if (record.recordSize < static_cast<int32_t>(sizeof(MpeSettings))) return 0;
    switch (subCommand) {
        case kGetSettings:
            if (getMpeSettings(&record) == 0) return 0;
            std::memcpy(data, &record, sizeof record);
            return 1;
        case kSetSettings:
            return setMpeSettings(&record);
        default:
            return 0;
    }
}

namespace {

// A role bound to no parameter (a subclass that bound only some roles) reads
// as 0 and is never written.
bool roleBound(const Plugin& plugin, int32_t role) {
    const int32_t index = plugin.paramRoles[static_cast<size_t>(role)];
    return index >= 0 && index < plugin.numParams();
}

float rolePlain(const Plugin& plugin, int32_t role) {
    return roleBound(plugin, role) ? plugin.paramPlain(plugin.paramRoles[static_cast<size_t>(role)]) : 0.0f;
}

}  // namespace

// Any thread.
int32_t Plugin::getMpeSettings(MpeSettings* record) {
    if (record == nullptr || !hasMpe()) return 0;
    const bool on = rolePlain(*this, kRoleMpeEnabled) >= 0.5f;
    const bool upper = roundHalfAway(rolePlain(*this, kRoleMpeZone)) == 1;
    const auto members =
        static_cast<int32_t>(clampInt(roundHalfAway(rolePlain(*this, kRoleMpeMemberCount)), kMinMembers, kMaxMembers));
    record->recordVersion = kRecordVersion;
    record->enabled = on ? 1 : 0;
    record->upperZone = upper ? 1 : 0;
    record->firstMemberChannel = upper ? kUpperMasterChannel - members : 1;
    record->lastMemberChannel = upper ? kUpperMasterChannel - 1 : members;
    record->pitchBendRange = roundHalfAway(rolePlain(*this, kRoleMpeBendRange));
    std::memset(record->reserved, 0, sizeof record->reserved);
    return 1;
}

// Any thread. Changes parameters and tells the host, but resets nothing: the
// engine picks the new values up at its next block.
int32_t Plugin::setMpeSettings(MpeSettings* record) {
    if (record == nullptr || !hasMpe()) return 0;
    const bool on = record->enabled != 0;
    const bool upper = record->upperZone == 1;
    const int64_t memberField =
        upper ? kUpperMasterChannel - static_cast<int64_t>(record->firstMemberChannel) : record->lastMemberChannel;
    const int64_t members = clampInt(memberField, kMinMembers, kMaxMembers);
    const int64_t bend = clampInt(record->pitchBendRange, 0, kMaxBendSemitones);
    const std::pair<int32_t, float> writes[] = {
        {kRoleMpeEnabled, on ? 1.0f : 0.0f},
        {kRoleMpeZone, upper ? 1.0f : 0.0f},
        {kRoleMpeMemberCount, static_cast<float>(members)},
        {kRoleMpeBendRange, static_cast<float>(bend)},
        {kRoleMpeFollower, on ? 1.0f : 0.0f},  // the follower switch tracks on/off
    };
    for (const auto& [role, plain] : writes)
        if (roleBound(*this, role)) setRoleParameter(paramRoles[static_cast<size_t>(role)], plain);
    return 1;
}

// Any thread. An unchanged value is not written and not announced.
void Plugin::setRoleParameter(int32_t index, float plainValue) {
    if (index < 0 || index >= numParams()) return;
    if (paramPlain(index) == plainValue) return;
    if (!setNormalized(index, plainToNormalized(params[static_cast<size_t>(index)], plainValue))) return;
    requestAutomate(index, paramValue(index));
}

}  // namespace zel
