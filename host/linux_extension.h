// The Linux hosts' extension table of linux_host.h, built into the .so only.
#pragma once

#include "host/linux_host.h"

namespace qx {

const QxLinuxExtension* linuxExtension();

}  // namespace qx
