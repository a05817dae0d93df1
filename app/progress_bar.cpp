#include "app/progress_bar.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace qx {

namespace {

uint64_t nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

}  // namespace

ProgressBar::ProgressBar(long totalFrames) : total(totalFrames > 0 ? totalFrames : 1), active(isatty(2) != 0) {
    startTicks = nowMs();
}

void ProgressBar::update(long done) {
    if (!active) return;
    uint64_t now = nowMs();
    if (done < total && now - lastDrawTicks < 100) return;
    lastDrawTicks = now;
    const int width = 30;
    double fraction = static_cast<double>(done) / total;
    int filled = static_cast<int>(fraction * width);
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '-';
    bar[width] = '\0';
    double elapsed = (now - startTicks) / 1000.0;
    double fps = elapsed > 0.0 ? done / elapsed : 0.0;
    long left = fps > 0.0 ? static_cast<long>((total - done) / fps + 0.5) : 0;
    fprintf(stderr, "\r[%s] %3d%%  %5.1f fps  %ld:%02ld left ", bar, static_cast<int>(fraction * 100.0), fps, left / 60,
            left % 60);
    fflush(stderr);
}

void ProgressBar::interrupt() {
    if (active && lastDrawTicks != 0) fputc('\n', stderr);
}

void ProgressBar::finish() {
    if (!active) return;
    update(total);
    fputc('\n', stderr);
}

}  // namespace qx
