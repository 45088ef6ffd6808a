// The instrument's parameter set as data: one row per parameter.
#pragma once

#include "framework/plugin.h"

namespace brisvane {

// Adds the 50 parameters to `plugin` in index order and answers how many the
// plugin holds afterwards.
int32_t registerParameters(zel::Plugin& plugin);

}  // namespace brisvane
