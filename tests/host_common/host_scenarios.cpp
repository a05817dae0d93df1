// Host-level scenarios: the plug-in loaded and driven the way a host does,
// through its one export and the module callbacks only. Every test starts
// from a fresh loading of the library.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_driver.h"
#include "png_writer.h"

namespace qx::test {

namespace {

// Indexed by module number, which doesn't follow the level of detail: 0 is normal, 1 and 2 are the
// lower levels, 3 and 4 the higher ones. The same strings serve as expected record descriptions
// and as expected window titles.
const char* const moduleDescriptions[5] = {
    "Quavertix: Normal level of detail",    "Quavertix: Very low level of detail",
    "Quavertix: Low level of detail",       "Quavertix: High level of detail",
    "Quavertix: Very high level of detail",
};

class HostScenario : public testing::Test {
protected:
    void SetUp() override {
        host = makeHostDriver();
        std::string error;
        ASSERT_TRUE(host->load(error)) << error;
    }

    // GoogleTest calls this after a failed assertion too, so a module a test left running still
    // gets its Quit. That has to come before the unload, because the code of Quit lies in the
    // library.
    void TearDown() override {
        if (running != nullptr) stop();
        host->unload();
    }

    // Looks the record up afresh and has the driver prepare it before handing it out. An index
    // outside 0 to 4 gives nullptr, unprepared; start() does not check for that, so it needs a
    // valid index.
    ModuleRecord* module(int32_t index) {
        ModuleRecord* m = host->header()->getModule(index);
        if (m != nullptr) host->prepare(m);
        return m;
    }

    // Init of a module; the module is stopped at the end of the test.
    int32_t start(int32_t index) {
        ModuleRecord* m = module(index);
        const int32_t result = m->Init(m);
        // Set whatever Init returned, so that a failed start is followed by Quit as well. With a
        // module already running, the first one stays recorded.
        if (running == nullptr) running = m;
        host->pump();
        return result;
    }

    // Needs a running module. Clearing the pointer keeps TearDown from calling Quit a second time,
    // and the pump lets the host handle what the closing window has queued.
    void stop() {
        running->Quit(running);
        running = nullptr;
        host->pump();
    }

    // Sets the lower 288 of the 576 bins of channel 0 and silences the rest. memset stores a
    // single byte, so value has to lie within 0 to 255.
    static void fillSpectrum(ModuleRecord* m, int value) {
        std::memset(m->spectrumData, 0, sizeof m->spectrumData);
        std::memset(m->spectrumData[0], value, 288);
    }

    std::unique_ptr<HostDriver> host;
    ModuleRecord* running = nullptr;
};

struct Size {
    int32_t width, height;
};

// Shares of a frame's pixels: the stage's pure blues, and the warm colours
// of the dancer's skin, hair and shoes.
struct Census {
    double stageBlue = 0;
    double warm = 0;
};

// Each matching pixel adds 1/n, so the results are shares from 0 to 1 whatever the frame's size.
// No pixel counts twice: stage blue needs red of at most 8, warm needs at least 60. The product is
// taken in double, which keeps it out of 32-bit arithmetic.
Census census(const Frame& frame) {
    Census c;
    const double n = static_cast<double>(frame.width) * frame.height;
    for (int32_t y = 0; y < frame.height; ++y) {
        for (int32_t x = 0; x < frame.width; ++x) {
            const unsigned char* p = frame.pixel(x, y);
            if (p[0] <= 8 && p[1] <= 8 && p[2] >= 40) c.stageBlue += 1 / n;
            if (p[0] >= 60 && p[0] > p[2]) c.warm += 1 / n;
        }
    }
    return c;
}

// The limits are low, so that they hold for different poses: in a frame of 450 by 450, 202500
// pixels, the stage needs more than about 2025 and the dancer more than about 1012. A blank or a
// wholly blue picture still fails.
void expectDancerOnStage(const Frame& frame) {
    const unsigned char* corner = frame.pixel(0, 0);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0) << "the clear colour is black";
    const Census c = census(frame);
    EXPECT_GT(c.stageBlue, 0.01) << "the stage";
    EXPECT_GT(c.warm, 0.005) << "the dancer";
}

}  // namespace

TEST_F(HostScenario, HeaderListsFiveModulesByLevelOfDetail) {
    PluginHeader* header = host->header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(host->headerAgain(), header);
    EXPECT_EQ(header->version, 0x101);
    EXPECT_STREQ(header->description, "Quavertix 0.73 Beta");

    ModuleRecord* first = header->getModule(0);
    ASSERT_NE(first, nullptr);
    // Takes the records straight from the header, not through module(), because that would let the
    // driver prepare them and the checks for untouched fields would mean nothing.
    for (int32_t i = 0; i < 5; ++i) {
        ModuleRecord* m = header->getModule(i);
        ASSERT_NE(m, nullptr) << i;
        EXPECT_EQ(header->getModule(i), m) << "the same record every time";
        EXPECT_STREQ(m->description, moduleDescriptions[i]);
        EXPECT_EQ(m->latencyMs, 1);
        EXPECT_EQ(m->delayMs, 1);
        EXPECT_EQ(m->spectrumChannels, 1);
        EXPECT_EQ(m->waveformChannels, 1);
        EXPECT_EQ(m->userData, nullptr);
        // What the host fills is left to the host: zero until it does.
        EXPECT_EQ(m->parentWindow, nullptr);
        EXPECT_EQ(m->instance, nullptr);
        EXPECT_EQ(m->sampleRate, 0);
        EXPECT_EQ(m->channelCount, 0);
        // The parameter is a reference to the whole array, so sizeof gives 2 * 576 = 1152 bytes.
        // As a plain array parameter it would decay to a pointer and only a few bytes would be
        // looked at.
        const auto zero = [](const unsigned char (&bytes)[2][576]) {
            return std::all_of(&bytes[0][0], &bytes[0][0] + sizeof bytes, [](unsigned char b) { return b == 0; });
        };
        EXPECT_TRUE(zero(m->spectrumData));
        EXPECT_TRUE(zero(m->waveformData));
        EXPECT_NE(m->Config, nullptr);
        EXPECT_NE(m->Init, nullptr);
        EXPECT_EQ(m->Render, first->Render);
        EXPECT_EQ(m->Quit, first->Quit);
        if (i > 0) {
            EXPECT_NE(m->Init, header->getModule(i - 1)->Init);
        }
    }
    // 5 is the first index past the end; the negative ones catch a lookup that tests the upper
    // bound alone.
    for (int32_t index : {5, -1, 100, INT32_MIN}) EXPECT_EQ(header->getModule(index), nullptr) << index;
}

TEST_F(HostScenario, InitOpensAWindowWithTheRequestedClientArea) {
    // Modules 1 and 2 set the requested size, which no later start resets.
    const struct {
        int32_t module;
        Size client;
    } runs[] = {{0, {450, 450}}, {4, {450, 450}}, {1, {100, 100}}, {0, {100, 100}},
                {2, {200, 200}}, {3, {200, 200}}};
    // The order of the runs is part of the test: module 0 expects 450 at first, but 100 once
    // module 1 has run, and module 3 takes over the 200 of module 2.
    for (const auto& run : runs) {
        SCOPED_TRACE("module " + std::to_string(run.module));
        ASSERT_EQ(start(run.module), 0);
        EXPECT_TRUE(host->windowOpen());
        EXPECT_TRUE(host->windowVisible());
        EXPECT_EQ(host->windowTitle(), moduleDescriptions[run.module]);
        Size client{};
        host->clientSize(client.width, client.height);
        // Only the width has a lower limit that depends on the platform. If that limit were 120, a
        // request for 100 would have to give 120, while the height would still be 100.
        EXPECT_EQ(client.width, std::max(run.client.width, host->minimumClientWidth()));
        EXPECT_EQ(client.height, run.client.height);
        int32_t left = 0, top = 0;
        host->position(left, top);
        EXPECT_EQ(left, 10);
        EXPECT_EQ(top, 10);
        stop();
        EXPECT_FALSE(host->windowOpen());
    }
    EXPECT_TRUE(host->takeMessageBoxes().empty());
}

TEST_F(HostScenario, RestartReopensWhereAndAsLargeAsTheLastWindowWas) {
    ASSERT_EQ(start(0), 0);
    host->moveWindow(300, 200);
    host->resizeClient(640, 480);
    int32_t width = 0, height = 0;
    host->clientSize(width, height);
    // Checked before the restart, so that a desktop refusing the resize is reported here and not
    // as a wrongly remembered window.
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    stop();

    // Only the position is compared after this start; the size a restart settles on is the next
    // test's subject.
    ASSERT_EQ(start(0), 0);
    int32_t left = 0, top = 0;
    host->position(left, top);
    EXPECT_EQ(left, 300);
    EXPECT_EQ(top, 200);
}

// Created with the remembered client size as its outer size, then corrected
// to twice the requested 450 less the client size it got, but never to less
// than the requested size (the correction would turn negative above 900).
// Minimised when stopped, the window remembers where and how large it was
// before.
TEST_F(HostScenario, RestartCorrectsTheSizeToAtLeastTheRequestAndForgetsTheMinimisedWindow) {
    // Worked through for a client that gets the full outer size: 640 gives 900 - 640 = 260 and 480
    // gives 420, both raised to 450; 1000 and 960 give -100 and -60, raised as well. Hence each
    // run expects 450 by 450.
    const struct {
        Size client;
        bool minimised;
    } runs[] = {{{640, 480}, false}, {{1000, 960}, false}, {{640, 480}, true}};
    for (const auto& run : runs) {
        SCOPED_TRACE(std::to_string(run.client.width) + (run.minimised ? " minimised" : ""));
        ASSERT_EQ(start(0), 0);
        host->moveWindow(60, 40);
        host->resizeClient(run.client.width, run.client.height);
        if (run.minimised) host->minimise();
        stop();

        ASSERT_EQ(start(0), 0);
        int32_t left = 0, top = 0;
        host->position(left, top);
        EXPECT_EQ(left, 60);
        EXPECT_EQ(top, 40);
        Size outer{};
        host->outerSize(outer.width, outer.height);
        EXPECT_EQ(outer.width, 450);
        EXPECT_EQ(outer.height, 450);
        stop();
    }
}

TEST_F(HostScenario, RenderReturnsZeroForEverySpectrum) {
    ASSERT_EQ(start(0), 0);
    for (int value : {0, 255, 37}) {
        fillSpectrum(running, value);
        EXPECT_EQ(host->render(running), 0) << value;
        host->pump();
    }
    Frame frame;
    ASSERT_TRUE(host->lastFrame(frame));
    EXPECT_EQ(frame.width, 450);
    EXPECT_EQ(frame.height, 450);
}

TEST_F(HostScenario, RenderDrawsTheDancerOnTheStage) {
    ASSERT_EQ(start(0), 0);
    for (int i = 0; i < 10; ++i) {
        // Frames 0, 4 and 8 are loud and the others quiet, so the dancer gets a pulse and not a
        // constant level.
        fillSpectrum(running, i % 4 == 0 ? 200 : 40);
        host->render(running);
        host->pump();
    }
    Frame frame;
    ASSERT_TRUE(host->lastFrame(frame));
    // Written before the checks, so the picture is there when they fail. The result is ignored: a
    // directory that can't be written to does not fail the test.
    writeStoredPng("host_frame.png", frame.rgba.data(), frame.width, frame.height);  // to look at
    expectDancerOnStage(frame);
}

TEST_F(HostScenario, EveryStartDrawsTheSameDancer) {
    // The clock and seed are fixed before start(), so that Init already runs with them. The checks
    // in here are EXPECTs because GoogleTest's ASSERTs return without a value, which a lambda
    // returning bool does not allow.
    auto run = [&](Frame& frame) {
        const bool deterministic = host->makeDeterministic();
        EXPECT_EQ(start(0), 0);
        for (int i = 0; i < 6; ++i) {
            fillSpectrum(running, 120);
            host->render(running);
        }
        EXPECT_TRUE(host->lastFrame(frame));
        stop();
        return deterministic;
    };
    Frame first, second, third;
    run(first);
    run(second);
    const bool deterministic = run(third);
    expectDancerOnStage(first);
    expectDancerOnStage(second);
    expectDancerOnStage(third);
    // A driver that can't fix clock and seed is held to the colour checks alone. Comparing inside
    // EXPECT_TRUE keeps a mismatch from printing whole pixel buffers.
    if (deterministic) {
        // Same clock and seed: every start, the first of the loading
        // included, repeats the same frames exactly.
        EXPECT_TRUE(first.rgba == second.rgba);
        EXPECT_TRUE(second.rgba == third.rgba);
    }
}

TEST_F(HostScenario, DiagnosticsGoToStandardOutput) {
    // SetUp has already loaded the library, and what that printed was not captured, so it is
    // loaded again under capture.
    host->unload();
    testing::internal::CaptureStdout();
    std::string error;
    // The result is kept and asserted only after the capture has ended; an ASSERT in between would
    // leave the test with standard output still redirected. The start below is handled the same
    // way.
    const bool loaded = host->load(error);
    const std::string atLoad = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << error;
    EXPECT_NE(atLoad.find("creating skeleton"), std::string::npos) << atLoad;

    const bool deterministic = host->makeDeterministic();
    testing::internal::CaptureStdout();
    const int32_t result = start(0);
    const std::string atStart = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0);
    // "done" after the loading, "done\n" after the dance has started.
    const size_t loadingDone = atStart.find("done");
    ASSERT_NE(loadingDone, std::string::npos) << atStart.substr(0, 2000);
    // The search begins behind the four letters of the first match, so that one "done" can't
    // satisfy both checks.
    EXPECT_NE(atStart.find("done\n", loadingDone + 4), std::string::npos);
    EXPECT_EQ(atStart.find("moving camera"), std::string::npos);

    if (deterministic) {
        // The host's clock steps 20 ms a reading: the camera moves once the
        // dance has run 4000 ms.
        testing::internal::CaptureStdout();
        // 4000 ms are 200 readings of 20 ms. With at least one reading a frame, 250 frames cover
        // 5000 ms.
        for (int i = 0; i < 250; ++i) host->render(running);
        const std::string frames = testing::internal::GetCapturedStdout();
        EXPECT_NE(frames.find("moving camera\n"), std::string::npos);
    }
}

TEST_F(HostScenario, KeysReachTheParentWindowExceptEscapePressed) {
    ASSERT_EQ(start(0), 0);
    host->takeQuit();  // nothing asked for a stop yet
    const int32_t a = host->letterKey();
    const int32_t escape = host->escapeKey();
    void* parent = host->parentWindow();
    const struct {
        int32_t key;
        bool down;
        std::vector<ForwardedKey> forwarded;
        bool quit;
    } cases[] = {
        {a, true, {{a, true, parent}}, false},
        {a, false, {{a, false, parent}}, false},
        {escape, true, {}, true},
        {escape, false, {{escape, false, parent}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("key " + std::to_string(c.key) + (c.down ? " down" : " up"));
        host->sendKey(c.key, c.down);
        // Each case expects just its own keys and quit, so both take functions have to clear what
        // they return.
        EXPECT_EQ(host->takeForwardedKeys(), c.forwarded);
        EXPECT_EQ(host->takeQuit(), c.quit);
    }
}

TEST_F(HostScenario, QuitClosesTheWindowAndUnregistersTheClass) {
    ASSERT_EQ(start(0), 0);
    stop();
    EXPECT_FALSE(host->windowOpen());
    EXPECT_TRUE(host->takeQuit()) << "the window's destruction posts a quit";

    // Only an unregistered class lets the next start register it again.
    ASSERT_EQ(start(3), 0);
    EXPECT_TRUE(host->windowOpen());
    EXPECT_TRUE(host->takeMessageBoxes().empty());
}

TEST_F(HostScenario, SecondInitWithoutQuitFailsAtTheClassRegistration) {
    ASSERT_EQ(start(0), 0);
    ModuleRecord* again = module(0);
    // Called directly and not through start(). This is the same record that running holds, so
    // TearDown still quits the first window, once.
    EXPECT_EQ(again->Init(again), 1);
    const std::vector<MessageBoxCall> boxes = host->takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "An error registering window class");
    EXPECT_EQ(boxes[0].caption, "opps");
    EXPECT_TRUE(boxes[0].ownedByHost);
    EXPECT_TRUE(host->windowOpen()) << "the first window keeps running";
}

TEST_F(HostScenario, ClosingTheWindowAsksTheHostToStop) {
    ASSERT_EQ(start(0), 0);
    // Drops any quit from the start, so that the one found below comes from closing the window.
    host->takeQuit();
    host->closeWindow();
    EXPECT_TRUE(host->takeQuit());
    stop();
    EXPECT_FALSE(host->windowOpen());
}

TEST_F(HostScenario, ConfigShowsTheAboutBoxOwnedByTheHost) {
    // The pass without a window has to come first, since the second leaves the module running
    // until TearDown.
    for (bool whileRunning : {false, true}) {
        SCOPED_TRACE(whileRunning ? "running" : "not running");
        if (whileRunning) {
            ASSERT_EQ(start(2), 0);
        }
        ModuleRecord* m = module(2);
        m->Config(m);
        const std::vector<MessageBoxCall> boxes = host->takeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "About Quavertix");
        const std::string heading = "Quavertix 0.73 Beta\n\n";
        EXPECT_EQ(boxes[0].text.substr(0, heading.size()), heading);
        EXPECT_GT(boxes[0].text.size(), heading.size()) << "the notice of rights and the web address follow";
        EXPECT_TRUE(boxes[0].ownedByHost);
    }
}

TEST_F(HostScenario, TheModuleGivesBackItsMemoryWhenItEnds) {
    auto run = [&] {
        ASSERT_EQ(start(0), 0);
        fillSpectrum(running, 80);
        host->render(running);
        host->render(running);
        stop();
        // Takes the quit that the window's destruction posted, so that none is left over for the
        // next run.
        host->takeQuit();
    };
    const size_t loaded = host->memoryInUse();
    for (int i = 0; i < 10; ++i) run();  // the libraries' own first-use allocations
    const size_t idle = host->memoryInUse();

    ASSERT_EQ(start(0), 0);
    const size_t whileRunning = host->memoryInUse();
    stop();
    const size_t stopped = host->memoryInUse();
    // Also guards the next check: were running below loaded, the unsigned difference would wrap.
    // With 20 MB loaded and 60 running, stopped has to stay below 30.
    ASSERT_GT(whileRunning, loaded + 4 * 1024 * 1024) << "a running scene holds its mesh and images";
    EXPECT_LT(stopped, loaded + (whileRunning - loaded) / 4)
        << "loaded " << loaded << " running " << whileRunning << " stopped " << stopped;

    for (int i = 0; i < 90; ++i) run();
    const size_t after = host->memoryInUse();
    // 2 MiB over 90 further runs allows about 23 KB a run, so a scene or an image lost each time
    // would show.
    EXPECT_LT(after, idle + 2 * 1024 * 1024) << "idle " << idle << " after a hundred runs " << after;
}

}  // namespace qx::test
