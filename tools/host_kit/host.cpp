/*
 * Routes the plug-in's callbacks to a Host, which counts each request and supplies the answer.
 * createEffect names the Host for the thread during the entry point call, then stores it in the
 * record's user field, where hostOf looks first.
 */
#include "tools/host_kit/host.h"

namespace hostkit {

namespace {

// The Host of the entry point call in progress on this thread: the plug-in
// asks the version before it has a record to pass.
thread_local Host* creatingHost = nullptr;

// A record whose user is still null falls back to the thread's Host, so a callback made with a
// fresh record inside the entry point is answered too.
Host* hostOf(vst::EffectRecord* effect) {
    if (effect != nullptr && effect->user != nullptr) return static_cast<Host*>(effect->user);
    return creatingHost;
}

}  // namespace

intptr_t hostCallback(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    Host* host = hostOf(effect);
    if (host == nullptr) return opcode == vst::hostOp::version ? vst::kInterfaceVersion : 0;
    switch (opcode) {
        case vst::hostOp::version:
            ++host->versionQuestions;
            return host->versionAnswer;
        case vst::hostOp::getTime:
            ++host->timeRequests;
            return host->answerTime ? reinterpret_cast<intptr_t>(&host->time) : 0;
        case vst::hostOp::updateDisplay:
            ++host->displayUpdates;
            return 1;
        case vst::hostOp::automate:
            ++host->automations;
            host->lastAutomateIndex = index;
            host->lastAutomateValue = opt;
            return 0;
        default:
            ++host->otherRequests;
            return 0;
    }
}

vst::EffectRecord* createEffect(EntryPoint entry, Host& host) {
    if (entry == nullptr) return nullptr;
    creatingHost = &host;
    vst::EffectRecord* effect = entry(&hostCallback);
    // Cleared so that a later callback without a linked record finds no Host here.
    creatingHost = nullptr;
    if (effect != nullptr) effect->user = &host;
    return effect;
}

}  // namespace hostkit
