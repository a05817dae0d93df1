#include "window/system.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace qx {

namespace {

int32_t defaultClockMs() {
#if defined(_WIN32)
    // On Windows clock() counts wall-clock milliseconds since the process
    // started (CLOCKS_PER_SEC is 1000).
    return static_cast<int32_t>(std::clock());
#else
    // clock() is processor time on Linux; use elapsed time instead, offset by
    // one so that no real reading is 0.
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<int32_t>(duration_cast<milliseconds>(steady_clock::now() - start).count()) + 1;
#endif
}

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
