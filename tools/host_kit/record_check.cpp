/*
 * Judges an effect record by its fields alone, without calling into the plug-in. One function
 * returns the first problem found as a phrase, the other tells whether the dispatcher can be
 * reached for a close.
 */
#include "tools/host_kit/record_check.h"

#include <cstdint>

namespace hostkit {

namespace {

// Sanity bounds on what a record may report: a host allocates buffers and
// walks parameters by these counts.
constexpr int32_t kMaxChannels = 64;
constexpr int32_t kMaxParams = 100000;

}  // namespace

// The order matters: null is ruled out before any field is read, and the magic is checked before
// the other fields are given any meaning.
const char* recordProblem(const vst::EffectRecord* effect) {
    if (effect == nullptr) return "refused to load (VSTPluginMain returned no instance)";
    if (effect->magic != vst::kEffectMagic) return "returned an effect record without the VstP magic";
    if (effect->dispatcher == nullptr || effect->processReplacing == nullptr ||
        (effect->flags & vst::kFlagReplacing) == 0)
        return "does not offer 32-bit processReplacing";
    if (effect->numOutputs < 1) return "has no audio outputs";
    // Zero inputs pass, while zero outputs were already turned away above.
    if (effect->numOutputs > kMaxChannels || effect->numInputs < 0 || effect->numInputs > kMaxChannels ||
        effect->numParams < 0 || effect->numParams > kMaxParams)
        return "reports impossible channel or parameter counts";
    return nullptr;
}

bool recordClosable(const vst::EffectRecord* effect) {
    return effect != nullptr && effect->magic == vst::kEffectMagic && effect->dispatcher != nullptr;
}

}  // namespace hostkit
