/*
 * Forks drawing processes that share finished frames with the parent through memory, so no pixels
 * pass through the sockets. Each process owns a memfd cut into slots and one end of a socket pair:
 * it draws into a slot, announces it with a small packet, and may reuse that slot only after the
 * parent sends its number back. After start, one object exists on both sides, and index tells the
 * two apart. A drawing process calls shareFrames before its first frame; the parent takes frames
 * with receive, returns slots with release, and ends with finish, or with abandon when the result
 * no longer matters.
 */
#include "app/draw_processes.h"

#include "app/frame_pipeline.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qx {

namespace {

// These kinds travel from a drawing process to the parent; the other direction carries only a bare
// int32_t, the freed slot.
enum MessageKind : int32_t { drawnSize = 1, frameDrawn = 2, failure = 3 };

struct Message {
    int32_t kind = 0;
    int32_t slot = 0;
    int64_t frame = 0;
    int32_t width = 0;
    int32_t height = 0;
    char text[232] = {};
};

// MSG_NOSIGNAL turns a vanished reader into a false return; without it SIGPIPE could end the whole
// process.
bool sendPacket(int fd, const void* data, size_t size) {
    for (;;) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(size)) return true;
        if (sent < 0 && errno == EINTR) continue;
        return false;
    }
}

// 1: a packet; 0: the other end closed; -1: an error.
int receivePacket(int fd, void* data, size_t size) {
    for (;;) {
        const ssize_t got = recv(fd, data, size, 0);
        if (got > 0) return 1;
        if (got == 0) return 0;
        if (errno == EINTR) continue;
        return -1;
    }
}

}  // namespace

DrawProcesses::~DrawProcesses() {
    if (index < 0) abandon();
}

// Returns the worker's number in each drawing process and -1 in the parent, both on success and on
// failure; only a failure writes error.
int DrawProcesses::start(int count, int slotsEach, std::string& error) {
    slots = std::max(2, slotsEach);
    const pid_t parent = getpid();
    workers.assign(static_cast<size_t>(count), Worker{});
    for (int k = 0; k < count; ++k) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            error = std::string("cannot start the drawing processes: ") + strerror(errno);
            abandon();
            return -1;
        }
        const int shared = memfd_create("quavertix-frames", MFD_CLOEXEC);
        if (shared < 0) {
            error = std::string("cannot start the drawing processes: ") + strerror(errno);
            close(pair[0]);
            close(pair[1]);
            abandon();
            return -1;
        }
        // Text still buffered at the fork would be copied into the child and could be printed
        // twice.
        fflush(stderr);
        const pid_t pid = fork();
        if (pid < 0) {
            error = std::string("cannot start the drawing processes: ") + strerror(errno);
            close(pair[0]);
            close(pair[1]);
            close(shared);
            abandon();
            return -1;
        }
        if (pid == 0) {
            // The drawing process: dies with the parent; Ctrl-C is the parent's
            // to act on (it then closes the socket, which ends this process).
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, no death signal would come, so the
            // parent's id from before the fork is compared here.
            if (getppid() != parent) _exit(1);
            signal(SIGINT, SIG_IGN);
            signal(SIGTERM, SIG_DFL);
            char name[16];
            snprintf(name, sizeof name, "quavertix-d%d", (k + 1) % 100);
            prctl(PR_SET_NAME, name);
            // The child inherits the parent's ends of the earlier workers' sockets. Left open,
            // they would keep those workers from seeing the connection close when the parent
            // closes its own.
            for (int j = 0; j < k; ++j) {
                close(workers[static_cast<size_t>(j)].socket);
                close(workers[static_cast<size_t>(j)].memory);
            }
            close(pair[0]);
            workers.clear();
            index = k;
            socket = pair[1];
            memory = shared;
            return k;
        }
        // With this copy open, the parent would never read an end of stream when the worker dies.
        close(pair[1]);
        Worker& w = workers[static_cast<size_t>(k)];
        w.pid = pid;
        w.socket = pair[0];
        w.memory = shared;
    }
    return -1;
}

bool DrawProcesses::shareFrames(int width, int height, std::string& error) {
    // Four bytes a pixel: 1280 by 720 gives 3,686,400 bytes a slot, and twice that for two slots.
    slotBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    const size_t total = slotBytes * static_cast<size_t>(slots);
    if (ftruncate(memory, static_cast<off_t>(total)) != 0) {
        error = std::string("cannot share the drawn frames: ") + strerror(errno);
        return false;
    }
    void* at = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (at == MAP_FAILED) {
        error = std::string("cannot share the drawn frames: ") + strerror(errno);
        return false;
    }
    mapped = static_cast<unsigned char*>(at);
    busy.assign(static_cast<size_t>(slots), false);
    // Sent only once the memory has its full length, because the parent checks that length on this
    // message and refuses frames that come before it.
    Message hello;
    hello.kind = drawnSize;
    hello.width = width;
    hello.height = height;
    return sendPacket(socket, &hello, sizeof hello);
}

// Slots are used in rotation: with 3 slots, n = 4 gives slot 1. Blocks while that slot is still
// with the parent, noting other slots freed meanwhile; nullptr means the connection has ended or
// failed.
unsigned char* DrawProcesses::nextSlot(long n, int& slot) {
    slot = static_cast<int>(n % slots);
    while (busy[static_cast<size_t>(slot)]) {
        int32_t freed = -1;
        if (receivePacket(socket, &freed, sizeof freed) != 1) return nullptr;
        if (freed >= 0 && freed < slots) busy[static_cast<size_t>(freed)] = false;
    }
    busy[static_cast<size_t>(slot)] = true;
    return mapped + slotBytes * static_cast<size_t>(slot);
}

// The pixels must be complete before this call, since the parent may read them at once. The slot
// stays busy until its number comes back.
bool DrawProcesses::sendFrame(long frame, int slot) {
    Message m;
    m.kind = frameDrawn;
    m.slot = slot;
    m.frame = frame;
    return sendPacket(socket, &m, sizeof m);
}

void DrawProcesses::sendError(const std::string& text) {
    Message m;
    m.kind = failure;
    // Longer text is cut to 231 characters and a terminator.
    snprintf(m.text, sizeof m.text, "%s", text.c_str());
    sendPacket(socket, &m, sizeof m);
}

void DrawProcesses::waitForParent() {
    int32_t freed = -1;
    while (receivePacket(socket, &freed, sizeof freed) == 1) {
    }
}

// Waits until the process has exited and reaps it. Clearing pid then keeps finish and abandon from
// waiting for, or killing, a number the system may have reused.
std::string DrawProcesses::describeEnd(int k) {
    Worker& w = workers[static_cast<size_t>(k)];
    char line[160];
    int status = 0;
    pid_t reaped = w.pid > 0 ? waitpid(w.pid, &status, 0) : -1;
    if (reaped == w.pid) w.pid = -1;
    if (reaped > 0 && WIFSIGNALED(status)) {
        snprintf(line, sizeof line, "drawing process %d of %d was killed by signal %d (%s)", k + 1, count(),
                 WTERMSIG(status), strsignal(WTERMSIG(status)));
    } else if (reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        snprintf(line, sizeof line, "drawing process %d of %d stopped with exit status %d", k + 1, count(),
                 WEXITSTATUS(status));
    } else {
        snprintf(line, sizeof line, "drawing process %d of %d stopped before its last frame", k + 1, count());
    }
    return line;
}

// Frames are dealt out in turn: with 4 workers, frame 10 comes from worker 2. Each worker's frames
// must be asked for in the order it sends them, as any other number is an error. The returned
// pixels hold until the slot is released or the memory unmapped.
const unsigned char* DrawProcesses::receive(long frame, int width, int height, int& slot, bool (*stop)(),
                                            std::string& error) {
    const int k = static_cast<int>(frame % count());
    Worker& w = workers[static_cast<size_t>(k)];
    for (;;) {
        pollfd ready = {w.socket, POLLIN, 0};
        // The wait is cut into tenths of a second so that stop is asked even when no packet comes.
        const int polled = poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR) {
            error = std::string("cannot hear the drawing processes: ") + strerror(errno);
            return nullptr;
        }
        if (polled <= 0) {
            if (stop != nullptr && stop()) {
                // An empty error with nullptr tells the caller that this was a requested stop, not
                // a failure.
                error.clear();
                return nullptr;
            }
            continue;
        }
        Message m;
        const int got = receivePacket(w.socket, &m, sizeof m);
        if (got != 1) {
            error = describeEnd(k);
            return nullptr;
        }
        if (m.kind == failure) {
            m.text[sizeof m.text - 1] = 0;
            error = m.text;
            // Called only to reap the process; the worker's own message stays as the error.
            describeEnd(k);
            return nullptr;
        }
        if (m.kind == drawnSize) {
            const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
            struct stat shared;
            // Checked before mapping, because touching pages past the end of the shared memory
            // would raise SIGBUS.
            if (m.width != width || m.height != height || fstat(w.memory, &shared) != 0 ||
                static_cast<size_t>(shared.st_size) < bytes * static_cast<size_t>(slots)) {
                error = "drawing process " + std::to_string(k + 1) + " draws at another size (" + std::to_string(m.width) +
                        "x" + std::to_string(m.height) + ")";
                return nullptr;
            }
            void* at = mmap(nullptr, bytes * static_cast<size_t>(slots), PROT_READ, MAP_SHARED, w.memory, 0);
            if (at == MAP_FAILED) {
                error = std::string("cannot share the drawn frames: ") + strerror(errno);
                return nullptr;
            }
            w.mapped = static_cast<unsigned char*>(at);
            w.mappedBytes = bytes * static_cast<size_t>(slots);
            w.greeted = true;
            continue;
        }
        if (m.kind != frameDrawn || !w.greeted || m.frame != frame || m.slot < 0 || m.slot >= slots) {
            error = "drawing process " + std::to_string(k + 1) + " sent frame " + std::to_string(m.frame) + " for frame " +
                    std::to_string(frame);
            return nullptr;
        }
        slot = m.slot;
        return w.mapped + static_cast<size_t>(width) * static_cast<size_t>(height) * 4 * static_cast<size_t>(m.slot);
    }
}

// Gives the slot back for drawing, so its pixels must not be read afterwards. A failed send is
// ignored here.
void DrawProcesses::release(int worker, int slot) {
    if (worker < 0 || worker >= count()) return;
    const int32_t freed = slot;
    // Sends of one packet are whole; the lock keeps the socket's use simple.
    std::lock_guard<std::mutex> hold(releaseLock);
    sendPacket(workers[static_cast<size_t>(worker)].socket, &freed, sizeof freed);
}

bool DrawProcesses::finish(std::string& error) {
    bool ok = true;
    for (int k = 0; k < count(); ++k) {
        Worker& w = workers[static_cast<size_t>(k)];
        // Closing comes before waiting: a worker in waitForParent leaves its loop only when this
        // end closes, so the other order would hang.
        if (w.socket >= 0) {
            close(w.socket);
            w.socket = -1;
        }
        if (w.pid <= 0) continue;
        int status = 0;
        const pid_t reaped = waitpid(w.pid, &status, 0);
        w.pid = -1;
        // Only the first bad ending is reported, but the loop goes on so that every worker is
        // reaped.
        if (reaped > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && ok) {
            ok = false;
            char line[160];
            if (WIFSIGNALED(status)) {
                snprintf(line, sizeof line, "drawing process %d of %d was killed by signal %d (%s)", k + 1, count(),
                         WTERMSIG(status), strsignal(WTERMSIG(status)));
            } else {
                snprintf(line, sizeof line, "drawing process %d of %d stopped with exit status %d", k + 1, count(),
                         WEXITSTATUS(status));
            }
            error = line;
        }
    }
    unmapAll();
    return ok;
}

// Kills without waiting for work in progress. Each handle is reset once dealt with, so a second
// call, or the destructor after finish, finds nothing left to do.
void DrawProcesses::abandon() {
    for (Worker& w : workers) {
        if (w.socket >= 0) {
            close(w.socket);
            w.socket = -1;
        }
        if (w.pid > 0) {
            kill(w.pid, SIGKILL);
            waitpid(w.pid, nullptr, 0);
            w.pid = -1;
        }
    }
    unmapAll();
}

void DrawProcesses::unmapAll() {
    for (Worker& w : workers) {
        if (w.mapped != nullptr) munmap(w.mapped, w.mappedBytes);
        w.mapped = nullptr;
        if (w.memory >= 0) close(w.memory);
        w.memory = -1;
    }
}

// One process per available processor up to 8: 4 processors give 4, 16 give 8.
int defaultDrawProcesses() { return std::min(availableProcessors(), 8); }

}  // namespace qx
