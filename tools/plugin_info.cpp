// plugin-info PATH: loads a plug-in library as a host does and prints what
// the host sees: name, vendor, product, identifiers and counts.
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "shell/vst_abi.h"

namespace {

intptr_t host(vst::EffectRecord*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst::hostOp::version ? vst::kInterfaceVersion : 0;
}

std::string text(vst::EffectRecord* e, int32_t opcode) {
    char buffer[128] = {};
    e->dispatcher(e, opcode, 0, 0, buffer, 0.0f);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plugin-info LIBRARY.so\n");
        return 2;
    }
    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "plugin-info: cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto entry = reinterpret_cast<vst::EffectRecord* (*)(vst::HostCallback)>(dlsym(handle, "VSTPluginMain"));
    if (entry == nullptr) {
        std::fprintf(stderr, "plugin-info: %s has no VSTPluginMain\n", argv[1]);
        return 1;
    }
    vst::EffectRecord* e = entry(&host);
    if (e == nullptr || e->magic != vst::kEffectMagic) {
        std::fprintf(stderr, "plugin-info: %s refused to load\n", argv[1]);
        return 1;
    }
    const uint32_t id = static_cast<uint32_t>(e->uniqueId);
    std::printf(
        "%s\n  name: %s\n  vendor: %s\n  unique id: '%c%c%c%c' version %d\n"
        "  parameters: %d  programs: %d  inputs: %d  outputs: %d  flags: 0x%x\n",
        argv[1], text(e, vst::op::getEffectName).c_str(), text(e, vst::op::getVendorText).c_str(),
        static_cast<char>(id >> 24), static_cast<char>(id >> 16), static_cast<char>(id >> 8), static_cast<char>(id),
        e->version, e->numParams, e->numPrograms, e->numInputs, e->numOutputs, static_cast<unsigned>(e->flags));
    e->dispatcher(e, vst::op::close, 0, 0, nullptr, 0.0f);
    dlclose(handle);
    return 0;
}
