/*
 * Moves frames through a fixed ring of slots: the caller fills one, a pool of workers prepares
 * several at once, and one writer commits them in the order of submission. A single mutex guards
 * the slot states, the counters and the failure flag; it is let go while a stage runs, when the
 * slot's state alone keeps the other threads off it. After a failure the slots still travel the
 * whole way with the stages skipped, so the threads can drain the ring and finish() can join them.
 */
#include "app/frame_pipeline.h"

#include <sched.h>

#include <algorithm>

namespace qx {

// Every entry is a sequence number in the order of submission; `frame` of the
// slot is the caller's, never read here.
FramePipeline::FramePipeline(FrameStages& s, int slotCount, int workerCount)
    : stages(s), entries(static_cast<size_t>(std::max(2, slotCount))) {
    const int count = std::max(1, workerCount);
    for (int w = 0; w < count; ++w) workers.emplace_back(&FramePipeline::workerLoop, this, w);
    writer = std::thread(&FramePipeline::writerLoop, this);
}

FramePipeline::~FramePipeline() {
    std::string ignored;
    finish(ignored);
}

FrameSlot* FramePipeline::acquire() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        // Tested before looking for a slot and again after each wake-up, so a caller blocked on a
        // full ring gets null instead of another slot.
        if (failed) return nullptr;
        for (Entry& e : entries) {
            if (e.state == State::free) {
                e.state = State::filling;
                return &e.slot;
            }
        }
        slotFreed.wait(held);
    }
}

void FramePipeline::submit(FrameSlot* slot) {
    std::lock_guard<std::mutex> held(lock);
    for (size_t i = 0; i < entries.size(); ++i) {
        // A pointer whose slot is not being filled is ignored, so submitting twice takes no second
        // sequence number.
        if (&entries[i].slot == slot && entries[i].state == State::filling) {
            entries[i].state = State::submitted;
            entries[i].sequence = submitted++;
            slotSubmitted.notify_one();
            return;
        }
    }
}

bool FramePipeline::finish(std::string& error) {
    {
        std::lock_guard<std::mutex> held(lock);
        // Set under the lock, or a thread between its test and its wait could miss the wake-up and
        // sleep on.
        stopping = true;
        // A slot taken but never submitted goes back, so the writer is not
        // left waiting for it.
        for (Entry& e : entries) {
            if (e.state == State::filling) e.state = State::free;
        }
    }
    slotSubmitted.notify_all();
    slotPrepared.notify_all();
    for (std::thread& t : workers) {
        if (t.joinable()) t.join();
    }
    if (writer.joinable()) writer.join();
    std::lock_guard<std::mutex> held(lock);
    if (failed) error = firstError;
    return !failed;
}

long FramePipeline::committedFrames() const {
    std::lock_guard<std::mutex> held(lock);
    return committed;
}

void FramePipeline::fail(const std::string& error) {
    if (!failed) firstError = error;
    failed = true;
    slotFreed.notify_all();
}

void FramePipeline::workerLoop(int worker) {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        // The oldest submitted frame first, so the writer waits least.
        size_t chosen = entries.size();
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].state == State::submitted && (chosen == entries.size() || entries[i].sequence < entries[chosen].sequence)) {
                chosen = i;
            }
        }
        if (chosen == entries.size()) {
            // Reached only when nothing is submitted, so stopping still drains the frames already
            // handed on.
            if (stopping) return;
            slotSubmitted.wait(held);
            continue;
        }
        Entry& e = entries[chosen];
        e.state = State::preparing;
        bool ok = true;
        std::string error;
        // After a failure the slot is still marked prepared, since the writer would otherwise wait
        // forever for its number.
        if (!failed) {
            held.unlock();
            ok = stages.prepare(e.slot, worker, error);
            held.lock();
        }
        if (!ok) fail(error);
        e.state = State::prepared;
        slotPrepared.notify_all();
    }
}

void FramePipeline::writerLoop() {
    std::unique_lock<std::mutex> held(lock);
    long next = 0;  // the sequence number to commit next
    for (;;) {
        size_t chosen = entries.size();
        for (size_t i = 0; i < entries.size(); ++i) {
            // With 6 prepared and 5 still preparing nothing is chosen; 6 waits for its turn.
            if (entries[i].sequence == next && entries[i].state == State::prepared) chosen = i;
        }
        if (chosen == entries.size()) {
            if (stopping && next == submitted) return;
            slotPrepared.wait(held);
            continue;
        }
        Entry& e = entries[chosen];
        if (!failed) {
            held.unlock();
            std::string error;
            const bool ok = stages.commit(e.slot, error);
            held.lock();
            // Skipped frames advance next but not this count.
            if (ok) ++committed;
            if (!ok) fail(error);
        }
        ++next;
        e.sequence = -1;
        e.state = State::free;
        slotFreed.notify_all();
    }
}

int availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails, for instance, when the kernel's mask is larger than cpu_set_t.
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace qx
