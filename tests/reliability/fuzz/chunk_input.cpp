/*
 * Loads arbitrary bytes as a state chunk and returns the first broken rule as text, or an empty
 * string. The parameters, the chunk saved afterwards and two rendered blocks are checked whether
 * the bytes were accepted or refused. Accepted bytes must also survive a trip through a second
 * instance.
 */
#include "fuzz_inputs.h"

namespace reliability {

std::string runChunkInput(EntryPoint entry, const uint8_t* data, size_t size) {
    Synth synth(entry, 256);
    if (!synth.valid()) return "no instance";
    synth.start(44100.0f, 256);
    const intptr_t answer = synth.loadChunk(data, static_cast<intptr_t>(size));
    if (answer != 0 && answer != 1) return "set chunk answered " + std::to_string(answer);
    if (const int32_t cell = badCell(synth); cell >= 0)
        return "parameter " + std::to_string(cell) + " holds " + std::to_string(synth.param(cell));
    const std::vector<uint8_t> saved = synth.chunk();
    if (saved.size() != kFreshChunkSize)
        return "the chunk saved after loading has " + std::to_string(saved.size()) + " bytes";
    if (badChunkFloat(saved) >= 0) return "the chunk saved after loading holds a non-finite value";

    if (answer == 1) {
        Synth again(entry, 16);
        if (again.loadChunk(saved) != 1) return "a saved chunk is refused";
        // Compared as bits, because == would let a change from 0.0 to -0.0 pass.
        for (int32_t i = 0; i < kNumParams; ++i)
            if (bitsOf(again.param(i)) != bitsOf(synth.param(i)))
                return "parameter " + std::to_string(i) + " changes in a round trip";
        if (again.chunk() != saved) return "the chunk changes in a round trip";
    }

    synth.noteOn(0, 60, 127);
    synth.noteOn(3, 31, 90);
    for (int32_t block = 0; block < 2; ++block)
        if (const BadSample bad = synth.render(256)) return "after loading: " + bad.describe();
    return "";
}

}  // namespace reliability
