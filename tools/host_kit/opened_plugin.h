// A plug-in made ready the way a host makes one ready before use: the library
// loaded, one instance created, its record checked, and open sent.
#pragma once

#include <string>

#include "tools/host_kit/host.h"
#include "tools/host_kit/instance.h"
#include "tools/host_kit/module.h"

namespace hostkit {

struct OpenedPlugin {
    Module module;
    Instance instance;  // declared after the module: closed before it unloads
    std::string error;  // why there is no instance, naming the path; empty on success

    explicit operator bool() const { return error.empty(); }
};

// Creation only. On failure nothing stays open or loaded and `error` says why.
OpenedPlugin openPlugin(const std::string& path, Host& host);

}  // namespace hostkit
