// The host as the plug-in sees it: what it answers to the plug-in's requests
// and what it counts of them. One Host may serve several instances. The
// callback finds it through the record's user pointer, which belongs to the
// host; during the entry point call, before there is a record, through the
// creating thread.
#pragma once

#include <cstdint>

#include "shell/vst_abi.h"
#include "tools/host_kit/module.h"

namespace hostkit {

struct Host {
    // Answers.
    intptr_t versionAnswer = vst::kInterfaceVersion;  // 0 refuses the plug-in
    bool answerTime = false;                          // else get-time answers "no transport"
    vst::TimeInfo time{};

    // Counts, kept on the thread that asks (the audio thread for time and
    // display requests); read them once the calls have returned.
    int32_t versionQuestions = 0;
    int32_t timeRequests = 0;
    int32_t displayUpdates = 0;
    int32_t automations = 0;
    int32_t lastAutomateIndex = -1;
    float lastAutomateValue = 0.0f;
    int32_t otherRequests = 0;  // anything else, MIDI sent back included
};

// The host callback handed to the entry point. Any thread; allocates and
// locks nothing. A record without a Host gets the default answers.
intptr_t hostCallback(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

// Creation only: calls the entry point with hostCallback answering from
// `host`, and links the record it returns to `host`. Null when the plug-in
// refuses or `entry` is null.
vst::EffectRecord* createEffect(EntryPoint entry, Host& host);

}  // namespace hostkit
