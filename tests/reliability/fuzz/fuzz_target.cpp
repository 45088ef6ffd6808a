// The libFuzzer entry point of one target: FUZZ_INPUT names the function of
// fuzz_inputs.h that one input runs through. A failed check aborts, which
// libFuzzer reports and saves as a crashing input.
#include <cstdio>
#include <cstdlib>

#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure = reliability::FUZZ_INPUT(&VSTPluginMain, data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "fuzz input: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
