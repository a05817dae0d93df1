// The --trace CSV: one row per rendered frame with the energy, the beat
// clock, the tempo and every joint's place on the stage.
#pragma once

#include "host/linux_host.h"

#include <cstdio>
#include <string>

namespace qx {

class TraceWriter {
public:
    TraceWriter() = default;
    ~TraceWriter();
    TraceWriter(const TraceWriter&) = delete;
    TraceWriter& operator=(const TraceWriter&) = delete;

    // Opens the file and writes the header row; false with `error` set.
    bool open(const std::string& path, std::string& error);
    bool isOpen() const { return file != nullptr; }
    // `energy` is what the program fed; the plug-in's own state, when it has
    // one, fills the rest (zeros otherwise).
    void writeRow(long frame, double seconds, float energy, const QxFrameState* state);
    // Flushes and closes; false when anything failed to reach the disk.
    bool close(std::string& error);

private:
    FILE* file = nullptr;
    std::string path;
};

}  // namespace qx
