// The exported entry point and the three entry callbacks of the effect
// record. They hold no state: everything lives in the plug-in object the
// record points to. No exception leaves any of them.
#include <cstdlib>
#include <new>

#include "engine/brisvane.h"
#include "shell/entry_callbacks.h"
#include "shell/vst_abi.h"

namespace shell {

zel::Plugin* pluginOf(vst::EffectRecord* effect) {
    return effect == nullptr ? nullptr : static_cast<zel::Plugin*>(effect->object);
}

// Any thread.
static void setParameter(vst::EffectRecord* effect, int32_t index, float value) {
    zel::Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || index < 0 || index >= plugin->numParams()) return;
    try {
        plugin->setNormalized(index, value);  // clamps; a NaN changes nothing
    } catch (...) {
    }
}

// Any thread.
static float getParameter(vst::EffectRecord* effect, int32_t index) {
    zel::Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || index < 0 || index >= plugin->numParams()) return 0.0f;
    return plugin->paramValue(index);
}

// Audio thread.
static void processReplacing(vst::EffectRecord* effect, float** inputs, float** outputs, int32_t numFrames) {
    zel::Plugin* plugin = pluginOf(effect);
    if (plugin == nullptr || numFrames < 1) return;
    try {
        plugin->processBlock(inputs, outputs, numFrames);
    } catch (...) {
    }
}

vst::EffectRecord* createEffect(zel::Plugin* plugin, vst::HostCallback hostCallback) {
    auto* effect = static_cast<vst::EffectRecord*>(std::calloc(1, sizeof(vst::EffectRecord)));
    if (effect == nullptr) return nullptr;
    effect->magic = vst::kEffectMagic;
    effect->dispatcher = &dispatcher;
    effect->setParameter = &setParameter;
    effect->getParameter = &getParameter;
    effect->numPrograms = plugin->numProgramsReported();
    effect->numParams = plugin->numParams();
    effect->numInputs = plugin->numInputs;
    effect->numOutputs = plugin->numOutputs;
    effect->flags = vst::kFlagReplacing | vst::kFlagChunks | (plugin->isInstrument ? vst::kFlagInstrument : 0);
    effect->initialDelay = plugin->initialDelay;
    effect->ioRatio = 1.0f;
    effect->object = plugin;
    effect->uniqueId = plugin->uniqueId;
    effect->version = plugin->version;
    effect->processReplacing = &processReplacing;
    plugin->effect = effect;
    plugin->hostCallback = hostCallback;
    return effect;
}

void destroyEffect(vst::EffectRecord* effect) {
    zel::Plugin* plugin = pluginOf(effect);
    effect->object = nullptr;
    delete plugin;
    std::free(effect);
}

}  // namespace shell

// Creation only: one call per instance.
extern "C" __attribute__((visibility("default"))) vst::EffectRecord* VSTPluginMain(vst::HostCallback hostCallback) {
    try {
        if (hostCallback != nullptr && hostCallback(nullptr, vst::hostOp::version, 0, 0, nullptr, 0.0f) == 0)
            return nullptr;
        // A failed allocation or constructor releases what it made itself.
        auto* plugin = new (std::nothrow) brisvane::Brisvane();
        if (plugin == nullptr) return nullptr;
        vst::EffectRecord* effect = shell::createEffect(plugin, hostCallback);
        if (effect == nullptr) delete plugin;
        return effect;
    } catch (...) {
        return nullptr;
    }
}
