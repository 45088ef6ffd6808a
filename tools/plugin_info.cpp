// plugin-info PATH: loads a plug-in library as a host does and prints what
// the host sees: name, vendor, product, identifiers and counts.
#include <cstdio>
#include <string>

#include "tools/host_kit/host.h"
#include "tools/host_kit/opened_plugin.h"

// Exits with 2 for a wrong argument count, 1 when the plug-in cannot be opened, and 0 after
// printing.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin-info LIBRARY.so\n");
        return 2;
    }
    hostkit::Host host;
    // Declared after host and so destroyed before it: the instance was created with that host and
    // must not outlive it.
    hostkit::OpenedPlugin plugin = hostkit::openPlugin(argv[1], host);
    if (!plugin) {
        std::fprintf(stderr, "plugin-info: %s\n", plugin.error.c_str());
        return 1;
    }
    hostkit::Instance& instance = plugin.instance;
    const vst::EffectRecord* e = instance.effect();
    // The identifier is printed as four characters, highest byte first, so 0x41424344 shows as
    // 'ABCD'.
    const uint32_t id = static_cast<uint32_t>(e->uniqueId);
    std::printf(
        "%s\n  name: %s\n  vendor: %s\n  unique id: '%c%c%c%c' version %d\n"
        "  parameters: %d  programs: %d  inputs: %d  outputs: %d  flags: 0x%x\n",
        argv[1], instance.effectName().c_str(), instance.vendorText().c_str(), static_cast<char>(id >> 24),
        static_cast<char>(id >> 16), static_cast<char>(id >> 8), static_cast<char>(id), e->version, e->numParams,
        e->numPrograms, e->numInputs, e->numOutputs, static_cast<unsigned>(e->flags));
    return 0;
}
