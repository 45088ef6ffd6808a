// The dispatcher: every host request that is not a parameter write, a
// parameter read or an audio block. Fetch the plug-in, check, forward.
#include "shell/entry_callbacks.h"
#include "shell/host_text.h"

namespace shell {

namespace {

intptr_t dispatch(zel::Plugin& plugin, vst::EffectRecord* effect, int32_t opcode, int32_t index,
                  intptr_t value, void* ptr, float opt) {
    (void)index;
    switch (opcode) {
    case vst::op::close:
        destroyEffect(effect);
        return 0;
    case vst::op::setSampleRate:
        plugin.setSampleRate(static_cast<double>(opt));
        return 0;
    case vst::op::setBlockSize:
        plugin.setBlockSize(static_cast<int32_t>(value));
        return 0;
    case vst::op::switchOnOff:
        if (value != 0) plugin.resume();
        return 0;
    case vst::op::getEffectName:
        if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.name, vst::kEffectNameChars);
        return 1;
    case vst::op::getVendorText:
        if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.vendor, vst::kVendorTextChars);
        return 1;
    case vst::op::getProductText:
        if (ptr != nullptr) copyText(static_cast<char*>(ptr), plugin.name, vst::kVendorTextChars);
        return 1;
    case vst::op::processEvents:
        plugin.queueEvents(ptr);
        return 1;
    default:
        return 0;
    }
}

}  // namespace

// Any thread; opcode 25 on the audio thread.
intptr_t dispatcher(vst::EffectRecord* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                    float opt) {
    zel::Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr) return 0;
    try {
        return dispatch(*plugin, effect, opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

}  // namespace shell
