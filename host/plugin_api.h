// The visualization plug-in interface (header version 0x101) as the host sees
// it: the header returned by winampVisGetHeader and the module records. The
// layout is the host's: on a 32-bit target a module record is 2360 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ModuleRecord;

typedef void (*ModuleConfigFn)(ModuleRecord*);
typedef int32_t (*ModuleInitFn)(ModuleRecord*);
typedef int32_t (*ModuleRenderFn)(ModuleRecord*);
typedef void (*ModuleQuitFn)(ModuleRecord*);

struct ModuleRecord {
    const char* description;  // the module's text; also the window title
    void* parentWindow;       // host: owner of message boxes, receiver of keys
    void* instance;           // host: the library's instance handle
    int32_t sampleRate;       // host: not read
    int32_t channelCount;     // host: not read
    int32_t latencyMs;        // plug-in: 1
    int32_t delayMs;          // plug-in: 1
    int32_t spectrumChannels;  // plug-in: 1
    int32_t waveformChannels;  // plug-in: 1
    unsigned char spectrumData[2][576];  // host: channel 0 first
    unsigned char waveformData[2][576];  // host: not used
    ModuleConfigFn Config;
    ModuleInitFn Init;
    ModuleRenderFn Render;
    ModuleQuitFn Quit;
    void* userData;  // plug-in: 0
};

struct PluginHeader {
    int32_t version;  // 0x101
    const char* description;
    ModuleRecord* (*getModule)(int32_t index);
};

typedef PluginHeader* (*GetHeaderFn)(void);

}  // extern "C"

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(ModuleRecord, parentWindow) == 4, "host layout");
static_assert(offsetof(ModuleRecord, instance) == 8, "host layout");
static_assert(offsetof(ModuleRecord, latencyMs) == 20, "host layout");
static_assert(offsetof(ModuleRecord, waveformChannels) == 32, "host layout");
static_assert(offsetof(ModuleRecord, spectrumData) == 36, "host layout");
static_assert(offsetof(ModuleRecord, waveformData) == 1188, "host layout");
static_assert(offsetof(ModuleRecord, Config) == 2340, "host layout");
static_assert(offsetof(ModuleRecord, Init) == 2344, "host layout");
static_assert(offsetof(ModuleRecord, Render) == 2348, "host layout");
static_assert(offsetof(ModuleRecord, Quit) == 2352, "host layout");
static_assert(offsetof(ModuleRecord, userData) == 2356, "host layout");
static_assert(sizeof(ModuleRecord) == 2360, "host layout");
static_assert(sizeof(PluginHeader) == 12, "host layout");
#endif
