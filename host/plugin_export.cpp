// The entry points the library exports: the plug-in header, and for Linux
// hosts the extension table of linux_host.h, for web pages that of
// web_host.h.
#include "host/modules.h"
#include "host/plugin_api.h"

#if defined(_WIN32)
#define QX_EXPORT __declspec(dllexport)
#elif defined(__EMSCRIPTEN__)
#include "host/web_extension.h"
#define QX_EXPORT __attribute__((used, visibility("default")))
#else
#include "host/linux_extension.h"
#define QX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QX_EXPORT PluginHeader* winampVisGetHeader(void) { return qx::pluginHeader(); }

#if defined(__EMSCRIPTEN__)
extern "C" QX_EXPORT const QxWebExtension* quavertixWebExtension(void) { return qx::webExtension(); }
#elif !defined(_WIN32)
extern "C" QX_EXPORT const QxLinuxExtension* quavertixLinuxExtension(void) { return qx::linuxExtension(); }
#endif
