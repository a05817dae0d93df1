#include "window/system.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qx {

namespace {

int32_t defaultClockMs() {
    // Elapsed milliseconds since the first reading, offset by one so that no
    // early reading is 0. clock() is processor time on Linux, and on Windows
    // its 32-bit count stops being usable after 24.8 days; this count wraps
    // round instead, which the readers of the clock take in their stride.
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    const auto elapsed = static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
    return static_cast<int32_t>(static_cast<uint32_t>(elapsed + 1));
}

// The readings carried on past the 32-bit range: each reading moves the
// count by its difference from the previous one, taken modulo 2^32.
struct ElapsedCount {
    bool started = false;
    int32_t lastReading = 0;
    int64_t count = 0;
};
ElapsedCount elapsedCount;

int64_t defaultTimeOfDay() { return static_cast<int64_t>(std::time(nullptr)); }
void defaultSeed(unsigned seed) { std::srand(seed); }
int defaultRandom() { return std::rand(); }

SystemHooks activeHooks{defaultClockMs, defaultTimeOfDay, defaultSeed, defaultRandom};

}  // namespace

void setSystemHooks(const SystemHooks* hooks) {
    SystemHooks h = hooks ? *hooks : SystemHooks{};
    activeHooks.clockMs = h.clockMs ? h.clockMs : defaultClockMs;
    activeHooks.timeOfDay = h.timeOfDay ? h.timeOfDay : defaultTimeOfDay;
    activeHooks.seedRandom = h.seedRandom ? h.seedRandom : defaultSeed;
    activeHooks.nextRandom = h.nextRandom ? h.nextRandom : defaultRandom;
    elapsedCount = ElapsedCount{};
}

int32_t clockDifferenceMs(int32_t later, int32_t earlier) {
    return static_cast<int32_t>(static_cast<uint32_t>(later) - static_cast<uint32_t>(earlier));
}

int64_t systemElapsedMs() {
    const int32_t reading = activeHooks.clockMs();
    if (!elapsedCount.started) {
        elapsedCount.started = true;
        elapsedCount.count = reading;
    } else {
        elapsedCount.count += clockDifferenceMs(reading, elapsedCount.lastReading);
    }
    elapsedCount.lastReading = reading;
    return elapsedCount.count;
}

int32_t systemClockMs() { return activeHooks.clockMs(); }
int64_t systemTimeOfDay() { return activeHooks.timeOfDay(); }
void systemSeedRandom(unsigned seed) { activeHooks.seedRandom(seed); }
int systemRandom() { return activeHooks.nextRandom(); }

void systemSeedForNewScene() {
    if (activeHooks.seedRandom != defaultSeed) activeHooks.seedRandom(static_cast<unsigned>(activeHooks.timeOfDay()));
}

void writeLogFile(const char* message) {
    std::FILE* f = std::fopen("tessivo.log", "w");
    if (!f) return;
    std::fprintf(f, "%s\n", message);
    std::fclose(f);
}

void fatalError(const char* message) {
    writeLogFile(message);
    std::fflush(stdout);
    std::exit(1);
}

}  // namespace qx
