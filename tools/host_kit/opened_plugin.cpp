/*
 * Runs the steps from path to opened instance, stopping at the first failure and carrying its
 * reason in the result's error.
 */
#include "tools/host_kit/opened_plugin.h"

#include "tools/host_kit/record_check.h"

namespace hostkit {

OpenedPlugin openPlugin(const std::string& path, Host& host) {
    OpenedPlugin plugin;
    plugin.module = Module(path);
    if (!plugin.module.loaded()) {
        plugin.error = plugin.module.error();
        return plugin;
    }
    plugin.instance = Instance(plugin.module, host);
    if (const char* problem = recordProblem(plugin.instance.effect())) {
        // A record that cannot even be closed is left alone.
        if (!recordClosable(plugin.instance.effect())) plugin.instance.forget();
        // The instance goes before its module, because closing it may run code inside the library.
        plugin.instance.close();
        plugin.module = Module();
        plugin.error = path + " " + problem;
        return plugin;
    }
    plugin.instance.open();
    return plugin;
}

}  // namespace hostkit
