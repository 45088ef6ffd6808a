// Display texts of the wave morph and the tempo-synced LFO speeds.
#include "engine/brisvane.h"

namespace brisvane {

bool Brisvane::displayOverride(int32_t, std::string&, float) { return false; }

}  // namespace brisvane
