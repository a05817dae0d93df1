// The extension table that vis_Quavertix.so offers Linux hosts.
#include <cmath>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "sdl_host_driver.h"

namespace qx::test {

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
    EXPECT_EQ(ext->version, 1);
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

}  // namespace qx::test
