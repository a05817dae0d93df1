// The render's progress line on standard error: a bar, the percentage, the
// frames per second and the time left; or, while the audio is read, how much
// of it, and where the source cannot tell its length, that it cannot. Silent
// when stderr is not a terminal.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

class ProgressBar {
public:
    // Frames of the render.
    explicit ProgressBar(long totalFrames);
    // Reading `total` frames of audio at `rate` (total < 0: length unknown).
    ProgressBar(int64_t total, int rate, const std::string& label);
    void update(long framesDone);
    void finish();
    // Ends the bar's line where it stands.
    void interrupt();

private:
    long total;
    int audioRate = 0;  // > 0: counting audio frames
    std::string label;
    bool active;
    uint64_t startTicks = 0;
    uint64_t lastDrawTicks = 0;
};

// One state of the line (without the leading carriage return).
std::string progressText(long done, long total, double elapsedSeconds);
std::string audioProgressText(int64_t done, int64_t total, int rate, const std::string& label);

}  // namespace qx
