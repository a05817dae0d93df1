/*
 * Turns the BeatLock and Accent texts of the settings file into one setMode call on the beat lock.
 * Each module start runs it before the window opens, and a missing key keeps the value in force.
 */
#include "host/settings_file.h"

#include <cmath>
#include <cstdlib>

#include "direction/beat_lock.h"
#include "window/platform_window.h"

namespace qx {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value without the spaces around it, in `out`.
void trimmed(const char* value, char* out, int capacity) {
    while (isSpace(*value)) ++value;
    int n = 0;
    // Stops one short of the capacity to leave room for the final 0; a longer value is cut.
    while (value[n] != 0 && n < capacity - 1) {
        out[n] = value[n];
        ++n;
    }
    while (n > 0 && isSpace(out[n - 1])) --n;
    out[n] = 0;
}

}  // namespace

void applySettings(const char* beatLockValue, const char* accentValue) {
    int32_t mode = beatLock.mode();
    float accent = beatLock.accent();
    char text[64];
    if (beatLockValue != nullptr) {
        // Only a lone 1 turns the tracker on: " 1 " does, "01" and "1x" do not.
        trimmed(beatLockValue, text, sizeof text);
        // In the DLL the beats can only come from the plug-in's own tracker.
        mode = text[0] == '1' && text[1] == 0 ? BeatLock::ownTracker : BeatLock::specifiedClock;
    }
    if (accentValue != nullptr) {
        trimmed(accentValue, text, sizeof text);
        char* end = nullptr;
        const double value = std::strtod(text, &end);
        // The whole text must be one finite number: "0.5x" and "nan" give the default, "1.7" is
        // clamped to 1.
        const bool number = text[0] != 0 && end != nullptr && *end == 0 && std::isfinite(value);
        accent = number ? static_cast<float>(value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value)) : BeatLock::defaultAccent;
    }
    beatLock.setMode(mode, accent);
}

void applySettingsFile() {
    char beatLockValue[64], accentValue[64];
    const bool haveBeatLock = platform::readSetting("BeatLock", beatLockValue, sizeof beatLockValue);
    const bool haveAccent = platform::readSetting("Accent", accentValue, sizeof accentValue);
    // With neither key present the beat lock is not touched at all.
    if (!haveBeatLock && !haveAccent) return;
    applySettings(haveBeatLock ? beatLockValue : nullptr, haveAccent ? accentValue : nullptr);
}

}  // namespace qx
