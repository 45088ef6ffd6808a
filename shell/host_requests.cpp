// Placeholder host requests until the audio path lands.
#include "framework/plugin.h"

namespace zel {

void Plugin::requestDisplayUpdate() {}
void Plugin::requestAutomate(int32_t, float) {}
const vst::TimeInfo* Plugin::requestTimeInfo() { return nullptr; }
void Plugin::sendOutgoingEvents() {}

}  // namespace zel
