// Runs `quavertix` as a user would, headless, and checks what comes out:
// videos, frames, traces, messages and exit statuses.
#include "app/rhythm_tracks.h"
#include "audio_fixtures.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qx {
namespace {

ProgramResult quavertixWith(const std::string& plugin, std::vector<std::string> args);
bool frameShowsSomething(const std::string& rgb);

// The real plug-in as soon as it draws something; until its scene does, the
// stand-in that draws a few boxes, so the program's side is still tested.
// The real one is always run by the RealPlugin tests below.
const std::string& pluginUnderTest() {
    // The trial render runs once, at the first call, and later calls reuse its answer. It must go
    // through quavertixWith, which sets QUAVERTIX_PLUGIN itself: without that, quavertix() would
    // call this function again while the static is still being initialised.
    static std::string chosen = [] {
        std::string dir = makeTempDirectory();
        ProgramResult r = quavertixWith(QX_REAL_PLUGIN, {"render", "--demo", "-o", dir + "/", "--size", "64x48", "--fps",
                                                         "10", "--start", "30", "--seconds", "0.5", "--seed", "1"});
        // Half a second at 10 frames a second gives frames 0 to 4, so this is the last one, with
        // the scene as far along as the trial goes.
        std::string png = readWholeFile(dir + "/frame-000004.png");
        bool draws = false;
        if (r.exitCode == 0 && !png.empty()) {
            ProgramRun run;
            run.args = {"-v", "error", "-i", dir + "/frame-000004.png", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"};
            draws = frameShowsSomething(runCommand("/usr/bin/ffmpeg", run).out);
        }
        // There is no fixture around this code to remove the directory, so it is done by hand.
        ProgramRun clean;
        clean.args = {"-rf", dir};
        runCommand("/bin/rm", clean);
        fprintf(stderr, "program tests run against the %s plug-in\n", draws ? "real" : "stand-in");
        return std::string(draws ? QX_REAL_PLUGIN : QX_FAKE_PLUGIN);
    }();
    return chosen;
}

// Something is drawn: the frame holds several clearly different colours.
bool frameShowsSomething(const std::string& rgb) {
    // Keeps the top four bits of each channel, so slight noise or compression does not count as a
    // new colour: 255, 128, 16 becomes 0xF81. An empty or cut picture gives few colours and so
    // false.
    std::set<unsigned> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        colours.insert((static_cast<unsigned char>(rgb[i]) >> 4) << 8 | (static_cast<unsigned char>(rgb[i + 1]) >> 4) << 4 |
                       (static_cast<unsigned char>(rgb[i + 2]) >> 4));
    }
    return colours.size() >= 4;
}

// Headless, with the plug-in under test and no sanitizer noise from the
// graphics drivers.
ProgramRun headless(std::vector<std::string> args) {
    // The display variables are taken away so that a developer's own desktop does not change the
    // result. live() starts from this and then puts its own video driver in place of the removed
    // one.
    ProgramRun run;
    run.args = std::move(args);
    run.env["DISPLAY"] = unsetVariable;
    run.env["WAYLAND_DISPLAY"] = unsetVariable;
    run.env["SDL_VIDEODRIVER"] = unsetVariable;
    run.env["ASAN_OPTIONS"] = "detect_leaks=0";
    return run;
}

ProgramResult quavertix(const ProgramRun& run) {
    // Works on a copy, so a caller can change its ProgramRun and run it again. A plug-in already
    // named in the environment wins, and then the trial render of pluginUnderTest is not needed.
    ProgramRun withPlugin = run;
    if (withPlugin.env.count("QUAVERTIX_PLUGIN") == 0) withPlugin.env["QUAVERTIX_PLUGIN"] = pluginUnderTest();
    return runCommand(QX_PROGRAM, withPlugin);
}

ProgramResult quavertixWith(const std::string& plugin, std::vector<std::string> args) {
    ProgramRun run = headless(std::move(args));
    run.env["QUAVERTIX_PLUGIN"] = plugin;
    return quavertix(run);
}

// For helper programs, which keep the display settings and get no plug-in path. The exit status is
// left to the caller to look at.
ProgramResult tool(const std::string& program, std::vector<std::string> args) {
    ProgramRun run;
    run.args = std::move(args);
    return runCommand(program, run);
}

std::string ffprobe(const std::string& file, const std::string& stream, const std::string& entry) {
    // The output options reduce the answer to the bare value, and -count_frames makes ffprobe
    // decode the stream, so nb_read_frames is a real count and not what the header claims.
    ProgramResult r = tool("/usr/bin/ffprobe", {"-v", "error", "-select_streams", stream, "-count_frames", "-show_entries",
                                                "stream=" + entry, "-of", "default=noprint_wrappers=1:nokey=1", file});
    // A failed probe leaves an empty string, which differs from the expected names and reads as 0
    // in atof, so the caller's check fails.
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

int lineCount(const std::string& text) {
    // Counts line ends, so a last line without one is not counted: "a\nb" is 1. A check for one
    // line therefore also asks that the message end with a newline.
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir = makeTempDirectory();
        // A fatal failure here keeps the test's body from running, so no test writes to paths
        // built on an empty name.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        // After a failure the directory stays, so its videos, traces and logs can be looked at.
        // This also keeps rm from running when no directory was made.
        if (!HasFailure()) tool("/bin/rm", {"-rf", dir});
    }
    std::string dir;
};

TEST_F(Program, HelpListsEveryOptionAndKey) {
    ProgramResult r = quavertix(headless({"--help"}));
    EXPECT_EQ(r.exitCode, 0);
    const char* expected[] = {"play [FILE...]", "capture", "render", "--list-devices", "--lod", "--size", "--fullscreen",
                              "--seed", "--trace", "--verbose", "--help", "--version", "--device", "-o, --output",
                              "--demo", "--fps", "--start", "--seconds", "--quality", "--overwrite", "--jobs", "--beat", "--accent", "Escape", "F, F11", "1 to 5", "Space",
                              "Left, Right", "Z X C V B", "QUAVERTIX_PLUGIN", "Exit status"};
    for (const char* text : expected) EXPECT_NE(r.out.find(text), std::string::npos) << text;

    ProgramResult v = quavertix(headless({"--version"}));
    EXPECT_EQ(v.exitCode, 0);
    // A search backwards from position 0 can match just at the start, so this asks whether the
    // text begins with the words. The same form is used throughout for prefixes.
    EXPECT_EQ(v.out.rfind("quavertix 0.", 0), 0u) << v.out;
}

TEST_F(Program, BadUsageGetsOneLineAndStatusTwo) {
    // Wrong values, unknown words, missing arguments, an odd video size and options given to the
    // wrong command. They end with status 2, where a failure during the work itself gives 1.
    const std::vector<std::vector<std::string>> cases = {
        {"--lod", "7"},
        {"--size", "big"},
        {"--size", "10x10"},
        {"--bogus"},
        {"dance"},
        {"render", "--demo"},
        {"render", "-o", "x.mp4"},
        {"render", "a.wav", "--demo", "-o", "x.mp4"},
        {"render", "--demo", "-o", "x.mp4", "--fps", "0"},
        {"render", "--demo", "-o", "x.mp4", "--seconds", "-1"},
        {"render", "--demo", "-o", "x.mp4", "--start", "9999"},
        {"render", "--demo", "-o"},
        {"render", "--demo", "-o", "x.mp4", "--size", "641x361"},
        {"render", "--demo", "-o", "x.mp4", "--quality", "5"},
        {"render", "--demo", "-o", "x.mp4", "--jobs", "0"},
        {"play", "a.wav", "-o", "x.mp4"},
        {"capture", "a.wav"},
        {"--list-devices", "play", "a.wav"},
        {"--beat", "kicks"},
        {"render", "--demo", "-o", "x.mp4", "--accent", "2"},
        {"--accent"},
    };
    for (const auto& args : cases) {
        ProgramRun run = headless(args);
        // Several cases name a relative x.mp4; should the program accept one of them by mistake,
        // the video lands in the temporary directory.
        run.cwd = dir;
        ProgramResult r = quavertix(run);
        // Joins the arguments for the failure message, since the loop would otherwise not tell
        // which case failed.
        std::string shown;
        for (const std::string& a : args) shown += a + " ";
        EXPECT_EQ(r.exitCode, 2) << shown << r.err;
        EXPECT_EQ(lineCount(r.err), 1) << shown << r.err;
        EXPECT_EQ(r.err.rfind("quavertix: ", 0), 0u) << shown << r.err;
    }
}

// What the help and the messages say is what the program does.
TEST_F(Program, TextsTellTheTruth) {
    // A text that must appear and one that must not, the second being a wording that would promise
    // something the program does not do.
    struct Case {
        std::vector<std::string> args;
        const char* says;
        const char* neverSays;
    };
    const Case cases[] = {
        {{"--help"}, "window size (default 450x450", "window or video size (default 1280x720)"},
        {{"render", "--demo", "-o", "x.mp4", "--seconds", "1e9"}, "up to 10000000, not '1e9'", "positive number"},
        {{"render", "--demo", "-o", "x.mp4", "--start", "1e9"}, "from 0 to 10000000, not '1e9'", "0 or more"},
        {{"capture"}, "no display", "render FILE"},
    };
    for (const Case& c : cases) {
        ProgramRun run = headless(c.args);
        run.cwd = dir;
        ProgramResult r = quavertix(run);
        // Help goes to standard output and errors to standard error, so both are searched as one
        // text.
        std::string text = r.out + r.err;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.args[0] << ": " << text;
        EXPECT_EQ(text.find(c.neverSays), std::string::npos) << c.args[0] << ": " << text;
    }
}

TEST_F(Program, BadInputFileGetsOneLineNamingFileAndProblem) {
    ASSERT_TRUE(writeToneFile(dir + "/good.wav", ToneFormat::wav16, 2, 44100, 1.0, 440.0, 0.5));
    std::string wav = readWholeFile(dir + "/good.wav");
    writeBytes(dir + "/empty.flac", "");
    writeBytes(dir + "/notes.ogg", "not music at all\n");
    // The header still announces the full length, but half of the bytes are gone, which sets
    // "truncated" apart from "corrupt".
    writeBytes(dir + "/cut.wav", wav.substr(0, wav.size() / 2));
    // The first 12 bytes are the RIFF and WAVE marks, so the file is recognised as WAV; the 400
    // bytes after them hold no usable chunk.
    writeBytes(dir + "/broken.wav", wav.substr(0, 12) + std::string(400, '\x55'));
    mkdir((dir + "/folder.mp3").c_str(), 0755);
    struct Case {
        std::string file;
        const char* problem;
    };
    std::vector<Case> cases = {
        {dir + "/missing.wav", "no such file"}, {dir + "/empty.flac", "empty file"},
        {dir + "/notes.ogg", "unsupported format"}, {dir + "/cut.wav", "truncated"},
        {dir + "/broken.wav", "corrupt"}, {dir + "/folder.mp3", "is a directory"},
    };
    // Root ignores the permission bits, so the case would fail for the wrong reason there.
    if (geteuid() != 0) {  // root reads everything
        writeBytes(dir + "/locked.wav", wav);
        chmod((dir + "/locked.wav").c_str(), 0);
        cases.push_back({dir + "/locked.wav", "cannot read"});
    }
    for (const Case& c : cases) {
        ProgramResult r = quavertix(headless({"render", c.file, "-o", dir + "/out.mp4"}));
        EXPECT_EQ(r.exitCode, 1) << c.file << ": " << r.err;
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        // The path with its colon must appear, so a message about the right problem but without
        // the file's name is not enough.
        EXPECT_NE(r.err.find(c.file + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    }
}

TEST_F(Program, RenderFailuresAreReportedNotHidden) {
    ASSERT_TRUE(writeToneFile(dir + "/good.wav", ToneFormat::wav16, 1, 44100, 0.5, 440.0, 0.5));
    // An ordinary file put where a directory is needed: nothing can be created below it, even by
    // root, unlike below a write-protected directory. It also serves as a plug-in that is no
    // library.
    writeBytes(dir + "/plain", "x");
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        const char* message;
    };
    const std::string good = dir + "/good.wav";
    // The environment of a case is laid over the headless one. Setting PATH to the test's
    // directory, which holds no ffmpeg, stands for a machine without it.
    const std::vector<Case> cases = {
        {{"render", good, "-o", dir + "/plain/out.mp4"}, {}, "cannot write"},
        {{"render", good, "-o", dir + "/nowhere/deeper/out.mp4"}, {}, "cannot write"},
        {{"render", good, "-o", dir + "/plain/frames/"}, {}, "cannot create the directory"},
        {{"render", good, "-o", dir + "/out.avi"}, {}, ".mp4"},
        {{"render", good, "-o", dir + "/out.mp4"}, {{"PATH", dir}}, "ffmpeg not found"},
        {{"render", good, "-o", dir + "/out.mp4", "--trace", dir + "/plain/t.csv"}, {}, "cannot write the trace"},
        {{"render", good, "-o", dir + "/f/"}, {{"QUAVERTIX_PLUGIN", dir + "/none.so"}}, "plug-in not found"},
        {{"render", good, "-o", dir + "/f/"}, {{"QUAVERTIX_PLUGIN", dir + "/plain"}}, "cannot load the plug-in"},
    };
    for (const Case& c : cases) {
        ProgramRun run = headless(c.args);
        // Done before quavertix() is called, so a plug-in path from the case is kept and not
        // replaced by the default.
        for (const auto& [k, v] : c.env) run.env[k] = v;
        ProgramResult r = quavertix(run);
        EXPECT_EQ(r.exitCode, 1) << c.message << ": " << r.err;
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(Program, RenderDemoMakesAVideoOfTheDancerWithTheAudio) {
    const std::string video = dir + "/demo.mp4", trace = dir + "/trace.csv";
    ProgramResult r = quavertix(headless({"render", "--demo", "-o", video, "--size", "192x108", "--fps", "30",
                                          "--start", "20", "--seconds", "2", "--seed", "3", "--trace", trace}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Together with VerboseLetsThePluginSpeak this pins both sides: the plug-in's printing is
    // hidden by default and shown on request.
    EXPECT_EQ(r.out, "") << "the plug-in's diagnostics stay off the terminal";
    EXPECT_NE(r.err.find("wrote " + video), std::string::npos) << r.err;

    EXPECT_EQ(ffprobe(video, "v:0", "codec_name"), "h264");
    EXPECT_EQ(ffprobe(video, "a:0", "codec_name"), "aac");
    // 2 seconds at 30 frames a second. The audio is checked with a tolerance, because AAC comes in
    // blocks and seldom ends exactly on the wanted length.
    EXPECT_EQ(ffprobe(video, "v:0", "nb_read_frames"), "60");
    EXPECT_NEAR(atof(ffprobe(video, "a:0", "duration").c_str()), 2.0, 0.05);

    // A frame from the middle shows something drawn, not a blank screen.
    ProgramResult frame = tool("/usr/bin/ffmpeg", {"-v", "error", "-ss", "1", "-i", video, "-frames:v", "1", "-f",
                                                   "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    // Width times height times three bytes; a failed decode gives nothing and stops the test
    // before the picture is judged.
    ASSERT_EQ(frame.out.size(), 192u * 108u * 3u);
    EXPECT_TRUE(frameShowsSomething(frame.out)) << "the frame is nearly uniform";

    // One row per frame, 81 columns, frames numbered in order.
    std::stringstream rows(readWholeFile(trace));
    std::string line;
    // Starts at -1 for the header line, so during the loop it equals the frame number and at the
    // end the count of frames, 60.
    int row = -1, loudRows = 0;
    double beat = -1.0;
    while (std::getline(rows, line)) {
        // One more than the commas. The header names 6 values for the frame and then x, y and z
        // for 25 joints: 6 + 75 = 81.
        int columns = 1;
        for (char ch : line) columns += ch == ',';
        EXPECT_EQ(columns, 81) << "row " << row;
        if (row < 0) {
            EXPECT_EQ(line.rfind("frame,time_s,energy,beat_position,tempo_bin,frames_per_second,j0_x,j0_y,j0_z,j1_x", 0), 0u);
            EXPECT_NE(line.find(",j24_x,j24_y,j24_z"), std::string::npos);
        } else {
            EXPECT_EQ(line.rfind(std::to_string(row) + ",", 0), 0u) << line;
            std::vector<double> v;
            std::stringstream cells(line);
            std::string cell;
            while (std::getline(cells, cell, ',')) v.push_back(atof(cell.c_str()));
            // Column 2 is the energy. Quiet gaps between the beats are allowed for: more than 45
            // of the 60 frames have to be loud.
            loudRows += v[2] > 0.35;  // the demo's groove, as the plug-in heard it
            EXPECT_GE(v[3], beat) << "the beat runs forward, row " << row;
            beat = v[3];
        }
        ++row;
    }
    EXPECT_EQ(row, 60);
    EXPECT_GT(loudRows, 45);
}

std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* listing = opendir(path.c_str())) {
        while (dirent* entry = readdir(listing)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
        }
        closedir(listing);
    }
    // readdir gives no particular order, so the names are sorted to compare with a written list.
    // Hidden files are kept in, so a leftover temporary file shows up too; a directory that cannot
    // be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

// A video is replaced only by a finished one: Ctrl-C, or ffmpeg failing,
// leaves what stood at the output path as it was, and nothing beside it.
TEST_F(Program, AnInterruptedOrFailedRenderLeavesTheOldVideoAlone) {
    const std::string earlier = "an earlier video\n";
    writeBytes(dir + "/kept.mp4", earlier);
    // The same interruption with an earlier video at the output path and with none, because the
    // first must survive and the second must not appear.
    for (const char* name : {"kept", "new"}) {
        const std::string trace = dir + "/" + name + ".csv";
        ProgramRun run = headless({"render", "--demo", "-o", dir + "/" + name + ".mp4", "--size", "160x90", "--trace", trace});
        // The trace appearing shows that the render has begun, so the interruption does not depend
        // on how long the start takes. No length is given, which leaves plenty still to render
        // after half a second.
        run.interruptOnceExists = trace;
        run.interruptAfterSeconds = 0.5;
        ProgramResult r = quavertix(run);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("render interrupted"), std::string::npos) << r.err;
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
    }
    EXPECT_EQ(readWholeFile(dir + "/kept.mp4"), earlier);
    // The full listing is compared, so both a new.mp4 and a partly written file under another name
    // would fail the test.
    EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"kept.csv", "kept.mp4", "new.csv"}));

    // An ffmpeg that takes nothing and fails.
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    // The script needs the execute bit to be found. Its interpreter has an absolute path, so it
    // still starts although PATH holds nothing but this directory.
    writeBytes(bin + "/ffmpeg", "#!/bin/sh\nexit 1\n");
    chmod((bin + "/ffmpeg").c_str(), 0755);
    ProgramRun run = headless({"render", "--demo", "-o", dir + "/kept.mp4", "--size", "160x90", "--seconds", "2"});
    run.env["PATH"] = bin;
    ProgramResult r = quavertix(run);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(readWholeFile(dir + "/kept.mp4"), earlier);
    EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"bin", "kept.csv", "kept.mp4", "new.csv"}));
}

// Frames of an earlier render are never mixed with a new one's.
TEST_F(Program, AFolderOfEarlierFramesIsReplacedOnlyWithOverwrite) {
    const std::string frames = dir + "/frames";
    mkdir(frames.c_str(), 0755);
    // Ten old frames against a new render of five: 0.5 seconds at 10 a second. If the new ones
    // were just written over the old, frames 5 to 9 would stay behind and mix in.
    for (int f = 0; f < 10; ++f) writeBytes(frames + "/frame-00000" + std::to_string(f) + ".png", "old");
    writeBytes(frames + "/notes.txt", "mine");
    const std::vector<std::string> render = {"render", "--demo", "-o", frames, "--size", "32x32", "--fps", "10",
                                             "--seconds", "0.5"};
    ProgramResult refused = quavertix(headless(render));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(lineCount(refused.err), 1) << refused.err;
    EXPECT_NE(refused.err.find("--overwrite"), std::string::npos) << refused.err;
    // A refusal has to come before anything is touched, so the old content must still be there.
    EXPECT_EQ(readWholeFile(frames + "/frame-000000.png"), "old");

    std::vector<std::string> again = render;
    again.push_back("--overwrite");
    ProgramResult r = quavertix(headless(again));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Frames 5 to 9 are gone, while the user's own notes.txt is left in place, so the program may
    // remove its frame files but not empty the folder.
    EXPECT_EQ(directoryEntries(frames), (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png",
                                                                   "frame-000003.png", "frame-000004.png", "notes.txt"}));
    // A PNG file begins with the byte 0x89 and then the letters PNG, hence the start at 1.
    EXPECT_EQ(readWholeFile(frames + "/frame-000000.png").substr(1, 3), "PNG");
}

// Ctrl-C in a PNG render: every frame handed on is finished and counted, and
// the frames are named as the trace counts them, from 0.
TEST_F(Program, AnInterruptedPngRenderSaysHowManyFramesItWrote) {
    const std::string frames = dir + "/frames/", trace = dir + "/t.csv";
    ProgramRun run = headless({"render", "--demo", "-o", frames, "--size", "64x36", "--trace", trace});
    // Waits for the first picture, so at least one frame is finished when the interruption comes
    // and the count cannot rightly be 0.
    run.interruptOnceExists = frames + "frame-000000.png";
    run.interruptAfterSeconds = 0.5;
    ProgramResult r = quavertix(run);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    long written = -1;
    const size_t at = r.err.find("render interrupted: ");
    ASSERT_NE(at, std::string::npos) << r.err;
    // Reading starts at the found words, and the count is then used as the truth for both the
    // folder and the trace.
    ASSERT_EQ(sscanf(r.err.c_str() + at, "render interrupted: %ld frames written", &written), 1) << r.err;
    ASSERT_GT(written, 0) << r.err;
    std::vector<std::string> names = directoryEntries(frames);
    // Fatal, because the loop below indexes the names by this count. The numbers are padded with
    // zeros, so the sorted order is the order of the frames.
    ASSERT_EQ(static_cast<long>(names.size()), written);
    for (long f = 0; f < written; ++f) {
        char name[32];
        snprintf(name, sizeof name, "frame-%06ld.png", f);
        EXPECT_EQ(names[static_cast<size_t>(f)], name);
        const std::string png = readWholeFile(frames + name);
        ASSERT_GT(png.size(), 12u);
        // A PNG ends with the IEND chunk: four bytes of length, four of type, four of checksum.
        // The type therefore starts 8 bytes before the end, and a file cut anywhere lacks it
        // there.
        EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND") << name << " is cut short";
    }
    // The trace's rows are the same frames.
    std::stringstream rows(readWholeFile(trace));
    std::string line, last;
    long count = -1;
    while (std::getline(rows, line)) {
        last = line;
        ++count;
    }
    EXPECT_EQ(count, written);
    // Counting from 0, the last row bears the number of frames less one; 12 frames end with row
    // 11.
    EXPECT_EQ(last.rfind(std::to_string(written - 1) + ",", 0), 0u) << last;
}

// A picture file as RGB bytes, top row first.
std::string decodeRgb(const std::string& picture) {
    // Gives an empty string when the picture is missing or broken, so callers check the size
    // before they index into it.
    return tool("/usr/bin/ffmpeg", {"-v", "error", "-i", picture, "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"}).out;
}

// Levels 1 and 2 draw a square frame; in a wide video it stands in the
// middle at its own aspect, between black bars, exactly as in a square one.
TEST_F(Program, TheSmallSquareFramesKeepTheirAspectInAWideVideo) {
    for (const char* lod : {"1", "2"}) {
        std::string picture[2];
        const char* sizes[2] = {"160x90", "90x90"};
        for (int i = 0; i < 2; ++i) {
            const std::string out = dir + "/lod" + lod + "-" + sizes[i] + "/";
            // Size is the sole difference between the two renders; level, start and seed are
            // equal, so the same moment is drawn twice. At 10 frames a second, 0.3 seconds give
            // frames 0 to 2, and the last is compared.
            ProgramResult r = quavertixWith(QX_REAL_PLUGIN, {"render", "--demo", "-o", out, "--size", sizes[i], "--lod", lod,
                                                             "--fps", "10", "--start", "30", "--seconds", "0.3", "--seed", "4"});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            picture[i] = decodeRgb(out + "frame-000002.png");
        }
        ASSERT_EQ(picture[0].size(), 160u * 90u * 3u);
        ASSERT_EQ(picture[1].size(), 90u * 90u * 3u);
        // Without this, two blank pictures would agree and the test would prove nothing.
        ASSERT_TRUE(frameShowsSomething(picture[1]));
        int barPixels = 0, differing = 0;
        for (int y = 0; y < 90; ++y) {
            for (int x = 0; x < 160; ++x) {
                const char* wide = &picture[0][(static_cast<size_t>(y) * 160 + x) * 3];
                // The square is 90 wide in 160, which leaves 70, so 35 columns on each side: the
                // picture covers x from 35 to 124, and column 35 is column 0 of the square one.
                if (x < 35 || x >= 125) {
                    barPixels += wide[0] != 0 || wide[1] != 0 || wide[2] != 0;
                } else {
                    differing += memcmp(wide, &picture[1][(static_cast<size_t>(y) * 90 + x - 35) * 3], 3) != 0;
                }
            }
        }
        EXPECT_EQ(barPixels, 0) << "level " << lod << ": the bars are not black";
        EXPECT_EQ(differing, 0) << "level " << lod << ": the picture is not the square one";
    }
}

// --quality 2 draws every frame at twice the size and averages each 2 x 2
// block in linear light: the same as the frame drawn at the double size,
// averaged here.
TEST_F(Program, QualityTwoIsTheFrameDrawnAtDoubleSizeAveragedDown) {
    auto render = [&](const std::string& name, const char* size, const char* quality) {
        const std::string out = dir + "/" + name + "/";
        ProgramResult r = quavertixWith(QX_REAL_PLUGIN, {"render", "--demo", "-o", out, "--size", size, "--quality", quality,
                                                         "--fps", "10", "--start", "30", "--seconds", "0.3", "--seed", "4"});
        // Not a fatal check, because those return without a value and this lambda has to return a
        // string. The size checks after the three renders stop the test instead.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return decodeRgb(out + "frame-000002.png");
    };
    const std::string smooth = render("smooth", "96x54", "2"), large = render("large", "192x108", "1"),
                      plain = render("plain", "96x54", "1");
    ASSERT_EQ(smooth.size(), 96u * 54u * 3u);
    ASSERT_EQ(large.size(), 192u * 108u * 3u);
    ASSERT_EQ(plain.size(), smooth.size());
    // The standard sRGB curve, straight near black and a power above it. Averaging in linear light
    // matters at edges: two black and two white pixels have the mean 0.5, which encodes to about
    // 187, where averaging the bytes would give about 128.
    auto linear = [](unsigned char v) {
        const double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    auto encoded = [](double l) {
        const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
        return c * 255.0;
    };
    int off = 0, smoothed = 0;
    for (int y = 0; y < 54; ++y) {
        for (int x = 0; x < 96; ++x) {
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int dy = 0; dy < 2; ++dy) {
                    for (int dx = 0; dx < 2; ++dx) {
                        // The block of pixel x, y starts at 2x, 2y in the large picture, so pixel
                        // 5, 3 averages columns 10 and 11 of rows 6 and 7, for each channel
                        // separately.
                        sum += linear(static_cast<unsigned char>(large[((static_cast<size_t>(2 * y + dy) * 192) + 2 * x + dx) * 3 + c]));
                    }
                }
                const size_t i = (static_cast<size_t>(y) * 96 + x) * 3 + c;
                // One step of 255 is allowed for rounding: the large picture was itself rounded to
                // whole bytes before it was averaged here.
                off += std::fabs(static_cast<unsigned char>(smooth[i]) - encoded(sum / 4.0)) > 1.0;
                // Counts values that differ from the plain render, to show that the scene has
                // edges for the averaging to act on.
                smoothed += smooth[i] != plain[i];
            }
        }
    }
    EXPECT_EQ(off, 0) << "values that are not the average of their block";
    EXPECT_GT(smoothed, 100) << "the edges are no smoother than at quality 1";
}

TEST_F(Program, VerboseLetsThePluginSpeak) {
    ProgramResult r = quavertix(headless({"render", "--demo", "-o", dir + "/f/", "--size", "64x64", "--fps", "10",
                                          "--seconds", "0.2", "--verbose"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out, "");
}

TEST_F(Program, SameSeedRendersTheSameFrames) {
    std::vector<std::string> frames[2];
    for (int run = 0; run < 2; ++run) {
        std::string out = dir + "/run" + std::to_string(run) + "/";
        ProgramResult r = quavertix(headless({"render", "--demo", "-o", out, "--size", "128x72", "--fps", "20",
                                              "--start", "90", "--seconds", "1", "--seed", "11"}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (int f = 0; f < 20; ++f) {
            char name[32];
            snprintf(name, sizeof name, "frame-%06d.png", f);
            frames[run].push_back(readWholeFile(out + name));
            ASSERT_FALSE(frames[run].back().empty()) << name;
        }
        // One second at 20 a second is frames 0 to 19, so a number 20 would mean one frame too
        // many.
        EXPECT_TRUE(readWholeFile(out + "frame-000020.png").empty());
    }
    // Compared as a truth value, since on a difference the equality macro would print two whole
    // PNG files.
    for (int f = 0; f < 20; ++f) EXPECT_TRUE(frames[0][f] == frames[1][f]) << "frame " << f << " differs";
}

// Several drawing processes give exactly the frames of one: each advances
// every frame and draws its share, and the frames drawn after advancing
// without drawing are those of drawing every one (the beat lock and the
// plug-in's own tracker, which locks on after a few seconds, included).
TEST_F(Program, FramesDrawnInSeveralProcessesAreTheFramesOfOne) {
    struct Case {
        const char* output;  // "" for PNG frames, else the video's extension
        const char* lod;
        const char* quality;
        const char* seed;
        const char* beat;
        const char* jobs;
    };
    // The rows differ in level, quality, seed, beat source and number of processes, so the
    // combinations are covered by four pairs of renders and not by the full product. The levels
    // differ from row to row, which also keeps the output names apart.
    const Case cases[] = {
        {"", "3", "1", "5", "aubio", "3"},
        {"", "5", "2", "7", "own", "2"},
        {"", "1", "1", "3", "spec", "4"},
        {".mp4", "4", "2", "9", "aubio", "5"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string("lod ") + c.lod + " quality " + c.quality + " --beat " + c.beat + " " +
                                  (c.output[0] ? c.output : "PNG");
        std::string out[2], trace[2];
        for (int run = 0; run < 2; ++run) {
            const std::string name = dir + "/lod" + c.lod + "-" + std::to_string(run);
            out[run] = c.output[0] ? name + c.output : name + "/";
            trace[run] = name + ".csv";
            // Run 0 uses one process and is the reference; run 1 uses the row's number. Everything
            // else is the same.
            ProgramResult r = quavertixWith(QX_REAL_PLUGIN, {"render", "--demo", "-o", out[run], "--size", "96x54", "--fps",
                                                             "10", "--start", "40", "--seconds", "6", "--lod", c.lod,
                                                             "--quality", c.quality, "--seed", c.seed, "--beat", c.beat,
                                                             "--jobs", run == 0 ? "1" : c.jobs, "--trace", trace[run]});
            ASSERT_EQ(r.exitCode, 0) << label << ": " << r.err;
        }
        // The trace covers frames a process advanced without drawing as well, so a drift between
        // the processes can show here even where the pictures hide it.
        EXPECT_EQ(readWholeFile(trace[0]), readWholeFile(trace[1])) << label;
        if (c.output[0]) {
            const std::string video = readWholeFile(out[0]);
            // Two missing files would compare as equal, so the size is checked before the
            // comparison.
            EXPECT_GT(video.size(), 1000u) << label;
            EXPECT_TRUE(video == readWholeFile(out[1])) << label << ": the videos differ";
            continue;
        }
        // 6 seconds at 10 a second. The same frame number is compared in both folders, so a frame
        // drawn correctly but stored under a neighbour's number fails too.
        for (int f = 0; f < 60; ++f) {
            char name[32];
            snprintf(name, sizeof name, "frame-%06d.png", f);
            const std::string one = readWholeFile(out[0] + name);
            ASSERT_FALSE(one.empty()) << label << ": " << name;
            EXPECT_TRUE(one == readWholeFile(out[1] + name)) << label << ": " << name << " differs";
        }
    }
}

// The process of that name whose parent's command line mentions `mark`.
pid_t findChildProcess(const std::string& comm, const std::string& mark) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return -1;
    pid_t found = -1;
    while (dirent* e = readdir(proc)) {
        // Entries of /proc that are not processes have names that read as 0 and are passed over.
        const pid_t pid = static_cast<pid_t>(atol(e->d_name));
        if (pid <= 0) continue;
        // A process may end between the listing and this read; its text is then empty, no
        // parentheses are found and it is skipped.
        std::string stat = readWholeFile("/proc/" + std::string(e->d_name) + "/stat");
        // The line has the form: number, name in parentheses, state, parent. The name may itself
        // hold spaces or parentheses, so it is taken from the first opening to the last closing
        // one, and reading goes on behind that.
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || stat.substr(open + 1, close - open - 1) != comm) continue;
        char state = 0;
        long parent = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) != 2) continue;
        std::string cmdline = readWholeFile("/proc/" + std::to_string(parent) + "/cmdline");
        // The kernel separates the arguments by zero bytes; as spaces, the command line can be
        // searched as one text.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        // The mark is a path in this test's own directory, so a render started by another test
        // running at the same time is not taken for this one.
        if (cmdline.find(mark) != std::string::npos) {
            found = pid;
            break;
        }
    }
    closedir(proc);
    return found;
}

// A drawing process that dies ends the render with one line naming it and
// status 1, not a hang; the video it was drawing for is not written and an
// earlier one stays.
TEST_F(Program, ADrawingProcessThatDiesEndsTheRenderWithOneLine) {
    const std::string earlier = "an earlier video\n";
    const std::string video = dir + "/kept.mp4";
    writeBytes(video, earlier);
    ProgramResult r;
    // Running the program blocks until it ends, so it gets a thread while this one looks for the
    // process to kill. The result is written in that thread and read after the join.
    std::thread render([&] {
        ProgramRun run = headless({"render", "--demo", "-o", video, "--size", "160x90", "--jobs", "3", "--quality", "1"});
        run.env["QUAVERTIX_PLUGIN"] = QX_REAL_PLUGIN;
        run.timeoutSeconds = 200;
        r = quavertix(run);
    });
    pid_t victim = -1;
    // Up to 600 looks 50 ms apart, about 30 seconds and more on a busy machine, before giving up.
    for (int tries = 0; tries < 600 && victim < 0; ++tries) {
        victim = findChildProcess("quavertix-d2", video);
        if (victim < 0) usleep(50 * 1000);
    }
    // The check is needed for more than tidiness: kill with -1 would signal every process the user
    // may signal.
    if (victim > 0) {
        usleep(300 * 1000);  // well into the frames
        kill(victim, SIGKILL);
    }
    // Must come before the first fatal check. Such a check returns from the test, and destroying a
    // thread that was not joined ends the whole test program.
    render.join();
    ASSERT_GT(victim, 0) << "no drawing process seen: " << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    // Signal 9 is the SIGKILL sent above. It cannot be caught, so the process has no chance to
    // report anything and the message has to come from the one that waits for it.
    EXPECT_NE(r.err.find("drawing process 2 of 3 was killed by signal 9"), std::string::npos) << r.err;
    EXPECT_EQ(readWholeFile(video), earlier);
    EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"kept.mp4"}));
}

TEST_F(Program, RenderAFileToTheEndWhenNoLengthIsGiven) {
    ASSERT_TRUE(writeToneFile(dir + "/tone.flac", ToneFormat::flac16, 1, 22050, 0.75, 220.0, 0.5));
    ProgramResult r = quavertix(headless({"render", dir + "/tone.flac", "-o", dir + "/png/", "--size", "32x32", "--fps", "20"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 0.75 seconds at 20 a second are 15 frames, numbers 0 to 14; number 15 must not exist.
    EXPECT_FALSE(readWholeFile(dir + "/png/frame-000014.png").empty());
    EXPECT_TRUE(readWholeFile(dir + "/png/frame-000015.png").empty());
}

// The render finds the beats of the whole stretch first and hands each to
// the plug-in ahead of its frame, on the plug-in's clock (which reads 1000 ms
// at the first frame), from the stretch's first beat on. --beat and --accent
// set the plug-in's lock.
TEST_F(Program, RenderHandsThePluginTheBeatsOfTheStretchAheadOfTime) {
    RhythmTrack track;
    ASSERT_TRUE(rhythmTrack("house-128", track, 24.0));
    ASSERT_TRUE(writeWavFile(dir + "/house.wav", track.clip));
    const double start = 9.0;
    // The stretch runs from 9 to 15 seconds of a 24-second track, so there is music on both sides
    // of it and a beat reported from outside would be noticed.
    ProgramRun run = headless({"render", dir + "/house.wav", "-o", dir + "/png/", "--size", "32x32", "--fps", "30",
                               "--start", "9", "--seconds", "6", "--accent", "0.8"});
    run.env["QUAVERTIX_PLUGIN"] = QX_FAKE_PLUGIN;
    run.env["FAKE_PLUGIN_BEATS"] = dir + "/beats.log";
    ProgramResult r = quavertix(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream log(readWholeFile(dir + "/beats.log"));
    std::string kind;
    std::vector<double> beats;
    int locks = 0;
    while (log >> kind) {
        if (kind == "lock") {
            int mode = 0;
            double accent = 0.0;
            log >> mode >> accent;
            EXPECT_EQ(mode, 1);
            EXPECT_NEAR(accent, 0.8, 1e-6);
            ++locks;
        } else {
            double timeMs = 0.0, confidence = 0.0, clock = 0.0;
            log >> timeMs >> confidence >> clock;
            // (A beat just before the first frame comes with it.)
            if (timeMs >= 1000.0) EXPECT_LE(clock, timeMs + 1.0) << "handed in after its time";
            // Turns the plug-in's clock back into track time: 1500 ms is half a second after the
            // first frame, so 9.5 seconds into the track.
            beats.push_back(start + (timeMs - 1000.0) / 1000.0);
        }
    }
    EXPECT_GE(locks, 1);
    // At 128 beats a minute a beat lasts about 0.469 seconds, so 6 seconds hold nearly 13; ten
    // leaves room for a few that were not found.
    ASSERT_GE(beats.size(), 10u);
    for (double b : beats) {
        // Distance to the nearest true beat, with 35 ms allowed. This checks that the reported
        // beats are right; the bounds below check that they reach both ends of the stretch.
        double d = 1e9;
        for (double t : track.beats) d = std::min(d, std::fabs(t - b));
        EXPECT_LT(d, 0.035) << b;
    }
    // The first reported beat may come at most one beat after the start, and at most a quarter of
    // a beat before it, so between about 8.85 and 9.50 seconds. The last must lie beyond about
    // 14.50.
    EXPECT_LT(beats.front(), start + 60.0 / 128.0 + 0.035);
    EXPECT_GT(beats.front(), start - 0.25 * 60.0 / 128.0 - 0.035);
    EXPECT_GT(beats.back(), start + 6.0 - 60.0 / 128.0 - 0.035);

    // spec: the plain clock, and no beats.
    run.args = {"render", dir + "/house.wav", "-o", dir + "/png2/", "--size", "32x32", "--fps", "30", "--seconds", "2",
                "--beat", "spec"};
    run.env["FAKE_PLUGIN_BEATS"] = dir + "/spec.log";
    r = quavertix(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string spec = readWholeFile(dir + "/spec.log");
    EXPECT_NE(spec.find("lock 0 "), std::string::npos) << spec;
    EXPECT_EQ(spec.find("beat"), std::string::npos) << spec;
}

TEST_F(Program, WithoutADisplayTheDemoIsRenderedToAFile) {
    ProgramRun run = headless({"--size", "96x64", "--fps", "10", "--seconds", "0.5"});
    // The video goes to the working directory under a fixed name, so the test has to choose that
    // directory.
    run.cwd = dir;
    ProgramResult r = quavertix(run);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quavertix-demo.mp4"), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(stat((dir + "/quavertix-demo.mp4").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 1000);
}

// Windowed modes, run on SDL's off-screen video and silent audio drivers.
ProgramRun live(std::vector<std::string> args) {
    // Built on headless(), whose removed video driver is then set to the off-screen one; in the
    // other order the setting would be lost.
    ProgramRun run = headless(std::move(args));
    run.env["SDL_VIDEODRIVER"] = "offscreen";
    run.env["SDL_AUDIODRIVER"] = "dummy";
    return run;
}

TEST_F(Program, PlaySkipsBadFilesAndPlaysTheRestToTheEnd) {
    ASSERT_TRUE(writeToneFile(dir + "/a.wav", ToneFormat::wav16, 2, 44100, 0.6, 440.0, 0.5));
    ASSERT_TRUE(writeToneFile(dir + "/b.ogg", ToneFormat::vorbis, 1, 48000, 0.6, 330.0, 0.5));
    writeBytes(dir + "/bad.flac", "nothing here");
    const std::string trace = dir + "/play.csv";
    ProgramResult r = quavertix(live({"play", dir + "/a.wav", dir + "/missing.mp3", dir + "/bad.flac", dir + "/b.ogg",
                                      "--trace", trace, "--size", "96x64"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // One line for each of the two bad files and none for the good ones. The status is still 0,
    // since something could be played.
    EXPECT_EQ(lineCount(r.err), 2) << r.err;
    EXPECT_NE(r.err.find(dir + "/missing.mp3: no such file (skipped)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(dir + "/bad.flac: unsupported format"), std::string::npos) << r.err;
    // Both good files play in full (1.2 s, about 72 frames at 60 a second;
    // a loaded machine draws fewer).
    int rows = lineCount(readWholeFile(trace)) - 1;
    EXPECT_GT(rows, 20);
    EXPECT_LT(rows, 200);
    std::string csv = readWholeFile(trace);
    EXPECT_NE(csv.find("\n1,"), std::string::npos);
}

TEST_F(Program, PlayWithNothingPlayableFails) {
    // Just the first four letters of a WAV file, so the name and the opening look right but there
    // is nothing to play.
    writeBytes(dir + "/bad.wav", "RIFF");
    ProgramResult r = quavertix(live({"play", dir + "/bad.wav", dir + "/gone.wav"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no file of the playlist could be played"), std::string::npos) << r.err;
}

TEST_F(Program, WindowedModesNeedADisplayAndAnAudioDevice) {
    ASSERT_TRUE(writeToneFile(dir + "/a.wav", ToneFormat::wav16, 2, 44100, 0.5, 440.0, 0.5));
    struct Case {
        std::vector<std::string> args;
        bool display;
        const char* audioDriver;
        const char* message;
    };
    const Case cases[] = {
        {{"play", dir + "/a.wav"}, false, "dummy", "no display"},
        {{"capture"}, false, "dummy", "no display"},
        {{"play", dir + "/a.wav"}, true, "nonexistent", "no audio device"},
        {{"capture"}, true, "nonexistent", "no audio device"},
        {{"capture", "--device", "Nothing Like It"}, true, "dummy", "no capture device named 'Nothing Like It'"},
        {{"--list-devices"}, true, "nonexistent", "no audio device"},
        // The sound library's own complaints about a device it cannot open
        // stay off the terminal.
        {{"play", dir + "/a.wav"}, true, "alsa", "no audio output device"},
        {{"capture"}, true, "alsa", "no audio capture device"},
    };
    for (const Case& c : cases) {
        // A case without a display gets the headless environment. The audio driver is set
        // afterwards for both kinds and replaces the dummy one from live().
        ProgramRun run = c.display ? live(c.args) : headless(c.args);
        run.env["SDL_AUDIODRIVER"] = c.audioDriver;
        // Names a device that does not exist, so the alsa cases fail to open one even on a machine
        // with working sound.
        run.env["AUDIODEV"] = "no-such-device";
        ProgramResult r = quavertix(run);
        EXPECT_EQ(r.exitCode, 1) << c.message << ": " << r.err;
        EXPECT_EQ(lineCount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST_F(Program, CaptureDancesUntilInterrupted) {
    const std::string trace = dir + "/capture.csv";
    ProgramRun run = live({"capture", "--device", "capture", "--trace", trace});
    // Counted from the trace's creation, so a slow start (sanitizers, a
    // loaded machine) still leaves time for frames.
    run.interruptOnceExists = trace;
    // 2.5 seconds are about 150 frames at 60 a second; more than 20 lines are asked for, which a
    // slow machine can reach as well.
    run.interruptAfterSeconds = 2.5;
    ProgramResult r = quavertix(run);
    // Interrupting is the normal way to end a capture, so it gives 0, whereas an interrupted
    // render gives 1.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(lineCount(readWholeFile(trace)), 20);

    ProgramResult list = quavertix(live({"--list-devices"}));
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("Playback devices:"), std::string::npos);
    EXPECT_NE(list.out.find("Capture devices"), std::string::npos);
}

// One column of every traced frame (1: the time, 2: the energy).
std::vector<double> traceColumn(const std::string& path, int column) {
    std::vector<double> values;
    std::stringstream rows(readWholeFile(path));
    std::string line;
    std::getline(rows, line);
    while (std::getline(rows, line)) {
        size_t at = 0;
        for (int c = 0; c < column && at != std::string::npos; ++c) at = line.find(',', at + 1);
        values.push_back(at == std::string::npos ? 0.0 : atof(line.c_str() + at + 1));
    }
    return values;
}

std::vector<double> traceTimes(const std::string& path) { return traceColumn(path, 1); }

// The keys as the plug-in forwards them, pressed by the stand-in at fixed
// frames: seek, restart at another level of detail, pause, next, Escape.
TEST_F(Program, PlayerKeysSeekRestartPauseSkipAndQuit) {
    ASSERT_TRUE(writeToneFile(dir + "/long.wav", ToneFormat::wav16, 2, 44100, 12.0, 440.0, 0.5));
    ASSERT_TRUE(writeToneFile(dir + "/short.wav", ToneFormat::wav16, 2, 44100, 3.0, 330.0, 0.5));
    const std::string trace = dir + "/keys.csv";
    ProgramRun run = live({"play", dir + "/long.wav", dir + "/short.wav", "--trace", trace, "--verbose"});
    run.env["QUAVERTIX_PLUGIN"] = QX_FAKE_PLUGIN;
    // The keys are far enough apart for each effect to be measured in the frames between them. The
    // frame numbers go on counting across the restart at 60, so the later keys need no adjusting.
    run.env["FAKE_PLUGIN_KEYS"] = "30=Right;60=2;90=Space;120=Space;150=B;200=Escape";
    ProgramResult r = quavertix(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Init Fake: Low"), std::string::npos) << "restarted at level 2:\n" << r.out;
    std::vector<double> t = traceTimes(trace);
    // Fatal, because fixed frames up to 170 are read below. Escape comes at frame 200, and a few
    // frames more or less are allowed for.
    ASSERT_GE(t.size(), 190u) << "the session ended early";
    EXPECT_LE(t.size(), 202u) << "Escape did not end it";
    // Frames 25 and 40 lie on either side of the key at 30: the 5 seconds of the jump plus the
    // time the frames between them take.
    EXPECT_GT(t[40] - t[25], 5.0) << "Right seeks 5 s forward";
    // The pause lasts from frame 90 to 120. Frames 100 and 115 are well inside it, so a key that
    // takes effect a few frames late does no harm.
    EXPECT_DOUBLE_EQ(t[100], t[115]) << "Space pauses";
    std::vector<double> energy = traceColumn(trace, 2);
    EXPECT_GT(energy[80], 0.0) << "the tone is heard";
    for (size_t f = 100; f <= 115; ++f) EXPECT_EQ(energy[f], 0.0) << "paused, the plug-in hears silence at frame " << f;
    EXPECT_GT(t[140], t[125]) << "Space resumes";
    // At 60 a second frame 145 is nearly 7 seconds into the first file, seek included and pause
    // left out; frame 170 is a fraction of a second into the second.
    EXPECT_LT(t[170], t[145] - 3.0) << "B goes to the start of the next file";
}

// Lines of the stand-in's output that start with `prefix`, without it.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Returns the rest of each matching line in the order printed, so the lists show the
        // sequence of sizes or titles and not just which ones occurred.
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    }
    return found;
}

// Level switches: each level opens at its own size until the user resizes
// the window; from then on the user's size stays. The title names the
// track by its tags and the level.
TEST_F(Program, LevelSwitchesKeepTheUsersWindowSizeAndTheTitleNamesTheTrack) {
    // Makes a tone of 8 seconds with both tags; the letter outside ASCII shows that UTF-8 passes
    // from the file to the title unharmed.
    ProgramResult made = tool("/usr/bin/ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "sine=frequency=440:duration=8",
                                                  "-metadata", "artist=Die Ärzte", "-metadata", "title=Westerland",
                                                  dir + "/tagged.flac"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ProgramRun run = live({"play", dir + "/tagged.flac", "--verbose"});
    run.env["QUAVERTIX_PLUGIN"] = QX_FAKE_PLUGIN;
    // Three level changes around one resize: two before it or leading up to it, and then levels 2
    // and 5, which must both respect it.
    run.env["FAKE_PLUGIN_KEYS"] = "20=1;40=3;60=resize:640x480;80=2;100=5;120=Escape";
    ProgramResult r = quavertix(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> sizes = linesStartingWith(r.out, "fake plug-in: size ");
    const std::vector<std::string> expectedSizes = {"450x450", "100x100", "450x450", "640x480", "640x480", "640x480"};
    EXPECT_EQ(sizes, expectedSizes) << r.out;
    const std::vector<std::string> titles = linesStartingWith(r.out, "fake plug-in: title ");
    ASSERT_FALSE(titles.empty()) << r.out;
    EXPECT_EQ(titles.front(), "quavertix - Die Ärzte - Westerland (Normal)");
    EXPECT_EQ(titles.back(), "quavertix - Die Ärzte - Westerland (Very high)");
}

// Rows of a trace (the header aside).
size_t traceRows(const std::string& path) {
    const std::string text = readWholeFile(path);
    // A missing trace counts as 0 rows. Without the test, the subtraction would give -1 and turn
    // into a huge unsigned number.
    return text.empty() ? 0 : static_cast<size_t>(lineCount(text) - 1);
}

// Formats beyond what the old decoder read, from files and through a pipe
// (which cannot seek or tell its size): every frame rendered, the tone heard,
// the audio in the video.
TEST_F(Program, RendersM4aAndStandardInput) {
    ASSERT_TRUE(writeToneFile(dir + "/tone.m4a", ToneFormat::aac, 2, 44100, 1.0, 440.0, 0.5));
    ASSERT_TRUE(writeToneFile(dir + "/tone.ogg", ToneFormat::vorbis, 2, 48000, 1.0, 440.0, 0.5));
    ASSERT_TRUE(writeToneFile(dir + "/tone.wav", ToneFormat::wav16, 1, 22050, 1.0, 440.0, 0.5));
    writeBytes(dir + "/tiny.mod", tinyTrackerModule());
    struct Case {
        std::string file;  // "-": standard input
        std::string piped;
        const char* named;  // in the closing message
        size_t rows;
    };
    // The one-second tones give 20 rows at 20 a second. For the module, 64 rows of 6 ticks at the
    // format's usual 50 ticks a second are 7.68 seconds, about 154 frames, and the tail brings it
    // to 156.
    const Case cases[] = {
        {dir + "/tone.m4a", "", "tone.m4a", 20},
        {"-", dir + "/tone.ogg", "standard input", 20},
        {"-", dir + "/tone.wav", "standard input", 20},
        {dir + "/tiny.mod", "", "tiny.mod", 156},  // 64 rows at speed 6, and the last note's tail
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string trace = dir + "/trace" + std::to_string(n) + ".csv";
        // The number goes up here, after the trace's name has used it, so both files of a case
        // bear the same one.
        const std::string video = dir + "/video" + std::to_string(n++) + ".mp4";
        ProgramRun run = headless({"render", c.file, "-o", video, "--size", "32x32", "--fps", "20", "--trace", trace});
        run.stdinFile = c.piped;
        ProgramResult r = quavertix(run);
        ASSERT_EQ(r.exitCode, 0) << c.file << " " << c.piped << ": " << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(traceRows(trace), c.rows) << c.named << " " << c.piped;
        std::vector<double> energy = traceColumn(trace, 2);
        ASSERT_GT(energy.size(), 10u);
        // Row 10 is half a second in, past the start of the sound and still inside the shortest
        // file.
        EXPECT_GT(energy[10], 0.1) << c.named << " " << c.piped << ": the sound reaches the spectrum";
        // The length is worked out from the rows, so 156 rows ask for 7.8 seconds of audio;
        // picture and sound have to end together.
        EXPECT_NEAR(atof(ffprobe(video, "a:0", "duration").c_str()), c.rows / 20.0, 0.06) << c.named << " " << c.piped;
    }
    // An MP4 keeps its index at its end, beyond what a pipe can go back to.
    ASSERT_TRUE(writeToneFile(dir + "/long.m4a", ToneFormat::aac, 2, 44100, 20.0, 440.0, 0.5));
    ProgramRun run = headless({"render", "-", "-o", dir + "/f/"});
    run.stdinFile = dir + "/long.m4a";
    ProgramResult r = quavertix(run);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("standard input: cannot read this MP4/M4A file from a pipe"), std::string::npos) << r.err;
}

// `play -` plays what comes through the pipe to its end; the seek keys
// have nothing to seek in and change nothing.
TEST_F(Program, PlayReadsStandardInput) {
    ASSERT_TRUE(writeToneFile(dir + "/tone.ogg", ToneFormat::vorbis, 2, 44100, 1.0, 440.0, 0.5));
    const std::string trace = dir + "/play.csv";
    ProgramRun run = live({"play", "-", "--trace", trace, "--verbose"});
    run.env["QUAVERTIX_PLUGIN"] = QX_FAKE_PLUGIN;
    run.env["FAKE_PLUGIN_KEYS"] = "10=Right;20=Left";
    run.stdinFile = dir + "/tone.ogg";
    ProgramResult r = quavertix(run);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("playing standard input"), std::string::npos) << r.err;
    std::vector<double> t = traceTimes(trace), energy = traceColumn(trace, 2);
    ASSERT_GT(t.size(), 30u);
    // A seek back would make the time fall. Together with the bound of 1.1 seconds this shows that
    // neither Left nor Right moved the place in a one-second stream.
    for (size_t f = 1; f < t.size(); ++f) EXPECT_GE(t[f], t[f - 1]) << "frame " << f;
    EXPECT_LT(t.back(), 1.1) << "no seek past what was piped";
    EXPECT_GT(energy[30], 0.1) << "the tone is heard";
}

// A pipe that goes quiet without ending (a live stream that stalls): the
// window keeps its frames coming and the keys working.
TEST_F(Program, PlayOfAStalledPipeStaysResponsive) {
    ASSERT_TRUE(writeToneFile(dir + "/tone.ogg", ToneFormat::vorbis, 2, 44100, 1.0, 440.0, 0.5));
    const std::string trace = dir + "/stalled.csv";
    ProgramRun run = live({"play", "-", "--trace", trace});
    run.env["QUAVERTIX_PLUGIN"] = QX_FAKE_PLUGIN;
    // At 60 frames a second frame 150 comes after 2.5 seconds, well past the one-second tone, so
    // the key is pressed while the program is waiting for data.
    run.env["FAKE_PLUGIN_KEYS"] = "150=Escape";
    run.stdinFile = dir + "/tone.ogg";
    // The writing end is not closed, so the program sees no end of the stream and cannot finish by
    // itself. The time limit turns a hang into a failure.
    run.stdinStaysOpen = true;
    run.timeoutSeconds = 60;
    ProgramResult r = quavertix(run);
    EXPECT_EQ(r.exitCode, 0) << "Escape did not end it: " << r.err;
    EXPECT_GE(traceRows(trace), 150u);
}

// On a terminal the reading of a stream without a length says so, where a
// file gets a percentage.
TEST_F(Program, ProgressSaysWhenTheLengthIsUnknown) {
    if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give the program a terminal";
    ASSERT_TRUE(writeToneFile(dir + "/tone.ogg", ToneFormat::vorbis, 2, 44100, 2.0, 440.0, 0.5));
    for (bool piped : {true, false}) {
        const std::string render = std::string(QX_PROGRAM) + " render - -o " + dir + (piped ? "/piped/" : "/file/") +
                                   " --size 32x32 --fps 10";
        // The same file comes once through a real pipe and once by redirection. Both are standard
        // input, but the redirected one is still a file with a size.
        const std::string command = piped ? "cat " + dir + "/tone.ogg | " + render : render + " < " + dir + "/tone.ogg";
        // script runs the command on a terminal of its own and, with -e, passes on its exit
        // status; the recording is thrown away. What the program writes to either stream arrives
        // in the one output.
        ProgramRun run = headless({"-qec", command, "/dev/null"});
        // Set here because the program is started by the shell and not by quavertix(), which would
        // otherwise supply it.
        run.env["QUAVERTIX_PLUGIN"] = pluginUnderTest();
        ProgramResult r = runCommand("/usr/bin/script", run);
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        // Compares two truth values, so it asks for the words in the piped run and for their
        // absence in the other.
        EXPECT_EQ(r.out.find("length unknown") != std::string::npos, piped) << r.out;
        EXPECT_NE(r.out.find("100%"), std::string::npos) << "the render's own bar: " << r.out;
    }
}

// Silence for six seconds, then a tone: where a seek lands shows in what the
// plug-in hears.
TEST_F(Program, SeekingWorksInCompressedFiles) {
    const int rate = 44100;
    std::vector<float> samples(static_cast<size_t>(14 * rate) * 2, 0.0f);
    // Stereo samples alternate left and right, so there are half as many frames as values; the
    // tone starts at frame 6 * 44100 and is the same on both sides.
    for (size_t f = 6 * rate; f < samples.size() / 2; ++f) {
        samples[f * 2] = samples[f * 2 + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * f / rate));
    }
    ASSERT_TRUE(writeWavFile(dir + "/late.wav", samples, 2, rate, ToneFormat::wav16));
    const std::vector<std::pair<std::string, std::vector<std::string>>> formats = {
        {"late.m4a", {"-c:a", "aac", "-b:a", "96k"}},
        {"late.mp3", {"-c:a", "libmp3lame", "-b:a", "96k"}},
        {"late.ogg", {"-c:a", "libvorbis"}},
    };
    for (const auto& [name, encoding] : formats) {
        const std::string file = dir + "/" + name;
        ASSERT_TRUE(encodeWithFfmpeg(dir + "/late.wav", file, encoding)) << name;
        // Two steps right (10 s) from the start of the silence.
        const std::string trace = dir + "/" + name + ".csv";
        ProgramRun run = live({"play", file, "--trace", trace});
        run.env["QUAVERTIX_PLUGIN"] = QX_FAKE_PLUGIN;
        // Two jumps of 5 seconds from about 0.4 seconds lead to roughly 10.4, well inside the tone
        // that runs from 6 to 14 seconds.
        run.env["FAKE_PLUGIN_KEYS"] = "20=Right;25=Right;90=Escape";
        ProgramResult r = quavertix(run);
        ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
        std::vector<double> energy = traceColumn(trace, 2), t = traceTimes(trace);
        ASSERT_GE(energy.size(), 85u) << name;
        EXPECT_LT(energy[10], 0.05) << name << ": silent before the seek";
        EXPECT_GT(t[60], 9.5) << name;
        // Both seeks are over by frame 50 and Escape comes at 90. Each frame has to be loud, so a
        // gap or a return to the silence after the jump fails.
        for (size_t f = 50; f < 80; ++f) EXPECT_GT(energy[f], 0.3) << name << ": the tone after the seek, frame " << f;
        // The render's --start lands in the tone or the silence as asked.
        for (const char* start : {"7.5", "2"}) {
            const std::string rendered = dir + "/" + name + "-" + start + ".csv";
            ProgramResult s = quavertix(headless({"render", file, "-o", dir + "/" + name + start + "/", "--size", "16x16", "--fps",
                                                  "10", "--start", start, "--seconds", "1", "--trace", rendered}));
            ASSERT_EQ(s.exitCode, 0) << s.err;
            std::vector<double> heard = traceColumn(rendered, 2);
            ASSERT_EQ(heard.size(), 10u) << name << " --start " << start;
            const bool loud = std::string(start) == "7.5";
            for (double e : heard) EXPECT_EQ(e > 0.3, loud) << name << " --start " << start << ": " << e;
        }
    }
}

// Three hours of audio (8-bit mono at 8 kHz, 86 MB) played with seeks, and
// streamed through a pipe into a render of its last seconds: the program's
// memory stays small, as it would for any length.
TEST_F(Program, MemoryStaysFlatOverAThreeHourFile) {
    const std::string file = dir + "/three-hours.wav";
    ASSERT_TRUE(writeLongWav(file, 3 * 3600.0, 8000));
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's quarantine of freed memory alone holds hundreds of MB.
    const long limitKb = 4L * 1024 * 1024;
#else
    // In kilobytes, so 200 MB. The file is under half of that, but decoded to floating point it
    // would be well above the limit, so holding it all would show.
    const long limitKb = 200 * 1024;
#endif
    ProgramRun play = live({"play", file});
    play.env["QUAVERTIX_PLUGIN"] = QX_FAKE_PLUGIN;
    play.env["FAKE_PLUGIN_KEYS"] = "10=Right;20=Right;40=Escape";
    ProgramResult played = quavertix(play);
    ASSERT_EQ(played.exitCode, 0) << played.err;
    EXPECT_LT(played.peakResidentKb, limitKb) << "play held " << played.peakResidentKb / 1024 << " MB";

    const std::string trace = dir + "/end.csv";
    // The file lasts 10800 seconds, so 10 are left, 50 frames at 5 a second. A pipe cannot be
    // skipped through, so all the audio before that has to be read and let go.
    ProgramRun render = headless({"render", "-", "-o", dir + "/end/", "--size", "16x16", "--fps", "5", "--start", "10790",
                                  "--trace", trace});
    render.stdinFile = file;
    ProgramResult rendered = quavertix(render);
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    EXPECT_EQ(traceRows(trace), 50u) << "the last ten seconds";
    EXPECT_LT(rendered.peakResidentKb, limitKb) << "render held " << rendered.peakResidentKb / 1024 << " MB";
}

TEST_F(Program, AFatalErrorOfThePluginIsReported) {
    ProgramRun run = headless({"render", "--demo", "-o", dir + "/f/", "--size", "32x32", "--fps", "10", "--seconds", "1"});
    run.env["QUAVERTIX_PLUGIN"] = QX_FAKE_PLUGIN;
    // The render has 10 frames, so the error strikes in the middle of the work, after some frames
    // have already been drawn.
    run.env["FAKE_PLUGIN_FATAL_FRAME"] = "3";
    run.cwd = dir;
    ProgramResult r = quavertix(run);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lineCount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("fake plug-in: out of vertex slots"), std::string::npos) << r.err;
}

// A private sound server with one null output, whose monitor is the capture
// device that hears what is played; stops with the test.
class PrivateSoundServer {
public:
    explicit PrivateSoundServer(const std::string& dir) : runtime(dir + "/runtime") {
        const char* candidates[] = {"/usr/bin/pulseaudio", "/bin/pulseaudio"};
        std::string program;
        for (const char* c : candidates) {
            if (access(c, X_OK) == 0) program = c;
        }
        // Without the server program nothing is started, ready() stays false and the test can skip
        // itself.
        if (program.empty()) return;
        mkdir(runtime.c_str(), 0700);
        server = fork();
        // In the child, so the changed environment and the closed streams do not touch the test
        // program.
        if (server == 0) {
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            setenv("HOME", runtime.c_str(), 1);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            // With -n the server reads no startup script and loads just the two modules named
            // here: an output that discards what it plays, and the socket for the programs. It
            // stays in the foreground, so the number from fork remains the one to stop.
            execl(program.c_str(), program.c_str(), "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                  "--load=module-null-sink sink_name=quavertix_test", "--load=module-native-protocol-unix",
                  static_cast<char*>(nullptr));
            // Reached if the server could not be started. It leaves without the exit handlers and
            // buffered output that the child inherited from the test program.
            _exit(127);
        }
        // Waits up to about 5 seconds for the socket, without which the first client would find no
        // server.
        for (int i = 0; i < 100 && !ready(); ++i) usleep(50000);
    }
    ~PrivateSoundServer() {
        if (server > 0) {
            kill(server, SIGTERM);
            // Waiting collects the ended process and makes sure it has stopped using the directory
            // before the fixture removes it.
            waitpid(server, nullptr, 0);
        }
    }
    bool ready() const {
        struct stat st;
        // The server counts as ready once its socket exists in the runtime directory; the number
        // alone would just show that fork worked.
        return server > 0 && stat((runtime + "/pulse/native").c_str(), &st) == 0;
    }
    // Clients find the socket through the same runtime directory. PULSE_SERVER is removed because
    // it would take precedence and lead them to the user's own server.
    void use(ProgramRun& run) const {
        run.env["XDG_RUNTIME_DIR"] = runtime;
        run.env["HOME"] = runtime;
        run.env["SDL_AUDIODRIVER"] = "pulseaudio";
        run.env["PULSE_SERVER"] = unsetVariable;
    }

private:
    std::string runtime;
    pid_t server = -1;
};

TEST_F(Program, CaptureOfAMonitorHearsWhatIsPlaying) {
    PrivateSoundServer sound(dir);
    if (!sound.ready()) GTEST_SKIP() << "no PulseAudio server to run here";
    ProgramRun list = live({"--list-devices"});
    sound.use(list);
    ProgramResult devices = quavertix(list);
    EXPECT_NE(devices.out.find("Monitor of"), std::string::npos) << devices.out << devices.err;

    // Paced by what has happened, not by the clock: a loaded machine may take
    // seconds to start either program.
    ASSERT_TRUE(writeToneFile(dir + "/tone.wav", ToneFormat::wav16, 2, 44100, 3.0, 440.0, 0.5));
    const std::string trace = dir + "/monitor.csv";
    const std::string played = dir + "/played";
    ProgramRun capture = live({"capture", "--device", "monitor", "--trace", trace});
    sound.use(capture);
    // The capture ends one second after the marker file appears, which the test writes when
    // playing is over, so the tail of the sound is still heard.
    capture.interruptOnceExists = played;
    capture.interruptAfterSeconds = 1.0;
    ProgramResult captured;
    std::thread listener([&] { captured = quavertix(capture); });
    auto rowsSoFar = [&] {
        std::string text = readWholeFile(trace);
        return std::count(text.begin(), text.end(), '\n');
    };
    // Waits up to about a minute until the capture has traced some frames. These come before the
    // tone, and they supply the silent rows asked for at the end.
    for (int i = 0; i < 1200 && rowsSoFar() < 20; ++i) usleep(50000);
    ProgramRun play = live({"play", dir + "/tone.wav"});
    sound.use(play);
    ProgramResult playedResult = quavertix(play);
    // Written whatever the player's result was, since the capture would otherwise run on and the
    // join would wait for it. For the same reason the checks follow the join.
    std::ofstream(played) << "done\n";
    listener.join();
    EXPECT_EQ(playedResult.exitCode, 0) << playedResult.err;
    EXPECT_EQ(captured.exitCode, 0) << captured.err;
    // Silence before the tone, the tone's energy while it plays.
    std::stringstream rows(readWholeFile(trace));
    std::string line;
    std::getline(rows, line);
    int silent = 0, loud = 0;
    while (std::getline(rows, line)) {
        // The energy is the third value, between the second and the third comma.
        size_t a = line.find(','), b = line.find(',', a + 1), c = line.find(',', b + 1);
        double energy = atof(line.substr(b + 1, c - b - 1).c_str());
        // Silence is compared with exactly 0, as the null output adds no noise, while a loud row
        // needs more than 0.2; rows in between count as neither.
        silent += energy == 0.0;
        loud += energy > 0.2;
    }
    EXPECT_GT(silent, 10);
    EXPECT_GT(loud, 20);
}

// The shipped plug-in, whatever it draws yet: it starts, renders every frame
// and stops, and the video carries all of the audio.
TEST_F(Program, RealPluginRendersAVideoWithTheAudio) {
    const std::string video = dir + "/real.mp4";
    // Both passes write to the same path. The second replaces the first one's video without
    // --overwrite, which is asked for with folders of frames.
    for (const char* lod : {"1", "3"}) {
        ProgramResult r = quavertixWith(QX_REAL_PLUGIN, {"render", "--demo", "-o", video, "--size", "160x90", "--fps", "24",
                                                         "--start", "40", "--seconds", "1.5", "--lod", lod});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // 1.5 seconds at 24 a second.
        EXPECT_EQ(ffprobe(video, "v:0", "nb_read_frames"), "36");
        EXPECT_NEAR(atof(ffprobe(video, "a:0", "duration").c_str()), 1.5, 0.05);
        EXPECT_EQ(ffprobe(video, "v:0", "width"), "160");
    }
}

}  // namespace
}  // namespace qx
