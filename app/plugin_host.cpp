#include "app/plugin_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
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
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

int moduleIndexForLod(int lod) {
    static const int indices[6] = {0, 1, 2, 0, 3, 4};
    return (lod >= 1 && lod <= 5) ? indices[lod] : 0;
}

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
    header = getHeader();
    if (header == nullptr || header->version != 0x101 || header->getModule == nullptr) {
        error = path + ": the plug-in gave no usable header";
        return false;
    }
    auto getExtension = reinterpret_cast<GetLinuxExtensionFn>(dlsym(library, "quavertixLinuxExtension"));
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
    if (candidate->Init(candidate) != 0) {
        candidate->Quit(candidate);
        error = "the plug-in could not start (level of detail " + std::to_string(lod) + ")";
        return false;
    }
    module = candidate;
    currentLod = lod;
    return true;
}

void PluginHost::render() {
    if (module != nullptr) module->Render(module);
}

void PluginHost::stop() {
    if (module == nullptr) return;
    module->Quit(module);
    module = nullptr;
    fflush(stdout);
}

void silencePluginOutput() {
    fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    if (null < 0) return;
    dup2(null, 1);
    close(null);
}

}  // namespace qx
