// Deterministic system services for a test: a settable clock, the time of
// day, and a random source that hands out scripted values first and then a
// simple sequence of its own. Installed for the object's lifetime.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>

#include "window/system.h"

namespace qx::test {

class ScriptedSystem {
public:
    ScriptedSystem() {
        active = this;
        SystemHooks hooks;
        hooks.clockMs = [] { return active->clock; };
        hooks.timeOfDay = [] { return active->timeOfDay; };
        hooks.seedRandom = [](unsigned seed) { active->state = seed; };
        hooks.nextRandom = [] { return active->next(); };
        setSystemHooks(&hooks);
    }
    ~ScriptedSystem() {
        setSystemHooks(nullptr);
        active = nullptr;
    }
    ScriptedSystem(const ScriptedSystem&) = delete;
    ScriptedSystem& operator=(const ScriptedSystem&) = delete;

    void script(std::initializer_list<int> values) { scripted.insert(scripted.end(), values); }

    int32_t clock = 1;
    int64_t timeOfDay = 0;
    int draws = 0;  // random values handed out
    std::deque<int> scripted;

private:
    int next() {
        ++draws;
        if (!scripted.empty()) {
            const int v = scripted.front();
            scripted.pop_front();
            return v;
        }
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7fff);
    }

    unsigned state = 1;
    static inline ScriptedSystem* active = nullptr;
};

}  // namespace qx::test
