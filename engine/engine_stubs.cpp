// Placeholder bodies until the synthesis engine lands.
#include "engine/brisvane.h"

namespace brisvane {

void Brisvane::prepare(double, int32_t) {}
void Brisvane::reset() {}
void Brisvane::process(zel::ProcessContext&) {}
bool Brisvane::displayOverride(int32_t, std::string&, float) { return false; }

}  // namespace brisvane
