// One run's atom input: MIDI messages into the plug-in's event queue and
// time:Position objects into the host position. Everything else is skipped.
#pragma once

#include <lv2/atom/atom.h>

#include "framework/plugin.h"
#include "lv2/host_position.h"
#include "lv2/uris.h"

namespace lv2door {

// Audio thread. The host's bytes are untrusted: every size is checked against
// the sequence before the bytes behind it are read, and a record that does
// not fit ends the walk. Messages past the queue's 1024 are dropped.
void readAtomInput(const LV2_Atom_Sequence& sequence, const Uris& uris, zel::Plugin& plugin, HostPosition& position);

}  // namespace lv2door
