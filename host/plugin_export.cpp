// The entry points the library exports: the plug-in header, and for Linux
// hosts the extension table of linux_host.h.
#include "host/modules.h"
#include "host/plugin_api.h"

#if defined(_WIN32)
#define QX_EXPORT __declspec(dllexport)
#else
#include "host/linux_extension.h"
#define QX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" QX_EXPORT PluginHeader* winampVisGetHeader(void) { return qx::pluginHeader(); }

#if !defined(_WIN32)
extern "C" QX_EXPORT const QxLinuxExtension* quavertixLinuxExtension(void) { return qx::linuxExtension(); }
#endif
