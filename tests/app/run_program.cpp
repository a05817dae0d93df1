#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

extern char** environ;

namespace qx {

std::string makeTempDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qx-app-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) return std::string();
    return name.data();
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ProgramResult runCommand(const std::string& program, const ProgramRun& run) {
    ProgramResult result;
    std::string dir = makeTempDirectory();
    std::string outPath = dir + "/stdout", errPath = dir + "/stderr";
    pid_t child = fork();
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(126);
        for (const auto& [name, value] : run.env) {
            if (value == unsetVariable) unsetenv(name.c_str());
            else setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    time_t deadline = time(nullptr) + run.timeoutSeconds;
    long waitedMs = 0;  // towards the interruption
    bool interrupted = false;
    for (;;) {
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (!interrupted && run.interruptAfterSeconds > 0.0 && waitedMs >= run.interruptAfterSeconds * 1000.0) {
            kill(child, SIGINT);
            interrupted = true;
        }
        // The clock towards the interruption starts once the file is there.
        bool counting = run.interruptOnceExists.empty() || waitedMs > 0 || access(run.interruptOnceExists.c_str(), F_OK) == 0;
        if (time(nullptr) > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        usleep(20000);
        if (counting) waitedMs += 20;
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    rmdir(dir.c_str());
    return result;
}

}  // namespace qx
