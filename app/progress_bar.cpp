/*
 * Draws a one-line progress display on standard error, each time over the last by means of a
 * carriage return. Two free functions build the text from plain numbers; the class adds the clock,
 * limits how often it draws and stays silent when standard error is not a terminal.
 */
#include "app/progress_bar.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace qx {

namespace {

// The monotonic clock ignores changes of the system time, so differences between two readings
// never go negative.
uint64_t nowMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec / 1000000);
}

constexpr int barWidth = 30;

std::string bar(double fraction) {
    int filled = static_cast<int>(fraction * barWidth);
    std::string text(barWidth, '-');
    for (int i = 0; i < filled && i < barWidth; ++i) text[static_cast<size_t>(i)] = '#';
    return "[" + text + "]";
}

}  // namespace

// With 50 of 200 frames done in 10 seconds this shows 25%, 5.0 fps and, for the 150 left, 0:30.
// Zero totals or times give zeros instead of a division by zero.
std::string progressText(long done, long total, double elapsed) {
    double fraction = total > 0 ? static_cast<double>(done) / total : 0.0;
    double fps = elapsed > 0.0 ? done / elapsed : 0.0;
    long left = fps > 0.0 ? static_cast<long>((total - done) / fps + 0.5) : 0;
    char text[96];
    snprintf(text, sizeof text, " %3d%%  %5.1f fps  %ld:%02ld left ", static_cast<int>(fraction * 100.0), fps, left / 60,
             left % 60);
    return bar(fraction) + text;
}

std::string audioProgressText(int64_t done, int64_t total, int rate, const std::string& label) {
    const long seconds = static_cast<long>(done / (rate > 0 ? rate : 1));
    char text[128];
    if (total > 0) {
        double fraction = done < total ? static_cast<double>(done) / total : 1.0;
        snprintf(text, sizeof text, " %3d%%  %s ", static_cast<int>(fraction * 100.0), label.c_str());
        return bar(fraction) + text;
    }
    // No percentage to give: a marker that moves with the audio read.
    std::string track(barWidth, ' ');
    // The start column runs from 0 to 27, so the three-character marker ends inside the 30
    // columns; 61 seconds puts it at column 5.
    int at = static_cast<int>(seconds % (barWidth - 2));
    track.replace(static_cast<size_t>(at), 3, "<=>");
    snprintf(text, sizeof text, " %s: %ld:%02ld so far (length unknown) ", label.c_str(), seconds / 60, seconds % 60);
    return "[" + track + "]" + text;
}

ProgressBar::ProgressBar(long totalFrames) : total(totalFrames > 0 ? totalFrames : 1), active(isatty(2) != 0) {
    startTicks = nowMs();
}

// An unknown length is kept as -1, which makes audioProgressText() choose the moving marker.
ProgressBar::ProgressBar(int64_t totalAudio, int rate, const std::string& label)
    : total(totalAudio > 0 ? static_cast<long>(totalAudio) : -1), audioRate(rate > 0 ? rate : 1), label(label),
      active(isatty(2) != 0) {
    startTicks = nowMs();
}

void ProgressBar::update(long done) {
    if (!active) return;
    uint64_t now = nowMs();
    // Draws at most every 100 ms, except that reaching a known total always draws.
    if ((total < 0 || done < total) && now - lastDrawTicks < 100) return;
    lastDrawTicks = now;
    std::string text = audioRate > 0 ? audioProgressText(done, total, audioRate, label)
                                     : progressText(done, total, (now - startTicks) / 1000.0);
    fprintf(stderr, "\r%s", text.c_str());
    fflush(stderr);
}

void ProgressBar::interrupt() {
    if (active && lastDrawTicks != 0) fputc('\n', stderr);
}

void ProgressBar::finish() {
    if (!active) return;
    if (audioRate > 0 && lastDrawTicks == 0) return;  // the audio came at once: no line
    // Passing the total gets past the time limit, so the line ends at 100%.
    if (total > 0) update(total);
    fputc('\n', stderr);
}

}  // namespace qx
