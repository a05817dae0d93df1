// The camera's clock readings, shared by the start of the dance and the
// camera director; both are 0 until set (0 counts as unset). They are
// readings of the clock carried past its 32-bit range (systemElapsedMs), in
// milliseconds, held exactly; the director works with the time since the
// start of the dance.
#pragma once

namespace qx {

extern double cameraStartClock;     // when the dance started, ms
extern double cameraPreviousClock;  // reading of the previous camera update, ms

}  // namespace qx
