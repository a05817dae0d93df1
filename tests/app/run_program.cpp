/*
 * Runs a program in a child process and collects its exit code, output and peak memory for the
 * tests. runCommand forks; the child redirects its three standard streams, applies the directory
 * and environment and execs, while the parent may feed a file through a pipe from a thread. The
 * parent polls until the child ends, interrupting or killing it on schedule, and then tells the
 * feeder through a shared flag, joins it, reads the two captured files and removes them.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace qx {

std::string makeTempDirectory() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/qx-app-test-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, terminated copy. An
    // empty result means failure.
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
    int feed[2] = {-1, -1};
    if (!run.stdinFile.empty() && pipe(feed) != 0) return result;
    pid_t child = fork();
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = feed[0] >= 0 ? feed[0] : open("/dev/null", O_RDONLY);
        // With its own copy of the write end open, the child would never see the end of its input.
        if (feed[1] >= 0) close(feed[1]);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // From here a relative program path is resolved in the new directory, as execv searches no
        // PATH. 126 and 127 tell a failed chdir from a failed exec.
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
    // The file goes in through a pipe, as from another program: the reader
    // cannot seek or learn its size.
    std::thread feeder;
    std::atomic<bool> childDone{false};
    if (feed[0] >= 0) {
        // With a read end left open here, writes would fill the pipe and block instead of failing
        // once the child is gone.
        close(feed[0]);
        // Without this a child that stops reading would kill the test with SIGPIPE; ignored, the
        // write returns -1 and the feeder stops.
        signal(SIGPIPE, SIG_IGN);
        feeder = std::thread([path = run.stdinFile, fd = feed[1], staysOpen = run.stdinStaysOpen, &childDone] {
            int from = open(path.c_str(), O_RDONLY);
            std::vector<char> block(1 << 16);
            ssize_t n;
            while (from >= 0 && (n = read(from, block.data(), block.size())) > 0) {
                ssize_t done = 0;
                while (done < n) {
                    ssize_t w = write(fd, block.data() + done, static_cast<size_t>(n - done));
                    if (w <= 0) break;
                    done += w;
                }
                if (done < n) break;  // the program stopped reading
            }
            if (from >= 0) close(from);
            while (staysOpen && !childDone) usleep(20000);
            close(fd);
        });
    }
    int status = 0;
    struct rusage usage = {};
    time_t deadline = time(nullptr) + run.timeoutSeconds;
    long waitedMs = 0;  // towards the interruption
    bool interrupted = false;
    for (;;) {
        pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        // waitedMs grows by 20 a round, so 1.5 seconds is reached after 75 counted rounds.
        if (!interrupted && run.interruptAfterSeconds > 0.0 && waitedMs >= run.interruptAfterSeconds * 1000.0) {
            kill(child, SIGINT);
            interrupted = true;
        }
        // The clock towards the interruption starts once the file is there.
        bool counting = run.interruptOnceExists.empty() || waitedMs > 0 || access(run.interruptOnceExists.c_str(), F_OK) == 0;
        if (time(nullptr) > deadline) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        usleep(20000);
        if (counting) waitedMs += 20;
    }
    // Must come before the join: with stdinStaysOpen the feeder loops until it sees the flag.
    childDone = true;
    if (feeder.joinable()) feeder.join();
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakResidentKb = usage.ru_maxrss;
    result.out = readWholeFile(outPath);
    result.err = readWholeFile(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    rmdir(dir.c_str());
    return result;
}

}  // namespace qx
