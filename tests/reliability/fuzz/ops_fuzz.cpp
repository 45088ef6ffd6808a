// libFuzzer target: the input is a stream of host operations.
#include <cstdio>
#include <cstdlib>

#include "fuzz_inputs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string failure = reliability::runOpStream(&VSTPluginMain, data, size);
    if (!failure.empty()) {
        std::fprintf(stderr, "operation stream: %s\n", failure.c_str());
        std::abort();
    }
    return 0;
}
