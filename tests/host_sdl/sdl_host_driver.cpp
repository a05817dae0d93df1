#include "sdl_host_driver.h"

namespace qx::test {

std::vector<MessageBoxCall> messageBoxes;

std::unique_ptr<HostDriver> makeHostDriver() { return std::make_unique<SdlHostDriver>(); }

}  // namespace qx::test

// Spy: the plug-in's message boxes end up here instead of on the screen.
extern "C" int SDL_ShowSimpleMessageBox(Uint32, const char* title, const char* message, SDL_Window* window) {
    qx::test::messageBoxes.push_back({window == nullptr, message ? message : "", title ? title : ""});
    return 0;
}
