// vis_Quavertix.ini beside the module, read at every start: here the module
// is this test program, so the file goes beside it.
#include <windows.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "direction/beat_lock.h"
#include "host/modules.h"
#include "host/settings_file.h"

using namespace qx;

namespace {

std::string settingsPath() {
    char path[MAX_PATH + 1];
    // A null handle means the running program. The returned length excludes the terminating null,
    // so it is the string's length.
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, length);
    // Adding 1 keeps the separator; without one, npos + 1 wraps to 0 and the bare file name
    // remains.
    return p.substr(0, p.find_last_of("\\/") + 1) + "vis_Quavertix.ini";
}

void writeFile(const std::string& path, const std::string& text) {
    // Binary mode keeps the line endings as the cases give them, both "\r\n" and "\n".
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace

TEST(SettingsFileBesideTheModule, IsReadAtEveryStartAndNeverStopsOne) {
    const std::string path = settingsPath();
    struct Case {
        const char* text;  // null: no file
        int32_t mode;
        float accent;
    };
    const Case cases[] = {
        {nullptr, BeatLock::specifiedClock, BeatLock::defaultAccent},
        {"[Quavertix]\r\nBeatLock=1\r\nAccent=0.3\r\n", BeatLock::ownTracker, 0.3f},
        {"[Other]\nBeatLock=1\n", BeatLock::specifiedClock, BeatLock::defaultAccent},
        {"[Quavertix]\nBeatLock=on\nAccent=much\n", BeatLock::specifiedClock, BeatLock::defaultAccent},
        {"[Quavertix]\nAccent=0.9\n", BeatLock::specifiedClock, 0.9f},
        {"\x01\x02garbage=[\n[[Quavertix\n=\n", BeatLock::specifiedClock, BeatLock::defaultAccent},
    };
    for (const Case& c : cases) {
        // Removes the previous case's file, so that the case with null text really starts without
        // one; a missing file is no error here.
        DeleteFileA(path.c_str());
        if (c.text != nullptr) writeFile(path, c.text);
        // The lock is global and a key absent from the file leaves its value alone, so the case
        // with only Accent relies on this reset for its mode.
        beatLock.setMode(BeatLock::specifiedClock, BeatLock::defaultAccent);
        ModuleRecord* module = getModule(1);
        ASSERT_EQ(module->Init(module), 0) << (c.text ? c.text : "(no file)");
        EXPECT_EQ(beatLock.mode(), c.mode) << (c.text ? c.text : "(no file)");
        EXPECT_EQ(beatLock.accent(), c.accent) << (c.text ? c.text : "(no file)");
        module->Quit(module);
    }
    // Leaves neither the file nor the last case's settings behind for later tests.
    DeleteFileA(path.c_str());
    beatLock.setMode(BeatLock::specifiedClock, BeatLock::defaultAccent);
}
