// The render's progress line on standard error: a bar, the percentage, the
// frames per second and the time left. Silent when stderr is not a terminal.
#pragma once

#include <cstdint>

namespace qx {

class ProgressBar {
public:
    explicit ProgressBar(long totalFrames);
    void update(long framesDone);
    void finish();
    // Ends the bar's line where it stands.
    void interrupt();

private:
    long total;
    bool active;
    uint64_t startTicks = 0;
    uint64_t lastDrawTicks = 0;
};

}  // namespace qx
