// The system services the plug-in uses outside the graphics library: the
// millisecond clock, the time of day, the random generator and the log file.
// Each is reached through one replaceable hook so that tests and offline
// rendering can drive them deterministically. No platform header here.
#pragma once

#include <cstdint>

namespace qx {

struct SystemHooks {
    // Milliseconds since the process started; never 0 for a real reading
    // (0 marks an empty frame-clock entry).
    int32_t (*clockMs)() = nullptr;
    // Seconds of the time of day, used to seed the random generator.
    int64_t (*timeOfDay)() = nullptr;
    void (*seedRandom)(unsigned seed) = nullptr;
    int (*nextRandom)() = nullptr;  // 0 .. RAND_MAX of the platform
};

// Replaces the hooks; null members (or a null argument) restore the defaults:
// clock() on Windows, a monotonic elapsed-time clock on Linux; time(); srand;
// rand.
void setSystemHooks(const SystemHooks* hooks);

int32_t systemClockMs();
// The clock read and carried on past the 32-bit range: the same value as the
// reading until the count wraps round (after 24.8 days of a millisecond
// clock), then going on from there. A reading that goes back moves it back
// by as much. Replacing the hooks starts it again from the next reading.
int64_t systemElapsedMs();
// later - earlier for two clock readings, correct across the wrap of the
// 32-bit count.
int32_t clockDifferenceMs(int32_t later, int32_t earlier);
int64_t systemTimeOfDay();
void systemSeedRandom(unsigned seed);
int systemRandom();

// Called before a new scene is constructed. When a host has replaced the
// seeding (a fixed seed for reproducible runs), the generator is seeded now,
// so that what the scene draws while it is constructed (the hair's texture
// offsets) repeats from one start to the next within a loading. With the
// default seeding nothing happens and the generator runs on as it is.
void systemSeedForNewScene();

// Writes "message\n" to the log file "tessivo.log" in the current directory,
// replacing what it held.
void writeLogFile(const char* message);

// Logs the message and ends the whole process with exit status 1.
[[noreturn]] void fatalError(const char* message);

}  // namespace qx
