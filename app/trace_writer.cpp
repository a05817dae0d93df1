/*
 * Writes the trace as CSV text, one fixed-width set of 81 columns per frame, which readDanceTrace
 * picks apart by position.
 */
#include "app/trace_writer.h"

#include <cerrno>
#include <cstring>

namespace qx {

// Closes a file left open, without a way to report a failure; call close to learn of one.
TraceWriter::~TraceWriter() {
    if (file != nullptr) fclose(file);
}

bool TraceWriter::open(const std::string& where, std::string& error) {
    path = where;
    file = fopen(where.c_str(), "w");
    if (file == nullptr) {
        error = where + ": cannot write the trace: " + strerror(errno);
        return false;
    }
    fputs("frame,time_s,energy,beat_position,tempo_bin,frames_per_second", file);
    for (int j = 0; j < 25; ++j) fprintf(file, ",j%d_x,j%d_y,j%d_z", j, j, j);
    fputc('\n', file);
    return true;
}

void TraceWriter::writeRow(long frame, double seconds, float energy, const QxFrameState* state) {
    // Without an open file a row is silently skipped.
    if (file == nullptr) return;
    bool valid = state != nullptr && state->valid != 0;
    fprintf(file, "%ld,%.6f,%.6g,%.6g,%.6g,%.6g", frame, seconds, valid ? state->energy : energy,
            valid ? state->beatPosition : 0.0f, valid ? state->tempoBin : 0.0f, valid ? state->framesPerSecond : 0.0f);
    for (int j = 0; j < 25; ++j) {
        for (int a = 0; a < 3; ++a) fprintf(file, ",%.6g", valid ? state->joints[j][a] : 0.0f);
    }
    fputc('\n', file);
}

bool TraceWriter::close(std::string& error) {
    if (file == nullptr) return true;
    bool ok = ferror(file) == 0;
    // fclose comes first in the condition so that it runs even after an earlier write error, and
    // it can itself fail while flushing.
    ok = fclose(file) == 0 && ok;
    file = nullptr;
    if (!ok) error = path + ": writing the trace failed: " + strerror(errno);
    return ok;
}

}  // namespace qx
