// The parsed command line of the program: which command runs and with which
// options. Parsing never exits; the caller prints the error and exits with 2.
#pragma once

#include <string>
#include <vector>

namespace qx {

enum class Command { demo, play, capture, render, listDevices, help, version };

// Where the dancer's beats come from: aubio's tracker on the audio the
// program hears (the default), the plug-in's own tracker on the spectrum, or
// the plug-in's clock alone with no lock.
enum class BeatSource { aubio, own, spec };

// The accent strength the program asks for when --accent is not given.
constexpr float defaultAccent = 0.7f;

struct CommandLine {
    Command command = Command::demo;
    std::vector<std::string> files;  // play: the playlist; render: at most one
    bool demoTrack = false;          // render --demo
    std::string output;              // render -o
    std::string device;              // capture --device
    std::string tracePath;
    int width = 1280;
    int height = 720;
    bool sizeGiven = false;
    int fps = 60;
    double start = 0.0;
    double seconds = -1.0;  // < 0: to the end
    int lod = 3;
    int quality = 2;  // render: drawn at this many times the size, then averaged down
    bool qualityGiven = false;
    bool overwrite = false;  // render: a PNG directory's old frames may be replaced
    int jobs = 0;            // render: drawing processes (0: the default for the machine)
    bool fullscreen = false;
    bool seedGiven = false;
    unsigned seed = 0;
    bool verbose = false;
    BeatSource beatSource = BeatSource::aubio;
    float accent = defaultAccent;  // 0..1
};

// Returns false with a one-line description of the problem in `error`.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);

// The --help text: commands, every option and every key.
const char* usageText();

}  // namespace qx
