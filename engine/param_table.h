// The instrument's parameter set as data: one row per parameter.
#pragma once

#include "framework/plugin.h"

namespace brisvane {

// Adds the 50 parameters to `plugin` in index order (creation only).
void registerParameters(zel::Plugin& plugin);

}  // namespace brisvane
