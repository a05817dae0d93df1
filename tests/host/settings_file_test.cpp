// The settings file's values as the plug-in takes them (the file itself is
// read on Windows only; see win32_settings_file_test.cpp).
#include <gtest/gtest.h>

#include "direction/beat_lock.h"
#include "host/settings_file.h"

using namespace qx;

TEST(SettingsFile, ValuesTurnTheBeatLockOnAndSetTheAccent) {
    struct Case {
        const char* beatLock;  // null: not in the file
        const char* accent;
        int32_t mode;
        float accentAfter;
    };
    // Each case starts from the lock on the own tracker with accent 0.8.
    const Case cases[] = {
        {"1", "0.3", BeatLock::ownTracker, 0.3f},
        {" 1 ", " 0.25\r", BeatLock::ownTracker, 0.25f},
        {"0", nullptr, BeatLock::specifiedClock, 0.8f},
        {nullptr, "1", BeatLock::ownTracker, 1.0f},
        {nullptr, "7", BeatLock::ownTracker, 1.0f},    // clamped
        {nullptr, "-2", BeatLock::ownTracker, 0.0f},   // clamped
        {"yes", "loud", BeatLock::specifiedClock, BeatLock::defaultAccent},  // malformed: the defaults
        {"2", "nan", BeatLock::specifiedClock, BeatLock::defaultAccent},
        {"11", "0.5x", BeatLock::specifiedClock, BeatLock::defaultAccent},
        {"", "", BeatLock::specifiedClock, BeatLock::defaultAccent},
        {nullptr, nullptr, BeatLock::ownTracker, 0.8f},  // nothing there: as it was
    };
    for (const Case& c : cases) {
        beatLock.setMode(BeatLock::ownTracker, 0.8f);
        applySettings(c.beatLock, c.accent);
        EXPECT_EQ(beatLock.mode(), c.mode) << (c.beatLock ? c.beatLock : "(none)");
        EXPECT_EQ(beatLock.accent(), c.accentAfter) << (c.accent ? c.accent : "(none)");
    }
    beatLock.setMode(BeatLock::specifiedClock, BeatLock::defaultAccent);
}
