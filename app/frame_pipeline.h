// The offline render's frame ring: the render loop draws into one slot while
// workers turn earlier slots into the output's bytes (scaling, conversion or
// compression, several frames at once) and a writer hands the finished ones
// to the output in frame order. The ring's size is fixed, so memory stays
// flat however long the render; the loop waits only when every slot is busy.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx {

struct FrameSlot {
    long frame = 0;
    std::vector<unsigned char> drawn;   // the frame as the render loop left it
    // When not null, the frame's pixels are there instead (another process's
    // shared memory: slot pixelsSlot of drawing process pixelsOwner).
    const unsigned char* pixels = nullptr;
    int pixelsOwner = -1;
    int pixelsSlot = -1;
    std::vector<unsigned char> output;  // what the workers made of it
};

// What happens to a frame after it is drawn.
class FrameStages {
public:
    virtual ~FrameStages() = default;
    // On a worker thread, for several slots at once; `worker` (0 to the
    // worker count - 1) names per-thread scratch. False with `error`.
    virtual bool prepare(FrameSlot& slot, int worker, std::string& error) = 0;
    // On the writer thread, one slot at a time, frames in increasing order.
    virtual bool commit(FrameSlot& slot, std::string& error) = 0;
};

class FramePipeline {
public:
    FramePipeline(FrameStages& stages, int slotCount, int workerCount);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // A free slot for the next frame (waits while all are busy); null once a
    // stage has failed.
    FrameSlot* acquire();
    // Hands a filled slot on; frames must be submitted in increasing order.
    void submit(FrameSlot* slot);
    // Waits until every submitted frame is committed (or a stage failed) and
    // stops the threads. False with the first stage's error.
    bool finish(std::string& error);
    // Frames committed so far, all of them in order from the first.
    long committedFrames() const;
    int workerCount() const { return static_cast<int>(workers.size()); }

private:
    enum class State { free, filling, submitted, preparing, prepared };
    struct Entry {
        FrameSlot slot;
        State state = State::free;
        long sequence = -1;  // order of submission
    };

    void workerLoop(int worker);
    void writerLoop();
    void fail(const std::string& error);  // with the lock held

    FrameStages& stages;
    std::vector<Entry> entries;
    std::vector<std::thread> workers;
    std::thread writer;
    mutable std::mutex lock;
    std::condition_variable slotFreed, slotSubmitted, slotPrepared;
    long submitted = 0;  // frames handed on
    long committed = 0;
    bool failed = false;
    bool stopping = false;
    std::string firstError;
};

// Processors this process may run on (its affinity), at least 1.
int availableProcessors();

}  // namespace qx
