/*
 * Points descriptor 2 at /dev/null while an active object lives, keeping a duplicate of the old
 * one in `saved` to restore on destruction.
 */
#include "app/stderr_silencer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace qx {

StderrSilencer::StderrSilencer(bool active) {
    if (!active) return;
    fflush(stderr);
    saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0) dup2(null, 2);
    if (null >= 0) close(null);
}

StderrSilencer::~StderrSilencer() {
    if (saved < 0) return;
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
}

}  // namespace qx
