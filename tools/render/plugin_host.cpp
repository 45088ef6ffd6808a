#include "plugin_host.h"

namespace render {

namespace {

hostkit::Host songHost() {
    hostkit::Host host;
    host.answerTime = true;  // the renderer always plays a song
    return host;
}

}  // namespace

PluginHost::PluginHost(const std::string& path) : host_(songHost()), plugin_(hostkit::openPlugin(path, host_)) {
    if (!plugin_) throw PluginError(plugin_.error);
}

PluginHost::~PluginHost() {
    instance().switchOff();
}

}  // namespace render
