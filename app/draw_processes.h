// Several processes drawing the frames of one offline render. Each drawing
// process is a fork of the program taken before SDL, the plug-in's window or
// any thread of the render start; it runs the plug-in over every frame of the
// render (the same spectrum, clock and beats as the parent), draws only its
// share of them (frame k of n processes: k mod n) and hands each drawn frame
// through shared memory to the parent, which keeps the frame order and
// encodes them. Frames a process does not draw are only advanced (the
// extension's setFrameDrawing), which moves the scene exactly as drawing does.
//
// The parent and a drawing process talk over one socket pair each: the
// process says its drawn size once, then "frame f is in slot s" per drawn
// frame (or one line of error before it stops); the parent answers "slot s is
// free" once it is done with the pixels. A process that dies is seen as the
// end of its socket and reported in one line; a process whose parent dies is
// killed with it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qx {

class DrawProcesses {
public:
    DrawProcesses() = default;
    ~DrawProcesses();  // ends and reaps any process still running
    DrawProcesses(const DrawProcesses&) = delete;
    DrawProcesses& operator=(const DrawProcesses&) = delete;

    // Starts `count` processes with `slots` frame slots each. In the parent
    // returns -1 (check `error` for a failure to start); in a drawing process
    // its index, 0 to count - 1.
    int start(int count, int slots, std::string& error);
    int count() const { return static_cast<int>(workers.size()); }
    int slotCount() const { return slots; }

    // ---- in a drawing process ----
    // Sizes this process's shared slots for frames of width x height RGBA and
    // tells the parent the size.
    bool shareFrames(int width, int height, std::string& error);
    // The slot for this process's n-th drawn frame, waiting until the parent
    // is done with it; null when the parent has gone.
    unsigned char* nextSlot(long n, int& slot);
    bool sendFrame(long frame, int slot);
    // One line for the parent to print; the process then exits.
    void sendError(const std::string& text);
    // After the last frame: waits until the parent has closed its end (a
    // process that ended first would discard the frames the parent has not
    // read yet).
    void waitForParent();

    // ---- in the parent ----
    // The pixels of `frame` from the process that draws it (frame mod count),
    // waiting for them. Null with `error` when that process failed or died;
    // null with an empty error when `stop` said to stop (checked every tenth
    // of a second).
    const unsigned char* receive(long frame, int width, int height, int& slot, bool (*stop)(), std::string& error);
    // The parent is done with the pixels of that process's slot (any thread).
    void release(int worker, int slot);
    // Every process has sent all its frames: closes the sockets and waits for
    // the processes to end. False with `error` when one did not end well.
    bool finish(std::string& error);
    // Stops every process at once (after a failure or an interruption).
    void abandon();

private:
    struct Worker {
        pid_t pid = -1;
        int socket = -1;          // the parent's end
        int memory = -1;          // memfd of the process's slots
        unsigned char* mapped = nullptr;
        size_t mappedBytes = 0;
        bool greeted = false;
    };
    std::string describeEnd(int index);
    void unmapAll();

    std::vector<Worker> workers;
    int slots = 2;
    std::mutex releaseLock;
    // In a drawing process:
    int index = -1;
    int socket = -1;
    int memory = -1;
    unsigned char* mapped = nullptr;
    size_t slotBytes = 0;
    std::vector<bool> busy;
};

// The number of drawing processes for `--jobs` when not given: one per
// processor of the process's affinity, at most 8 (beyond that the processes
// share llvmpipe's rasteriser threads and the encoder with too little gain).
int defaultDrawProcesses();

}  // namespace qx
