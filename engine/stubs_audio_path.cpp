// Placeholder bodies until the process loop lands.
#include "engine/brisvane.h"

namespace brisvane {

void Brisvane::prepare(double, int32_t) {}
void Brisvane::reset() {}
void Brisvane::process(zel::ProcessContext&) {}

}  // namespace brisvane
