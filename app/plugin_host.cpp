/*
 * Finds the plug-in library, loads it and runs one of its modules at a time through Init, Render
 * and Quit. load() has to succeed before start(), which asks the header fetched there for a
 * module; render() and stop() do nothing while no module runs. Those three module calls are made
 * with a process-wide flag set, from which an exit handler can tell that the plug-in ended the
 * process.
 */
#include "app/plugin_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace qx {

namespace {

constexpr const char* pluginFileName = "vis_Quavertix.so";

bool isFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string programDirectory() {
    char buffer[PATH_MAX];
    // readlink() writes no terminator, so one byte of the buffer is held back for it.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The plug-in ends the whole process on a fatal error, after writing the
// reason to its log file; the user should hear why.
bool insidePlugin = false;

// Runs at normal process exit. exit() does not unwind the stack, so when the plug-in calls it, the
// PluginCall on the stack is never destroyed and the flag is still set here. The log is looked for
// in the current directory.
void reportPluginExit() {
    if (!insidePlugin) return;
    char reason[512] = "no reason given";
    if (FILE* log = fopen("tessivo.log", "r")) {
        if (fgets(reason, sizeof reason, log) == nullptr) snprintf(reason, sizeof reason, "no reason given");
        fclose(log);
    }
    reason[strcspn(reason, "\r\n")] = '\0';
    fprintf(stderr, "quavertix: the plug-in stopped with a fatal error: %s (see tessivo.log)\n", reason);
}

class PluginCall {
public:
    PluginCall() { insidePlugin = true; }
    ~PluginCall() { insidePlugin = false; }
    PluginCall(const PluginCall&) = delete;
    PluginCall& operator=(const PluginCall&) = delete;
};

}  // namespace

// The table is indexed by the level itself, with entry 0 as padding: level 2 gives module 2, level
// 3 gives 0 and level 4 gives 3. Levels outside 1..5 fall back to module 0.
int moduleIndexForLod(int lod) {
    static const int indices[6] = {0, 1, 2, 0, 3, 4};
    return (lod >= 1 && lod <= 5) ? indices[lod] : 0;
}

// A path from the environment is returned unchecked, so a wrong one fails in load() instead of
// falling through to the other places. Otherwise the first regular file wins and an empty string
// means none was found. triedPlaces is filled in every case.
std::string findPluginPath(std::string& triedPlaces) {
    const char* chosen = getenv("QUAVERTIX_PLUGIN");
    if (chosen != nullptr && *chosen != '\0') {
        triedPlaces = chosen;
        return chosen;
    }
    // Next to the program (the build tree), where an installed tree keeps it
    // relative to the program (so a moved tree still works), then where it
    // was meant to be installed.
    const std::string here = programDirectory();
    std::string candidates[3] = {here + "/" + pluginFileName,
                                 here + "/../" + QX_PLUGIN_RELATIVE_DIR + "/" + pluginFileName,
                                 std::string(QX_PLUGIN_INSTALL_DIR) + "/" + pluginFileName};
    triedPlaces = candidates[0] + ", " + candidates[1] + " and " + candidates[2];
    for (const std::string& candidate : candidates) {
        if (isFile(candidate)) return candidate;
    }
    return std::string();
}

PluginHost::~PluginHost() {
    stop();
    // The library stays loaded: SDL may still hold its event watch and
    // unloading GL drivers at exit is a known source of crashes.
}

bool PluginHost::load(const std::string& path, std::string& error) {
    if (!isFile(path)) {
        error = path + ": plug-in not found";
        return false;
    }
    static bool reporting = false;
    // The static flag registers the handler once per process, however many hosts load; a failed
    // registration is tried again at the next load.
    if (!reporting) reporting = atexit(reportPluginExit) == 0;
    PluginCall call;  // library constructors run here
    // RTLD_NOW makes a missing function fail here, with a message, rather than in the middle of
    // rendering.
    library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        error = path + ": cannot load the plug-in: " + (why ? why : "unknown error");
        return false;
    }
    auto getHeader = reinterpret_cast<GetHeaderFn>(dlsym(library, "winampVisGetHeader"));
    if (getHeader == nullptr) {
        error = path + ": not a visualization plug-in (no winampVisGetHeader)";
        return false;
    }
    {
        PluginCall headerCall;
        header = getHeader();
    }
    if (header == nullptr || header->version != 0x101 || header->getModule == nullptr) {
        error = path + ": the plug-in gave no usable header";
        return false;
    }
    auto getExtension = reinterpret_cast<GetLinuxExtensionFn>(dlsym(library, "quavertixLinuxExtension"));
    // The extension is optional: load() succeeds without it, so users of extension() must check
    // for null.
    linuxExtension = getExtension != nullptr ? getExtension() : nullptr;
    if (linuxExtension != nullptr && linuxExtension->version < 1) linuxExtension = nullptr;
    return true;
}

bool PluginHost::start(int lod, void* parentWindow, std::string& error) {
    stop();
    ModuleRecord* candidate = header->getModule(moduleIndexForLod(lod));
    if (candidate == nullptr || candidate->Init == nullptr || candidate->Render == nullptr || candidate->Quit == nullptr) {
        error = "the plug-in has no module for level of detail " + std::to_string(lod);
        return false;
    }
    candidate->parentWindow = parentWindow;
    candidate->instance = nullptr;
    candidate->sampleRate = 44100;
    candidate->channelCount = 2;
    PluginCall call;
    if (candidate->Init(candidate) != 0) {
        // Quit follows a failed Init too. module is not set yet, so stop() will not call Quit a
        // second time.
        candidate->Quit(candidate);
        error = "the plug-in could not start (level of detail " + std::to_string(lod) + ")";
        return false;
    }
    module = candidate;
    currentLod = lod;
    return true;
}

void PluginHost::render() {
    if (module == nullptr) return;
    PluginCall call;
    module->Render(module);
}

void PluginHost::stop() {
    if (module == nullptr) return;
    PluginCall call;
    module->Quit(module);
    module = nullptr;
    fflush(stdout);
}

void silencePluginOutput() {
    // Text already buffered still reaches the old output; only what is written after dup2() is
    // dropped.
    fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    dup2(null, 1);
    close(null);
}

}  // namespace qx
