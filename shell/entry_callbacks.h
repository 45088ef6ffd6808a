// The plain functions behind the effect record.
#pragma once

#include "framework/plugin.h"
#include "shell/vst_abi.h"

namespace shell {

zel::Plugin* pluginOf(vst::EffectRecord* effect);

// Fills a zero-filled record for `plugin` and links the two; null when the
// record cannot be allocated (the plugin is then untouched).
vst::EffectRecord* createEffect(zel::Plugin* plugin, vst::HostCallback hostCallback);

// Close: deletes the plugin through its virtual destructor, frees the record.
void destroyEffect(vst::EffectRecord* effect);

intptr_t dispatcher(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

}  // namespace shell
