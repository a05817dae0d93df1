// Runs the program as a user would: a child process with its own
// environment and working directory, its output collected.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qx {

struct ProgramResult {
    int exitCode = -1;  // -1: killed (signal or time-out)
    std::string out;
    std::string err;
    long peakResidentKb = 0;  // the most memory the program held at once
};

struct ProgramRun {
    std::vector<std::string> args;                 // after the program's name
    std::map<std::string, std::string> env;        // set (value) or, with "\x01", removed
    std::string cwd;                               // empty: the test's own
    int timeoutSeconds = 120;
    double interruptAfterSeconds = 0.0;  // > 0: Ctrl-C (SIGINT) after that long
    std::string interruptOnceExists;     // counting from when this file appears
    std::string stdinFile;               // fed through a pipe (else /dev/null)
    bool stdinStaysOpen = false;         // the pipe stays open after the file, until the program ends
};

constexpr const char* unsetVariable = "\x01";

ProgramResult runCommand(const std::string& program, const ProgramRun& run);

// A fresh empty directory under the build tree's temporary area.
std::string makeTempDirectory();

std::string readWholeFile(const std::string& path);

}  // namespace qx
