// Placeholder block wrapper until the audio path lands.
#include "framework/plugin.h"

namespace zel {

void Plugin::queueEvents(const void*) {}
void Plugin::processBlock(float**, float**, int32_t) {}

}  // namespace zel
