// What a host checks of a new effect record before it uses the instance.
#pragma once

#include "shell/vst_abi.h"

namespace hostkit {

// Null when the record is usable; else what is wrong, as the end of a
// sentence that starts with the plug-in's name ("has no audio outputs").
const char* recordProblem(const vst::EffectRecord* effect);

// Whether the record can at least be asked to close.
bool recordClosable(const vst::EffectRecord* effect);

}  // namespace hostkit
