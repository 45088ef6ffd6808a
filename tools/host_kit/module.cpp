/*
 * Owns one dynamically loaded library and the address of its entry point. The path constructor
 * either ends with both set or leaves both null with a message in error_. Moves hand the handle
 * over and null the source, so each successful dlopen is matched by one dlclose.
 */
#include "tools/host_kit/module.h"

#include <dlfcn.h>

#include <utility>

namespace hostkit {

Module::Module(const std::string& path) : path_(path) {
    // RTLD_NOW resolves functions at load, so a missing symbol fails here instead of during a
    // later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = "cannot load plug-in " + path + ": " + (reason != nullptr ? reason : "unknown error");
        return;
    }
    entry_ = reinterpret_cast<EntryPoint>(dlsym(handle_, "VSTPluginMain"));
    if (entry_ == nullptr) {
        error_ = path + " is not a VST 2.x plug-in: it exports no VSTPluginMain";
        unload();
    }
}

Module::~Module() {
    unload();
}

Module::Module(Module&& other) noexcept
    : path_(std::move(other.path_)),
      error_(std::move(other.error_)),
      handle_(std::exchange(other.handle_, nullptr)),
      entry_(std::exchange(other.entry_, nullptr)) {}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        // The handle held so far must be closed before it is overwritten, or that library would
        // stay loaded.
        unload();
        path_ = std::move(other.path_);
        error_ = std::move(other.error_);
        handle_ = std::exchange(other.handle_, nullptr);
        entry_ = std::exchange(other.entry_, nullptr);
    }
    return *this;
}

void Module::unload() {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = nullptr;
    entry_ = nullptr;
}

}  // namespace hostkit
