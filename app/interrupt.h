// Ctrl-C and termination requests, caught for the whole run so that every
// mode can stop cleanly (an unfinished video is removed, a trace is closed)
// whenever the request comes, even before SDL starts.
#pragma once

namespace qx {

void catchInterrupts();
bool interruptRequested();

}  // namespace qx
