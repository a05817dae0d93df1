/*
 * Turns one key press into a new player state and tells the caller whether another playlist entry
 * has to be loaded. No audio is touched here: position, paused and stopped change in place, and
 * the caller acts on changeEntry. The entry count, length and sample rate are only read, so they
 * must already describe the current entry.
 */
#include "app/playlist_control.h"

#include <algorithm>

namespace qx {

PlayerChange applyPlayerKey(PlayerState& state, PlayerKey key) {
    PlayerChange change;
    const int64_t seek = static_cast<int64_t>(seekSeconds * state.sampleRate);
    switch (key) {
    case PlayerKey::previous:
        // At 44100 Hz the limit is 132300 frames: beyond it the key rewinds this entry, up to it
        // the key steps back one.
        if (state.position > static_cast<int64_t>(previousRestartSeconds * state.sampleRate) || state.entry == 0) {
            state.position = 0;
        } else {
            --state.entry;
            change.changeEntry = true;
        }
        break;
    case PlayerKey::play:
        // Resumes a pause; otherwise plays the current entry from its start.
        if (state.paused && !state.stopped) {
            state.paused = false;
        } else {
            state.position = 0;
            state.paused = false;
            state.stopped = false;
        }
        break;
    case PlayerKey::pause:
    case PlayerKey::togglePause:
        if (!state.stopped) state.paused = !state.paused;
        break;
    case PlayerKey::stop:
        state.stopped = true;
        state.paused = true;
        state.position = 0;
        break;
    case PlayerKey::next:
        if (state.entry + 1 < state.entryCount) {
            ++state.entry;
            change.changeEntry = true;
        }
        break;
    case PlayerKey::seekBack:
        if (!state.stopped) state.position = std::max<int64_t>(0, state.position - seek);
        break;
    case PlayerKey::seekForward:
        if (!state.stopped) state.position = std::min(state.length, state.position + seek);
        break;
    }
    // Changing entry also ends a pause or stop, so the new one plays at once.
    if (change.changeEntry) {
        state.position = 0;
        state.stopped = false;
        state.paused = false;
    }
    return change;
}

}  // namespace qx
