/*
 * Turns the program's arguments into a filled CommandLine, or into one error message, and holds
 * the help text. The command is fixed first, from the first argument. After a scan for help and
 * version, a single loop looks each option up in a table that says whether it takes a value and
 * which commands accept it, then an if chain checks the value and stores it. Rules that depend on
 * the whole line, such as how many files a command takes, are tested last, once every argument has
 * been read.
 */
#include "app/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qx {

namespace {

// Which commands take an option, as a bit per Command.
constexpr unsigned bit(Command c) { return 1u << static_cast<unsigned>(c); }
// These masks keep the table short: `windowed` is the commands that open a window, `dancing` adds
// render to them. A new Command has to be added to a mask, or to single rows, before its options
// are accepted.
constexpr unsigned windowed = bit(Command::demo) | bit(Command::play) | bit(Command::capture);
constexpr unsigned dancing = windowed | bit(Command::render);

// One row per option. `commands` is a mask of bit() values, and ~0u lets an option through for
// every command.
struct OptionSpec {
    const char* name;
    bool takesValue;
    unsigned commands;
};

// The lookup compares full names, so abbreviations are not recognised, and `-o` is turned into
// `--output` before it gets here. A new option needs a row here and a branch in the chain of
// parseCommandLine: with the row alone it would be accepted and do nothing.
const OptionSpec optionSpecs[] = {
    {"--lod", true, dancing},
    {"--size", true, dancing},
    {"--fullscreen", false, windowed},
    {"--seed", true, dancing},
    {"--trace", true, dancing},
    {"--verbose", false, ~0u},
    {"--fps", true, bit(Command::render) | bit(Command::demo)},
    {"--start", true, bit(Command::render) | bit(Command::demo)},
    {"--seconds", true, bit(Command::render) | bit(Command::demo)},
    {"--output", true, bit(Command::render)},
    {"--demo", false, bit(Command::render)},
    {"--quality", true, bit(Command::render) | bit(Command::demo)},
    {"--overwrite", false, bit(Command::render)},
    {"--jobs", true, bit(Command::render)},
    {"--device", true, bit(Command::capture)},
    {"--beat", true, dancing},
    {"--accent", true, dancing},
};

// Gives the wording for the "does not apply to" error. Demo has no command word of its own, hence
// "the demo".
const char* commandName(Command c) {
    switch (c) {
    case Command::demo: return "the demo";
    case Command::play: return "play";
    case Command::capture: return "capture";
    case Command::render: return "render";
    default: return "this command";
    }
}

// Accepts text only if all of it is a decimal number within low to high, both included. On failure
// `value` keeps what it held.
bool parseInt(const std::string& text, long low, long high, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so an old error left
    // there would make a good number fail.
    errno = 0;
    long v = strtol(text.c_str(), &end, 10);
    // The test on `end` refuses trailing text: "12x" stops at the x. It also catches text with no
    // digits, where `end` stays at the first character.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    value = v;
    return true;
}

// About 115 days: longer than any recording, short enough to count in frames.
constexpr double maxSeconds = 1.0e7;

// Fractions and exponents are accepted, so "1.5e3" gives 1500. strtod also reads "inf" and "nan"
// and returns infinity on overflow; the isfinite test turns all of these away, which is why errno
// is not needed here.
bool parseSeconds(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v) || v < 0.0 || v > maxSeconds) return false;
    value = v;
    return true;
}

// Splits at the first x or X, so "1280x720" gives 1280 and 720. "x720" fails on its empty first
// half and "1x2x3" on the rest "2x3". Both halves are parsed before either is stored, so a refused
// size leaves width and height as they were.
bool parseSize(const std::string& text, int& width, int& height) {
    size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    long w = 0, h = 0;
    if (!parseInt(text.substr(0, x), 16, 7680, w) || !parseInt(text.substr(x + 1), 16, 4320, h)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

// Returns false with `error` set at the first problem found; `out` may then hold the options read
// up to that point. `error` is not touched on success.
bool parseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error) {
    out = CommandLine();
    int i = 1;
    if (i < argc) {
        const char* first = argv[i];
        if (strcmp(first, "play") == 0) { out.command = Command::play; ++i; }
        else if (strcmp(first, "capture") == 0) { out.command = Command::capture; ++i; }
        else if (strcmp(first, "render") == 0) { out.command = Command::render; ++i; }
        else if (first[0] != '-') {
            // Only the first argument can name a command. One that starts with a dash leaves the
            // command at its default and is read again by the option loop.
            error = std::string("unknown command '") + first + "' (try --help)";
            return false;
        }
    }
    // Options that stand alone take over whatever else is on the line.
    for (int k = 1; k < argc; ++k) {
        // Every argument is looked at, including those that would be another option's value, and
        // nothing has been validated yet, so a wrong option elsewhere does not keep the help from
        // showing.
        if (strcmp(argv[k], "--help") == 0 || strcmp(argv[k], "-h") == 0) { out.command = Command::help; return true; }
    }
    // A second pass, so that help wins over version whichever comes first on the line.
    for (int k = 1; k < argc; ++k) {
        if (strcmp(argv[k], "--version") == 0) { out.command = Command::version; return true; }
    }
    // Options are checked against this copy, the command as typed. `out.command` may still change
    // below, as when play without files becomes the demo; options of the demo alone are refused
    // there all the same.
    Command command = out.command;
    bool listDevices = false;
    bool outputGiven = false;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--list-devices") { listDevices = true; continue; }
        // A lone "-" counts as a file name, the one the usage text gives to standard input.
        if (arg.empty() || arg[0] != '-' || arg == "-") {
            out.files.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        // Only long options can carry their value after "=". The split is at the first one, so
        // "--trace=a=b.csv" names the file "a=b.csv".
        if (arg.compare(0, 2, "--") == 0) {
            size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
        } else if (arg == "-o") {
            name = "--output";
        }
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : optionSpecs) {
            if (name == s.name) option = &s;
        }
        if (option == nullptr) {
            error = "unknown option '" + arg + "' (try --help)";
            return false;
        }
        if ((option->commands & bit(command)) == 0) {
            error = std::string(option->name) + " does not apply to " + commandName(command);
            return false;
        }
        if (option->takesValue && !inlineValue) {
            if (i + 1 >= argc) {
                error = std::string(option->name) + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, even with a leading dash. "--seed
            // -5" therefore fails on the range of the seed and not as an unknown option "-5".
            value = argv[++i];
        } else if (!option->takesValue && inlineValue) {
            error = std::string(option->name) + " takes no value";
            return false;
        }
        long number = 0;
        if (name == "--lod") {
            if (!parseInt(value, 1, 5, number)) { error = "--lod takes 1 to 5, not '" + value + "'"; return false; }
            out.lod = static_cast<int>(number);
        } else if (name == "--size") {
            if (!parseSize(value, out.width, out.height)) {
                error = "--size takes WIDTHxHEIGHT from 16x16 to 7680x4320, not '" + value + "'";
                return false;
            }
            out.sizeGiven = true;
        } else if (name == "--fullscreen") {
            out.fullscreen = true;
        } else if (name == "--seed") {
            if (!parseInt(value, 0, 4294967295L, number)) { error = "--seed takes a number from 0 to 4294967295, not '" + value + "'"; return false; }
            out.seed = static_cast<unsigned>(number);
            out.seedGiven = true;
        } else if (name == "--trace") {
            if (value.empty()) { error = "--trace needs a file name"; return false; }
            out.tracePath = value;
        } else if (name == "--verbose") {
            out.verbose = true;
        } else if (name == "--fps") {
            if (!parseInt(value, 1, 240, number)) { error = "--fps takes 1 to 240, not '" + value + "'"; return false; }
            out.fps = static_cast<int>(number);
        } else if (name == "--start") {
            if (!parseSeconds(value, out.start)) {
                error = "--start takes seconds from 0 to 10000000, not '" + value + "'";
                return false;
            }
        } else if (name == "--seconds") {
            // parseSeconds lets 0 through, which suits --start, but a length of 0 is refused here.
            if (!parseSeconds(value, out.seconds) || out.seconds <= 0.0) {
                error = "--seconds takes a number of seconds above 0 and up to 10000000, not '" + value + "'";
                return false;
            }
        } else if (name == "--output") {
            if (value.empty()) { error = "-o needs a file or directory name"; return false; }
            out.output = value;
            outputGiven = true;
        } else if (name == "--demo") {
            out.demoTrack = true;
        } else if (name == "--quality") {
            if (!parseInt(value, 1, 4, number)) { error = "--quality takes 1 to 4, not '" + value + "'"; return false; }
            out.quality = static_cast<int>(number);
            out.qualityGiven = true;
        } else if (name == "--overwrite") {
            out.overwrite = true;
        } else if (name == "--jobs") {
            if (!parseInt(value, 1, 64, number)) { error = "--jobs takes 1 to 64, not '" + value + "'"; return false; }
            out.jobs = static_cast<int>(number);
        } else if (name == "--device") {
            out.device = value;
        } else if (name == "--beat") {
            if (value == "aubio") out.beatSource = BeatSource::aubio;
            else if (value == "own") out.beatSource = BeatSource::own;
            else if (value == "spec") out.beatSource = BeatSource::spec;
            else { error = "--beat takes aubio, own or spec, not '" + value + "'"; return false; }
        } else if (name == "--accent") {
            char* end = nullptr;
            // `end` stays null for an empty value because strtod is not called, so the empty test
            // below has to come before `*end` is read. The range is written as a negated condition
            // so that NaN, for which both comparisons are false, is refused too.
            double v = value.empty() ? -1.0 : strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || !(v >= 0.0 && v <= 1.0)) {
                error = "--accent takes a number from 0 to 1, not '" + value + "'";
                return false;
            }
            out.accent = static_cast<float>(v);
        }
    }
    if (listDevices) {
        // The demo is the command when no command word was given, so "play --list-devices" is
        // refused here, and so is any file name.
        if (command != Command::demo || !out.files.empty()) {
            error = "--list-devices stands alone";
            return false;
        }
        out.command = Command::listDevices;
        return true;
    }
    switch (command) {
    case Command::demo:
        // A command word placed after an option ends up here: in "--lod 3 play" the first argument
        // is an option, the command stays the demo, and "play" is collected as a file and reported
        // as an unknown command.
        if (!out.files.empty()) {
            error = "unknown command '" + out.files[0] + "' (try --help)";
            return false;
        }
        break;
    case Command::play:
        // Without files (a launch from the desktop's menu), the demo track.
        if (out.files.empty()) out.command = Command::demo;
        break;
    case Command::capture:
        if (!out.files.empty()) { error = "capture takes no files (did you mean play?)"; return false; }
        break;
    case Command::render:
        // Counts the sources, with the demo track as one: a file together with --demo makes 2,
        // neither makes 0, and both are refused.
        if (out.files.size() + (out.demoTrack ? 1 : 0) != 1) {
            error = "render takes one audio file or --demo";
            return false;
        }
        if (!outputGiven) { error = "render needs -o OUT (a .mp4 file or a directory for PNG frames)"; return false; }
        break;
    // Help and version have already returned, so only the four commands above reach this switch.
    default:
        break;
    }
    return true;
}

// Returns a string literal, so the caller must not free it. QX_PLUGIN_INSTALL_DIR has to be a
// string literal as well, since it is joined to its neighbours at compile time. The ranges given
// here are typed by hand and must be changed together with the checks in parseCommandLine.
const char* usageText() {
    return
        "Usage:\n"
        "  quavertix [OPTIONS]                      the dancer on the built-in demo track\n"
        "  quavertix play [FILE...] [OPTIONS]       play audio files in order (none: the demo track)\n"
        "  quavertix capture [--device NAME] [OPTIONS]  dance to a capture device\n"
        "  quavertix render [FILE | --demo] -o OUT [OPTIONS]  render a video offline\n"
        "  quavertix --list-devices                 list playback and capture devices\n"
        "\n"
        "Audio files: anything FFmpeg decodes (WAV, FLAC, MP3, Ogg, Opus, AAC/.m4a, tracker\n"
        "modules...), any channel count and sample rate; FILE - reads standard input.\n"
        "\n"
        "Options:\n"
        "  --lod N           level of detail 1 to 5 (default 3, Normal)\n"
        "  --size WxH        window size (default 450x450; 100x100 at --lod 1, 200x200\n"
        "                    at --lod 2) or video size (default 1280x720)\n"
        "  --fullscreen      start the window fullscreen\n"
        "  --seed N          fix the plug-in's random generator\n"
        "  --trace FILE.csv  write one row per frame: frame, time, energy, beat, tempo,\n"
        "                    frame rate and the 25 joint positions\n"
        "  --beat SOURCE     where the dancer's beats come from: aubio (default; aubio's\n"
        "                    beat tracker on the audio as it is heard, and for render\n"
        "                    the whole stretch analysed first), own (the plug-in's own\n"
        "                    tracker on the spectrum) or spec (no beat lock: the\n"
        "                    plug-in's tempo estimate alone)\n"
        "  --accent X        with a beat lock, how much the dancer slows into each beat\n"
        "                    to hit its pose, 0 (not at all) to 1 (default 0.7)\n"
        "  --verbose         show the plug-in's diagnostics and more of the program's\n"
        "  --help, -h        show this help\n"
        "  --version         show the version\n"
        "  --list-devices    list audio devices (capture lists monitor sources too)\n"
        "  --device NAME     capture: the capture device (default: the system's)\n"
        "  -o, --output OUT  render: a .mp4 (H.264 and AAC), .mkv or .mov file, or a\n"
        "                    directory (or a name ending in /) for numbered PNG frames\n"
        "  --demo            render: the built-in demo track instead of a file\n"
        "  --fps N           render: frames per second (default 60)\n"
        "  --start S         render: start S seconds into the audio (default 0)\n"
        "  --seconds S       render: render S seconds (default: to the end)\n"
        "  --quality N       render: draw at N times the size each way and average down\n"
        "                    for smooth edges, 1 to 4 (default 2; 1 is the fastest)\n"
        "  --overwrite       render: replace the frame-*.png of an earlier render in\n"
        "                    the directory (otherwise a non-empty one is refused)\n"
        "  --jobs N          render: draw the frames in N processes at once, 1 to 64\n"
        "                    (default: the processors it may use, at most 8; the\n"
        "                    frames are the same for every N)\n"
        "\n"
        "Keys in the window:\n"
        "  Escape            quit (so does closing the window)\n"
        "  F, F11            toggle fullscreen\n"
        "  1 to 5            restart the dancer at that level of detail\n"
        "  Space             pause and resume\n"
        "  Left, Right       seek 5 seconds back or forward\n"
        "  Z X C V B         previous, play, pause, stop, next in the playlist\n"
        "\n"
        "Environment:\n"
        "  QUAVERTIX_PLUGIN  path of vis_Quavertix.so (default: next to the program,\n"
        "                    then " QX_PLUGIN_INSTALL_DIR ")\n"
        "\n"
        "Exit status: 0 done, 1 failed, 2 bad usage.\n";
}

}  // namespace qx
