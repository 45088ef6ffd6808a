// A shared library that loads but is no plug-in: it has no VSTPluginMain.
extern "C" __attribute__((visibility("default"))) int notAPlugin() {
    return 1;
}
