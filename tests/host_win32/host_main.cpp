// quavertix_host.exe: runs one module of vis_Quavertix.dll the way a media
// player does, with synthetic spectra at a steady frame rate, and can save
// the last frame as a PNG.
//   quavertix_host [--dll PATH] [--module N] [--frames N] [--fps N] [--png FILE]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "png_writer.h"
#include "win32_host.h"

// Reads the options, loads the library through `Win32Host`, and takes one module through Init, a
// paced loop of Render calls and Quit. Each turn pumps messages and fills a fresh spectrum before
// rendering. The exit code is 2 for bad usage, 1 when loading, Init or the PNG fails, and 0
// otherwise.
int main(int argc, char** argv) {
    std::string dll = "vis_Quavertix.dll";
    std::string png;
    int module = 0;
    int frames = 100;
    int fps = 30;
    for (int i = 1; i < argc; ++i) {
        // An option in last place has no value, matches no branch below and ends in the usage
        // message.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--dll") && hasValue) dll = argv[++i];
        else if (!std::strcmp(argv[i], "--module") && hasValue) module = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && hasValue) frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--fps") && hasValue) fps = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--png") && hasValue) png = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--dll PATH] [--module N] [--frames N] [--fps N] [--png FILE]\n", argv[0]);
            return 2;
        }
    }
    // Keeps the division for the frame period from dividing by zero.
    if (fps < 1) fps = 1;

    qx::host::Win32Host host;
    std::string error;
    if (!host.load(dll, error)) {
        std::fprintf(stderr, "host: %s\n", error.c_str());
        return 1;
    }
    ModuleRecord* record = host.header()->getModule(module);
    if (record == nullptr) {
        std::fprintf(stderr, "host: no module %d\n", module);
        return 1;
    }
    host.prepare(record);
    if (record->Init(record) != 0) {
        std::fprintf(stderr, "host: Init failed\n");
        return 1;
    }
    // Whole milliseconds: 30 frames per second give 33, and rates above 1000 give 0, which means
    // no waiting.
    const DWORD period = 1000 / fps;
    DWORD next = GetTickCount();
    int frame = 0;
    for (; frame < frames; ++frame) {
        host.pump();
        if (host.takeQuit()) break;
        qx::host::Win32Host::fillSpectrum(record, frame, fps);
        record->Render(record);
        // The deadline moves on from the last deadline, not from now, so a slow frame is made up
        // by shorter sleeps after it.
        next += period;
        const DWORD now = GetTickCount();
        // The signed difference tells late from early, also when the tick counter wraps. With
        // `next` 1033 and `now` 1040 it is -7 and there is no sleep; unsigned, it would be a wait
        // of weeks.
        if (static_cast<int32_t>(next - now) > 0) Sleep(next - now);
    }
    std::vector<unsigned char> rgba;
    int32_t width = 0, height = 0;
    int status = 0;
    if (!png.empty()) {
        if (!host.lastFrame(rgba, width, height) || !qx::test::writeStoredPng(png, rgba.data(), width, height)) {
            std::fprintf(stderr, "host: no frame written to %s\n", png.c_str());
            status = 1;
        }
    }
    record->Quit(record);
    host.pump();
    // Collected after Quit and a last pump, so boxes raised during shutdown are printed too.
    for (const qx::host::InterceptedBox& box : host.takeBoxes())
        std::fprintf(stderr, "host: message box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
    std::fprintf(stderr, "host: %d frames\n", frame);
    return status;
}
