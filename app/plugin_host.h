// Loads vis_Quavertix.so and drives one of its modules the way a media
// player drives a visualization plug-in: winampVisGetHeader, the module
// record of the chosen level of detail, Init / Render / Quit. The Linux
// extension gives the clock, seed, window, capture and trace hooks.
#pragma once

#include "host/linux_host.h"
#include "host/plugin_api.h"

#include <string>

namespace qx {

// Module index of each level of detail 1..5 (Normal, level 3, is module 0).
int moduleIndexForLod(int lod);

// Where the plug-in is looked for: $QUAVERTIX_PLUGIN, then next to the
// program, then the install directory.
std::string findPluginPath(std::string& triedPlaces);

class PluginHost {
public:
    PluginHost() = default;
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    // Loads the library and checks its header. False with `error` set.
    bool load(const std::string& path, std::string& error);
    const QxLinuxExtension* extension() const { return linuxExtension; }

    // Starts the module of that level of detail; false with `error` set.
    bool start(int lod, void* parentWindow, std::string& error);
    bool running() const { return module != nullptr; }
    ModuleRecord* record() { return module; }
    int lod() const { return currentLod; }
    void render();
    void stop();

private:
    void* library = nullptr;
    PluginHeader* header = nullptr;
    const QxLinuxExtension* linuxExtension = nullptr;
    ModuleRecord* module = nullptr;
    int currentLod = 3;
};

// Sends the process's standard output (the plug-in's diagnostics) to
// /dev/null; the program itself writes to standard error only.
void silencePluginOutput();

}  // namespace qx
