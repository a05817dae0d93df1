#include "app/live_session.h"

#include "app/messages.h"

namespace qx {

int playPlaylist(const CommandLine&, const std::vector<PlaylistEntry>&) {
    printMessage("play is not ready yet");
    return 1;
}

int captureLive(const CommandLine&) {
    printMessage("capture is not ready yet");
    return 1;
}

int listAudioDevices() { return 1; }

bool displayAvailable() { return false; }

}  // namespace qx
