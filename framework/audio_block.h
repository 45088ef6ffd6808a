// One audio block, the same for every plug-in format: the format's door
// queues the block's MIDI and calls runBlock with the host's buffers; runBlock
// prepares the plug-in if needed, takes a pending reset, sorts the queue and
// clamps it into the block, switches flush-to-zero on, clears the outputs,
// builds the ProcessContext and calls process. What differs between formats
// (where the transport comes from, where produced MIDI goes) is asked of a
// BlockHost.
#pragma once

#include <cstdint>

#include "framework/plugin.h"

namespace zel {

// The format's side of one block. Audio thread.
class BlockHost {
public:
    // Fills the transport fields of `context`; whatever it leaves alone keeps
    // the defaults (120 bpm, 4/4, stopped, no transport).
    virtual void readTransport(ProcessContext& context) = 0;
    // Hands the plug-in's outEvents to the host; called only when the block
    // produced some and the plug-in declares MIDI output.
    virtual void sendEvents() = 0;

protected:
    ~BlockHost() = default;
};

// Audio thread; numFrames is at least 1. The block's queued events are
// consumed, also when there is no output channel to render into.
void runBlock(Plugin& plugin, float* const* inputs, float* const* outputs, int32_t numFrames, BlockHost& host);

}  // namespace zel
