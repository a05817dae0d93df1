// The extension table that vis_Quavertix.so offers Linux hosts.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <thread>

#include <GL/gl.h>
#include <SDL.h>

#include <gtest/gtest.h>

#include "sdl_host_driver.h"

namespace qx::test {

bool x11WindowSize(SDL_Window* window, int& width, int& height);

namespace {

class LinuxExtension : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.load(error)) << error;
        ext = &host.linuxExtension();
    }
    void TearDown() override {
        if (running != nullptr) stop();
        ext->setHostHooks(nullptr);
        ext->setBeatLock(0, 0.5f);
        host.unload();
    }
    void start(int32_t index) {
        running = host.header()->getModule(index);
        host.prepare(running);
        ASSERT_EQ(running->Init(running), 0);
        host.pump();
    }
    void stop() {
        running->Quit(running);
        running = nullptr;
        host.pump();
    }
    void renderWith(int value) {
        std::memset(running->spectrumData, 0, sizeof running->spectrumData);
        std::memset(running->spectrumData[0], value, 288);
        host.render(running);
    }

    SdlHostDriver host;
    const QxLinuxExtension* ext = nullptr;
    ModuleRecord* running = nullptr;
};

int32_t countingClock(void* user) {
    int32_t& readings = *static_cast<int32_t*>(user);
    return 1000 + 10 * ++readings;
}

}  // namespace

TEST_F(LinuxExtension, FrameStateFollowsTheRunningScene) {
    EXPECT_EQ(ext->version, 4);
    QxFrameState state{};
    EXPECT_EQ(ext->getFrameState(&state), 0);
    EXPECT_EQ(state.valid, 0);

    start(0);
    renderWith(255);
    ASSERT_EQ(ext->getFrameState(&state), 1);
    EXPECT_EQ(state.valid, 1);
    EXPECT_EQ(state.energy, 24.48f);
    EXPECT_GE(state.beatPosition, 64.0f);
    EXPECT_GT(state.tempoBin, 4.0f);
    EXPECT_LT(state.tempoBin, 10.0f);
    EXPECT_GE(state.framesPerSecond, 0.0f);
    // With the root offset added, the lowest joint stands on the floor.
    float lowest = state.joints[0][1];
    float highest = lowest;
    for (const auto& joint : state.joints) {
        for (float c : joint) EXPECT_TRUE(std::isfinite(c));
        lowest = std::min(lowest, joint[1]);
        highest = std::max(highest, joint[1]);
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_GT(highest, 1.0f);

    stop();
    EXPECT_EQ(ext->getFrameState(&state), 0);
    EXPECT_EQ(state.valid, 0);
}

// A move or an exposure draws one extra frame with energy 0 when the host
// next renders; nothing is drawn while SDL queues the event (inside its lock
// of the event watchers), and events that other threads queue never reach
// the window.
TEST_F(LinuxExtension, MovesAndExposuresEachDrawAFrameWithEnergyZeroAtTheNextRender) {
    start(0);
    renderWith(255);
    QxFrameState state{};
    ASSERT_EQ(ext->getFrameState(&state), 1);
    ASSERT_EQ(state.energy, 24.48f);
    const Uint32 windowId = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    auto expose = [windowId] {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        e.window.windowID = windowId;
        SDL_PushEvent(&e);
    };

    float beat = state.beatPosition;
    host.moveWindow(60, 70);
    ext->getFrameState(&state);
    EXPECT_EQ(state.beatPosition, beat) << "drawn while SDL queued the move";
    renderWith(0);
    ext->getFrameState(&state);
    EXPECT_EQ(state.energy, 0.0f);
    EXPECT_EQ(state.beatPosition, beat + 0.15f + 0.15f) << "a silent frame steps the beat by 0.15: the move's and the Render's";

    beat = state.beatPosition;
    expose();
    ext->getFrameState(&state);
    EXPECT_EQ(state.beatPosition, beat) << "drawn while SDL queued the exposure";
    host.pump();
    renderWith(0);
    ext->getFrameState(&state);
    EXPECT_EQ(state.beatPosition, beat + 0.15f + 0.15f);

    beat = state.beatPosition;
    std::thread other(expose);  // as the audio thread queues its device events
    other.join();
    host.pump();
    ext->getFrameState(&state);
    EXPECT_EQ(state.beatPosition, beat) << "drawn on another thread";
    renderWith(0);
    ext->getFrameState(&state);
    EXPECT_EQ(state.beatPosition, beat + 0.15f) << "only the Render's frame";
}

// The host names the track in the title; the plug-in keeps the name for
// later starts, and an empty title gives the module's description back.
TEST_F(LinuxExtension, TheHostSetsTheWindowTitle) {
    ASSERT_NE(ext->setWindowTitle, nullptr);
    start(0);
    EXPECT_EQ(host.windowTitle(), "Quavertix: Normal level of detail");
    ext->setWindowTitle("quavertix - Ünsere Band - Straße");
    EXPECT_EQ(host.windowTitle(), "quavertix - Ünsere Band - Straße");
    stop();
    start(1);
    EXPECT_EQ(host.windowTitle(), "quavertix - Ünsere Band - Straße");
    // Cut at a character, not inside one: 254 bytes of 'a' and a two-byte
    // letter leave 254.
    std::string longTitle(254, 'a');
    longTitle += "é and more";
    ext->setWindowTitle(longTitle.c_str());
    EXPECT_EQ(host.windowTitle(), std::string(254, 'a'));
    ext->setWindowTitle(nullptr);
    EXPECT_EQ(host.windowTitle(), "Quavertix: Very low level of detail");
    ext->setWindowTitle("");
    EXPECT_EQ(host.windowTitle(), "Quavertix: Very low level of detail");
}

// Fullscreen on an X display without a window manager (ctest host_sdl_x11
// runs this under Xvfb): nobody grants the request, so the window covers the
// display by itself; the viewport follows what the window really has, both
// ways.
TEST_F(LinuxExtension, FullscreenWithoutAWindowManagerCoversTheDisplay) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) GTEST_SKIP() << "needs an X display";
    start(0);
    renderWith(100);
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &display), 0);
    // What the X server has, and what the plug-in draws into.
    auto expectSize = [&](int width, int height, const char* when) {
        for (int frame = 0; frame < 3; ++frame) {
            host.pump();
            renderWith(100);
        }
        int realWidth = 0, realHeight = 0;
        ASSERT_TRUE(x11WindowSize(window, realWidth, realHeight));
        EXPECT_EQ(realWidth, width) << when;
        EXPECT_EQ(realHeight, height) << when;
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], width) << when;
        EXPECT_EQ(viewport[3], height) << when;
    };
    expectSize(450, 450, "windowed");
    EXPECT_EQ(ext->toggleFullscreen(), 1);
    expectSize(display.w, display.h, "fullscreen");
    EXPECT_EQ(ext->toggleFullscreen(), 0);
    expectSize(450, 450, "windowed again");
}

TEST_F(LinuxExtension, WithoutOpenGLTheModuleStillAnswersEveryCall) {
    // SDL then cannot give the window a GL surface.
    setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
    setenv("SDL_VIDEO_GL_DRIVER", "/nonexistent/libGL.so", 1);
    start(0);
    unsetenv("SDL_VIDEO_EGL_DRIVER");
    unsetenv("SDL_VIDEO_GL_DRIVER");
    const std::vector<MessageBoxCall> boxes = host.takeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error registering window class");
    EXPECT_EQ(boxes[0].caption, "Opps");
    EXPECT_FALSE(boxes[0].ownedByHost) << "owned by the plug-in's window";
    EXPECT_TRUE(host.windowOpen());
    EXPECT_EQ(host.render(running), 0);
    host.resizeClient(640, 480);
    EXPECT_EQ(host.render(running), 0);
    QxFrameState state{};
    EXPECT_EQ(ext->getFrameState(&state), 1) << "the scene runs without drawing";

    // Without a context the new size was not remembered: the next window
    // (with OpenGL again) opens as the last one did.
    stop();
    start(0);
    int32_t width = 0, height = 0;
    host.clientSize(width, height);
    EXPECT_EQ(width, 450);
    EXPECT_EQ(height, 450);
    EXPECT_TRUE(host.takeMessageBoxes().empty());
}

// A window on a display asks for multisampling (Xvfb's software renderer has
// it); an off-screen one draws without, as the pictures of the tests and of
// offline rendering always were.
TEST_F(LinuxExtension, WindowsOnADisplayAreMultisampledOffScreenOnesAreNot) {
    start(0);
    int buffers = -1;
    ASSERT_EQ(SDL_GL_GetAttribute(SDL_GL_MULTISAMPLEBUFFERS, &buffers), 0) << SDL_GetError();
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver == "offscreen") {
        EXPECT_EQ(buffers, 0);
    } else {
        EXPECT_EQ(buffers, 1) << driver;
        int samples = 0;
        SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        EXPECT_GE(samples, 2) << driver;
    }
}

TEST_F(LinuxExtension, WindowGeometryTakesEffectAtTheNextInit) {
    ext->setWindowGeometry(40, 30, 320, 240);
    start(0);
    int32_t left = 0, top = 0, width = 0, height = 0;
    host.position(left, top);
    host.clientSize(width, height);
    EXPECT_EQ(left, 40);
    EXPECT_EQ(top, 30);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    renderWith(100);
    Frame frame;
    ASSERT_TRUE(host.lastFrame(frame));
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 240);
}

TEST_F(LinuxExtension, HostClockIsUsedUntilTheHooksAreCleared) {
    int32_t readings = 0;
    QxHostHooks hooks{};
    hooks.clockMs = countingClock;
    hooks.user = &readings;
    ext->setHostHooks(&hooks);
    start(0);
    renderWith(100);
    EXPECT_GT(readings, 0);

    ext->setHostHooks(nullptr);
    const int32_t before = readings;
    renderWith(100);
    EXPECT_EQ(readings, before);
}

TEST_F(LinuxExtension, FullscreenTogglesAndGivesTheWindowItsSizeBack) {
    EXPECT_EQ(ext->toggleFullscreen(), 0) << "no window yet";
    start(0);
    ASSERT_EQ(ext->toggleFullscreen(), 1);
    host.pump();
    int32_t width = 0, height = 0;
    host.clientSize(width, height);
    EXPECT_GT(width, 450);
    EXPECT_EQ(host.render(running), 0);

    EXPECT_EQ(ext->toggleFullscreen(), 0);
    host.pump();
    host.clientSize(width, height);
    EXPECT_EQ(width, 450);
    EXPECT_EQ(height, 450);
}

TEST_F(LinuxExtension, ForwardedKeysHaveOneRegisteredEventType) {
    const uint32_t type = ext->forwardedKeyEventType();
    EXPECT_GE(type, static_cast<uint32_t>(SDL_USEREVENT));
    EXPECT_LT(type, static_cast<uint32_t>(SDL_LASTEVENT));
    EXPECT_EQ(ext->forwardedKeyEventType(), type);
}

int32_t virtualClock(void* user) { return static_cast<int32_t>(*static_cast<double*>(user)); }

TEST_F(LinuxExtension, BeatsHandedInAheadPutTheIntegerBeatsOnThem) {
    // A render-like host: a virtual clock at 60 frames a second, the beats of
    // a 120 BPM track known in advance and handed in up to 4 s ahead.
    double now = 5000.0;
    QxHostHooks hooks{};
    hooks.clockMs = virtualClock;
    hooks.user = &now;
    ext->setHostHooks(&hooks);
    ext->setBeatLock(1, 0.5f);
    start(1);
    const double firstBeat = 5250.0, period = 500.0;
    int handedIn = 0;
    double previousBeat = 0, previousTime = 0;
    int checked = 0;
    for (int frame = 0; frame < 600; ++frame) {
        now = 5000.0 + frame * 1000.0 / 60.0;
        for (; firstBeat + handedIn * period <= now + 4000.0; ++handedIn) {
            ext->submitBeat(firstBeat + handedIn * period, -1.0f);
        }
        renderWith(40);
        QxFrameState state{};
        ASSERT_EQ(ext->getFrameState(&state), 1);
        // Where the position crosses an integer, the crossing (interpolated
        // between the frames) lies within a frame of a beat, after six beats.
        if (frame > 0 && std::floor(state.beatPosition) != std::floor(previousBeat) && now > firstBeat + 6 * period) {
            const double crossing = std::floor(state.beatPosition);
            const double at = previousTime + (crossing - previousBeat) / (state.beatPosition - previousBeat) *
                                                  (now - previousTime);
            const double offBeat = std::remainder(at - firstBeat, period);
            EXPECT_LT(std::fabs(offBeat), 1000.0 / 60.0) << "crossing at " << at;
            ++checked;
        }
        previousBeat = state.beatPosition;
        previousTime = now;
    }
    EXPECT_GT(checked, 10);

    // Turned off, the tempo estimate drives the clock again: a silent frame
    // steps it by 0.15 once more.
    ext->setBeatLock(0, 0.5f);
    renderWith(40);  // the hand-over frame
    QxFrameState state{};
    ext->getFrameState(&state);
    const float beat = state.beatPosition;
    renderWith(0);
    ext->getFrameState(&state);
    EXPECT_EQ(state.beatPosition, beat + 0.15f);
}

TEST_F(LinuxExtension, TheLockedDancerMovesNoFasterThanTwiceTheFreeOne) {
    // 12 s of a 120 BPM pulse, danced with the clock alone and locked to the
    // pulse's beats with the default accent: the largest move of any joint
    // from one frame to the next, locked, is at most twice the free one's.
    float largest[2] = {0, 0};
    for (int locked = 0; locked < 2; ++locked) {
        double now = 5000.0;
        QxHostHooks hooks{};
        hooks.clockMs = virtualClock;
        hooks.user = &now;
        hooks.useFixedSeed = 1;
        hooks.fixedSeed = 11;
        ext->setHostHooks(&hooks);
        ext->setBeatLock(locked, 0.5f);
        start(1);
        float previous[25][3] = {};
        int handedIn = 0;
        for (int frame = 0; frame < 720; ++frame) {
            now = 5000.0 + frame * 1000.0 / 60.0;
            for (; 5000.0 + handedIn * 500.0 <= now + 1000.0; ++handedIn) ext->submitBeat(5000.0 + handedIn * 500.0, 0.8f);
            const double sinceBeat = std::fmod(now - 5000.0, 500.0);
            renderWith(sinceBeat < 60.0 ? 200 : 30);
            QxFrameState state{};
            ASSERT_EQ(ext->getFrameState(&state), 1);
            if (frame > 120) {
                for (int j = 0; j < 25; ++j) {
                    const float dx = state.joints[j][0] - previous[j][0], dy = state.joints[j][1] - previous[j][1],
                                dz = state.joints[j][2] - previous[j][2];
                    largest[locked] = std::max(largest[locked], std::sqrt(dx * dx + dy * dy + dz * dz));
                }
            }
            std::memcpy(previous, state.joints, sizeof previous);
        }
        stop();
    }
    EXPECT_GT(largest[0], 0.0f);
    EXPECT_LE(largest[1], 2.0f * largest[0]) << "locked " << largest[1] << ", free " << largest[0];
}

}  // namespace qx::test
