// The web page's extension table of web_host.h, built into the web module only.
#pragma once

#include "host/web_host.h"

namespace qx {

const QxWebExtension* webExtension();

}  // namespace qx
