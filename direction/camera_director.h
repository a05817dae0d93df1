// The camera's clock readings, shared by the start of the dance and the
// camera director; both are 0 until set (0 counts as unset).
#pragma once

namespace qx {

extern float cameraStartClock;     // when the dance started, ms
extern float cameraPreviousClock;  // reading of the previous camera update, ms

}  // namespace qx
