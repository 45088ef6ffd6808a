// A plug-in library loaded the way a host loads it: dlopen, then the entry
// point's symbol. Unloaded on destruction; every instance made from it must
// be closed first.
#pragma once

#include <string>

#include "shell/vst_abi.h"

namespace hostkit {

using EntryPoint = vst::EffectRecord* (*)(vst::HostCallback);

class Module {
public:
    Module() = default;  // nothing loaded
    explicit Module(const std::string& path);
    ~Module();
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return entry_ != nullptr; }
    EntryPoint entry() const { return entry_; }
    const std::string& path() const { return path_; }
    // Why the library is not loaded, naming the path; empty when it is.
    const std::string& error() const { return error_; }

private:
    void unload();

    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
    EntryPoint entry_ = nullptr;
};

}  // namespace hostkit
