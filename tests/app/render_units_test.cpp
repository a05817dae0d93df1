// The offline render's frame ring and frame scaling.
#include "app/frame_pipeline.h"
#include "app/frame_scaler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace qx {
namespace {

// Prepares by summing the frame's bytes (uneven work: some frames take far
// longer than others, so the workers finish out of order) and commits into a
// list; can be told to fail at one frame.
class CountingStages : public FrameStages {
public:
    // Frames count from 0, so -1 matches none and the run has no failure.
    long failAt = -1;
    bool failInCommit = false;
    // Has no lock: it relies on the pipeline making its commit calls one at a time. busy and
    // mostBusy are atomic because several workers can be inside prepare at once.
    std::vector<long> committed;
    std::atomic<int> busy{0}, mostBusy{0};

    bool prepare(FrameSlot& slot, int worker, std::string& error) override {
        EXPECT_GE(worker, 0);
        const int now = ++busy;
        int seen = mostBusy.load();
        // Raises the maximum without a lock. A failed exchange reloads seen: with now 3 and seen
        // 2, if another worker has stored 4 meanwhile, seen becomes 4 and the loop ends without
        // lowering it.
        while (now > seen && !mostBusy.compare_exchange_weak(seen, now)) {
        }
        unsigned sum = 0;
        // Frames 0, 7, 14 and so on take a hundred times the rounds, so frame 8 tends to be ready
        // before frame 7 and the pipeline has to restore the order.
        const int rounds = slot.frame % 7 == 0 ? 4000 : 40;
        for (int r = 0; r < rounds; ++r) {
            for (unsigned char b : slot.drawn) sum = sum * 31 + b;
        }
        slot.output.assign(1, static_cast<unsigned char>(sum));
        // Leaves the count before the failure return, so busy stays balanced on both ways out.
        --busy;
        if (slot.frame == failAt && !failInCommit) {
            error = "frame " + std::to_string(slot.frame) + " failed";
            return false;
        }
        return true;
    }
    bool commit(FrameSlot& slot, std::string& error) override {
        if (slot.frame == failAt && failInCommit) {
            error = "the output refused frame " + std::to_string(slot.frame);
            return false;
        }
        committed.push_back(slot.frame);
        return true;
    }
};

// Plays the drawing side: takes a slot, fills it and submits it until the frames run out or
// acquire returns null. The slot must be filled before submit, since a worker may read it from
// then on. The result counts frames handed over, which can exceed those committed.
long run(FramePipeline& pipeline, long frames) {
    long handed = 0;
    for (long f = 0; f < frames; ++f) {
        FrameSlot* slot = pipeline.acquire();
        if (slot == nullptr) break;
        slot->frame = f;
        slot->drawn.assign(1024, static_cast<unsigned char>(f));
        pipeline.submit(slot);
        ++handed;
    }
    return handed;
}

TEST(FramePipeline, CommitsEveryFrameInOrderWhilePreparingSeveralAtOnce) {
    CountingStages stages;
    long handed = 0;
    {
        FramePipeline pipeline(stages, 6, 4);
        handed = run(pipeline, 300);
        std::string error;
        EXPECT_TRUE(pipeline.finish(error)) << error;
        EXPECT_EQ(pipeline.committedFrames(), 300);
    }
    EXPECT_EQ(handed, 300);
    ASSERT_EQ(stages.committed.size(), 300u);
    for (long f = 0; f < 300; ++f) ASSERT_EQ(stages.committed[static_cast<size_t>(f)], f);
    EXPECT_GT(stages.mostBusy.load(), 1) << "the workers never overlapped";
}

TEST(FramePipeline, AFailureStopsTheLoopAndReportsTheFirstError) {
    for (bool inCommit : {false, true}) {
        CountingStages stages;
        stages.failAt = 40;
        stages.failInCommit = inCommit;
        FramePipeline pipeline(stages, 4, 3);
        // The count is far beyond what should be needed, so the loop ends early only if acquire
        // returns null after the failure.
        const long handed = run(pipeline, 100000);
        std::string error;
        EXPECT_FALSE(pipeline.finish(error));
        EXPECT_NE(error.find("frame 40"), std::string::npos) << error;
        EXPECT_LT(handed, 100000) << "acquire went on after the failure";
        // What was committed is the unbroken run before the failed frame.
        EXPECT_EQ(pipeline.committedFrames(), static_cast<long>(stages.committed.size()));
        // Frames 0 to 39 make 40 at most; fewer are accepted, as the failure may arrive while
        // earlier frames are still uncommitted.
        EXPECT_LE(stages.committed.size(), 40u);
        for (size_t f = 0; f < stages.committed.size(); ++f) EXPECT_EQ(stages.committed[f], static_cast<long>(f));
    }
}

std::vector<unsigned char> filled(int w, int h, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> p(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = r;
        p[i + 1] = g;
        p[i + 2] = b;
        p[i + 3] = 255;
    }
    return p;
}

// The largest square that fits has the output's shorter side, and the rest is split evenly:
// 1280x720 gives 720 and (1280 - 720) / 2 = 280 on the left; 641x361 gives 361 and 140.
TEST(FrameScaler, FitsASquareFrameCentredWithBlackBars) {
    struct Case {
        int dw, dh, w, h;
        int left, top, cw, ch;
    };
    const Case cases[] = {
        {100, 100, 1280, 720, 280, 0, 720, 720},  // pillarbox
        {200, 200, 1920, 1080, 420, 0, 1080, 1080},
        {100, 100, 300, 500, 0, 100, 300, 300},   // letterbox
        {200, 200, 641, 361, 140, 0, 361, 361},   // odd sizes
    };
    for (const Case& c : cases) {
        FrameScaler scaler(c.dw, c.dh, c.w, c.h);
        EXPECT_FALSE(scaler.passesThrough());
        EXPECT_EQ(scaler.coveredLeft(), c.left) << c.w << "x" << c.h;
        EXPECT_EQ(scaler.coveredTop(), c.top) << c.w << "x" << c.h;
        EXPECT_EQ(scaler.coveredWidth(), c.cw) << c.w << "x" << c.h;
        EXPECT_EQ(scaler.coveredHeight(), c.ch) << c.w << "x" << c.h;
        // A uniform frame stays uniform inside and is black outside.
        std::vector<unsigned char> drawn = filled(c.dw, c.dh, 200, 100, 50), out(static_cast<size_t>(c.w) * c.h * 4, 7);
        // The output starts filled with 7, so a pixel that scale leaves unwritten counts as wrong,
        // bars included: they must be opaque black.
        scaler.scale(drawn.data(), out.data());
        int wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const unsigned char* p = &out[(static_cast<size_t>(y) * c.w + x) * 4];
                const bool inside = x >= c.left && x < c.left + c.cw && y >= c.top && y < c.top + c.ch;
                const unsigned char want[4] = {static_cast<unsigned char>(inside ? 200 : 0),
                                               static_cast<unsigned char>(inside ? 100 : 0),
                                               static_cast<unsigned char>(inside ? 50 : 0), 255};
                wrong += memcmp(p, want, 4) != 0;
            }
        }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    }
}

TEST(FrameScaler, AveragesBlocksInLinearLight) {
    // One output pixel covers a block of n by n drawn pixels: 12x6 down to 4x2 for n = 3.
    for (int n : {2, 3, 4}) {
        FrameScaler scaler(4 * n, 2 * n, 4, 2);
        ASSERT_FALSE(scaler.passesThrough());
        // Every value survives a uniform block unchanged.
        for (int v = 0; v < 256; ++v) {
            std::vector<unsigned char> drawn = filled(4 * n, 2 * n, static_cast<unsigned char>(v), 0, 255), out(4 * 2 * 4);
            scaler.scale(drawn.data(), out.data());
            ASSERT_EQ(out[0], v) << n;
            ASSERT_EQ(out[2], 255) << n;
        }
        // Half black, half white: the light of a half, not the value.
        std::vector<unsigned char> drawn = filled(4 * n, 2 * n, 0, 0, 0), out(4 * 2 * 4);
        for (int y = 0; y < 2 * n; ++y) {
            for (int x = 0; x < 4 * n; ++x) {
                if ((x + y) % 2 == 0) continue;
                for (int c = 0; c < 3; ++c) drawn[(static_cast<size_t>(y) * 4 * n + x) * 4 + c] = 255;
            }
        }
        scaler.scale(drawn.data(), out.data());
        // The first block starts on a black pixel, so with odd n the whites are the smaller share:
        // 4 of 9 for n = 3, and 2 of 4 for n = 2.
        const int whites = (n * n) / 2;
        const double light = static_cast<double>(whites) / (n * n);
        // The sRGB curve turns light back into a byte value: half the light gives about 188, where
        // averaging the bytes would give 128. For 4 of 9 it is about 178.
        const double expected = 255.0 * (1.055 * std::pow(light, 1.0 / 2.4) - 0.055);
        EXPECT_NEAR(out[0], expected, 1.0) << n;
    }
}

}  // namespace
}  // namespace qx
