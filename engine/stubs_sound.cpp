// Placeholder bodies until the synthesis stages land. renderVoice only runs
// the envelope, so voices still start and end.
#include "engine/brisvane.h"

namespace brisvane {

void Brisvane::blockUpdate(const zel::ProcessContext&) {}
void Brisvane::controlUpdate(int32_t) {}
void Brisvane::runLfos(ModTargets&, int32_t, float) {}
void Brisvane::applyMod(ModTargets&, int32_t, float, float) {}
void Brisvane::renderVoice(Voice& voice, float*, float*, int32_t n, bool) {
    for (int32_t i = 0; i < n; ++i) envTick(voice.env);
}
void Brisvane::outputStage(float*, float*, int32_t) {}

}  // namespace brisvane
