// The exported entry point of the plug-in module.
#include "host/plugin_api.h"

#if defined(_WIN32)
#define QX_EXPORT __declspec(dllexport)
#else
#define QX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QX_EXPORT PluginHeader* winampVisGetHeader(void) { return nullptr; }
