// The sync benchmark (run by hand): renders each track with known beats with
// each beat source through `quavertix render --trace` and scores how the
// dancer lands on the track's beats: the Beat Align Score against its chance
// level, the tempo error of the beat clock over the second half, and the
// largest per-frame joint move with the lock against without it.
//
//   quavertix_sync_bench [--tracks a,b] [--sources aubio,own,spec] [--jobs N]
//                        [--work DIR] [--program PATH] [--seconds S] [--accent X]
//                        [--live 1] [--songs DIR]
//
// The tracks are the synthetic rhythm tracks and the real recordings found
// under --songs (song folders with their stems and a chart whose tempo map
// gives the beats; Debian's fretsonfire-songs-* packages), named real-SONG;
// --tracks takes names and the groups "synthetic" and "real". For each real
// recording the mix's onsets are first folded over the chart's beat grid, to
// show that the grid sits on the audio.
//
// --live 1 plays the tracks instead (`quavertix play`, in real time, on SDL's
// off-screen video and silent audio drivers), for the live beat path.
//
// The program defaults to the quavertix next to this tool; tracks and traces
// are left in the work folder (default /tmp/quavertix-sync).
#include "app/rhythm_tracks.h"
#include "app/tools/real_recordings.h"
#include "app/tools/sync_score.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace qx;
namespace fs = std::filesystem;

namespace {

// Runs the program with `args`, its output to `log`; true when it exits 0.
bool run(const std::string& program, const std::vector<std::string>& args, const std::string& log, bool live) {
    // execv wants a null-terminated array of mutable pointers. These point into program and args,
    // which must stay unchanged until the call.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // If the log cannot be opened the program still runs, writing to this tool's own output.
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        // Set in the child only, so this tool's own environment is untouched. Video goes
        // off-screen for renders as well; the silent audio driver is set just for live play.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (live) setenv("SDL_AUDIODRIVER", "dummy", 1);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves out the exit handlers and the stdio buffers
        // copied from the parent, which would otherwise be flushed twice; run sees 127 as a
        // failure.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One track played with one beat source. A single worker fills in the result; while ok is false
// the score is only its default and problem tells why.
struct Job {
    std::string track, source;
    SyncScore score;
    bool ok = false;
    std::string problem;
};

}  // namespace

// Works in three stages: every track is made, checked and written as a WAV file, then a pool of
// threads runs the program once per track and source, then the tables are printed from the
// collected scores. Returns 2 for bad options or an unknown track and 1 for a file that cannot be
// read or written. A failed job only shows up in its table row, and the tool still returns 0.
int main(int argc, char** argv) {
    std::vector<std::string> tracks;
    std::string songs = realRecordingsRoot;
    std::vector<std::string> sources = {"aubio", "own", "spec"};
    std::string work = "/tmp/quavertix-sync";
    std::string program = (fs::path(argv[0]).parent_path() / "quavertix").string();
    std::string accent;
    double seconds = 0.0;
    int jobs = 4;
    bool live = false;
    const char* usage =
        "usage: quavertix_sync_bench [--tracks a,b] [--sources aubio,own,spec] [--jobs N] [--work DIR]\n"
        "                            [--program PATH] [--seconds S] [--accent X] [--live 1] [--songs DIR]\n";
    for (int i = 1; i < argc; i += 2) {
        std::string name = argv[i];
        // Tested before the check for a value, since help is the one option that takes none.
        if (name == "--help" || name == "-h") {
            fputs(usage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "%s needs a value\n%s", name.c_str(), usage);
            return 2;
        }
        std::string value = argv[i + 1];
        if (name == "--tracks") tracks = splitList(value);
        else if (name == "--sources") sources = splitList(value);
        else if (name == "--work") work = value;
        else if (name == "--program") program = value;
        else if (name == "--seconds") seconds = atof(value.c_str());
        else if (name == "--jobs") jobs = std::max(1, atoi(value.c_str()));
        else if (name == "--accent") accent = value;
        else if (name == "--live") live = value == "1";
        else if (name == "--songs") songs = value;
        else {
            fprintf(stderr, "unknown option %s\n%s", name.c_str(), usage);
            return 2;
        }
    }
    const std::vector<RealRecording> recordings = findRealRecordings(songs);
    std::map<std::string, const RealRecording*> real;
    // The map points into recordings, which therefore has to stay unchanged for as long as real is
    // used.
    for (const RealRecording& r : recordings) real[r.name] = &r;
    if (tracks.empty()) tracks = {"synthetic", "real"};
    // This has to look at the names before they are expanded, because "real" then turns into
    // nothing when no recordings were found.
    if (recordings.empty() && std::find(tracks.begin(), tracks.end(), "real") != tracks.end()) {
        printf("No real recordings with known beats under %s (Debian: fretsonfire-songs-muldjord, "
               "fretsonfire-songs-sectoid): the synthetic tracks only.\n\n", songs.c_str());
    }
    tracks = trackNames(tracks, recordings);
    std::error_code ignored;
    fs::create_directories(work, ignored);
    std::map<std::string, RhythmTrack> made;
    bool gridHeader = false;
    for (const std::string& name : tracks) {
        RhythmTrack track;
        if (real.count(name)) {
            std::string problem;
            if (!loadRealRecording(*real[name], track, problem, seconds)) {
                fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
                return 1;
            }
        } else if (!rhythmTrack(name, track, name == "demo" ? 0.0 : seconds)) {
            fprintf(stderr, "no track named %s\n", name.c_str());
            return 2;
        }
        // Measured while the samples are still in memory, and for "demo" before the cut below, so
        // its row describes the whole track.
        const GridCheck grid = checkBeatGrid(track.clip, track.beats);
        if (!gridHeader) {
            printf("Where the audio's onsets fall against the known beats (the onset strength folded over them;\n"
                   "the synthetic tracks' beats are exact, so their rows show the measure's own offset)\n\n");
            printf("| track | BPM | length | beats | onset peak | per quarter | peak / mean | beat / off-beat | under 150 Hz |\n");
            printf("|---|---|---|---|---|---|---|---|---|\n");
            gridHeader = true;
        }
        std::string quarters;
        for (double q : grid.quarterOffsetsMs) {
            char part[16];
            snprintf(part, sizeof part, "%s%+.0f", quarters.empty() ? "" : " ", q);
            quarters += part;
        }
        // The beats enclose one interval fewer than their count: 9 beats over 4 s are 8 intervals,
        // 120 beats a minute.
        const double bpm = 60.0 * static_cast<double>(track.beats.size() - 1) / (track.beats.back() - track.beats.front());
        printf("| %s | %.1f | %.0f s | %zu | %+.0f ms | %s ms | %.1f | %.1f | %+.0f ms |\n", name.c_str(), bpm,
               track.clip.durationSeconds(), track.beats.size(), grid.peakOffsetMs, quarters.c_str(),
               grid.peakOverMean, grid.beatOverOffBeat, grid.lowPeakOffsetMs);
        // "demo" was requested at full length above, so --seconds is applied to its samples here.
        // The factor 2 is for the two interleaved channels.
        if (name == "demo" && seconds > 0.0) {
            track.clip.samples.resize(std::min(track.clip.samples.size(), static_cast<size_t>(seconds * track.clip.sampleRate) * 2));
        }
        if (!writeWavFile(work + "/" + name + ".wav", track.clip)) {
            fprintf(stderr, "cannot write %s/%s.wav\n", work.c_str(), name.c_str());
            return 1;
        }
        // The program reads the WAV file and scoring needs just the beats, so the samples are
        // dropped rather than held for all tracks at once.
        track.clip.samples.clear();
        made[name] = track;
    }
    if (gridHeader) printf("\n");
    std::vector<Job> all;
    for (const std::string& t : tracks) {
        // The list has to be complete before the threads start: workers keep references into it,
        // which a later push_back could invalidate.
        for (const std::string& s : sources) all.push_back(Job{t, s, {}, false, {}});
    }
    std::atomic<size_t> next{0};
    std::mutex printing;
    auto worker = [&] {
        // The atomic counter hands each index to one worker only, so no two threads write the same
        // job. A worker stops at the first index past the end, and whoever finishes early takes
        // the next job.
        for (size_t k; (k = next++) < all.size();) {
            Job& job = all[k];
            // Both track and source go into the path, so jobs differing in either keep their
            // frames, trace and log apart.
            const std::string stem = work + "/" + job.track + "-" + job.source;
            fs::remove_all(stem + "-frames", ignored);
            // Size, frame rate and seed are the same for each job, so for a given track the
            // command lines differ only in the beat source and the output paths.
            std::vector<std::string> args = {"render", work + "/" + job.track + ".wav", "-o", stem + "-frames/",
                                             "--size", "48x27", "--fps", "60", "--seed", "7", "--beat", job.source,
                                             "--trace", stem + ".csv"};
            if (live) {
                // Replaces the whole list: playing takes no output folder or frame rate. The
                // accent is added afterwards and so applies to both ways.
                args = {"play", work + "/" + job.track + ".wav", "--size", "64x64", "--seed", "7", "--beat", job.source,
                        "--trace", stem + ".csv"};
            }
            if (!accent.empty()) {
                args.push_back("--accent");
                args.push_back(accent);
            }
            if (!run(program, args, stem + ".log", live)) {
                job.problem = "the render failed (see " + stem + ".log)";
            } else {
                DanceTrace trace;
                // A clean exit is not enough: the job counts as done only once its trace could be
                // read.
                if (readDanceTrace(stem + ".csv", trace, job.problem)) {
                    // Every track was entered before the pool started, so this lookup finds its
                    // entry and does not insert one.
                    job.score = scoreDance(trace, made[job.track].beats);
                    job.ok = true;
                }
            }
            fs::remove_all(stem + "-frames", ignored);
            // Held for the message only; the runs themselves go on in parallel.
            std::lock_guard<std::mutex> hold(printing);
            fprintf(stderr, "%s with %s: %s\n", job.track.c_str(), job.source.c_str(), job.ok ? "done" : job.problem.c_str());
        }
    };
    std::vector<std::thread> pool;
    for (int i = 0; i < jobs; ++i) pool.emplace_back(worker);
    // The tables below read the jobs without a lock, which relies on all workers having finished.
    for (std::thread& t : pool) t.join();

    // Each track's largest move with "spec" is the baseline for the last column. It is gathered in
    // a pass of its own because "spec" comes last in the default order, after the rows that need
    // it. Without "spec" among the sources the column stays blank.
    std::map<std::string, double> lockOff;
    for (const Job& j : all) {
        if (j.ok && j.source == "spec") lockOff[j.track] = j.score.largestMove;
    }
    printf("| track | source | BAS | chance | tempo error | clock BPM (music) | clock beat offset | largest move | vs spec |\n");
    printf("|---|---|---|---|---|---|---|---|---|\n");
    std::map<std::string, std::vector<const Job*>> bySource;
    for (const Job& j : all) {
        if (!j.ok) {
            // The reason takes the place of the scores. As the job is not added to bySource, it is
            // left out of the averages too.
            printf("| %s | %s | %s | | | | | | |\n", j.track.c_str(), j.source.c_str(), j.problem.c_str());
            continue;
        }
        bySource[j.source].push_back(&j);
        const SyncScore& s = j.score;
        const char* fold = s.tempoFold < 1.0 ? " (half)" : s.tempoFold > 1.0 ? " (double)" : "";
        char ratio[32] = "";
        // A largest move of 0.30 against 0.25 with "spec" prints 1.20. The count is tested first
        // because indexing a missing track would add a zero entry; the test for zero avoids the
        // division.
        if (lockOff.count(j.track) && lockOff[j.track] > 0.0) snprintf(ratio, sizeof ratio, "%.2f", s.largestMove / lockOff[j.track]);
        printf("| %s | %s | %.2f | %.2f | %.1f %%%s | %.1f (%.1f) | %+.0f ms | %.3f | %s |\n", j.track.c_str(),
               j.source.c_str(), s.beatAlign, s.chance, 100.0 * s.tempoError, fold, s.clockBpm, s.musicBpm, s.clockOffsetMs,
               s.largestMove, ratio);
    }
    printf("\n| tracks | source | mean BAS | mean chance | lowest BAS | worst tempo error | mean tempo error | largest vs spec |\n"
           "|---|---|---|---|---|---|---|---|\n");
    for (const char* group : {"synthetic", "real"}) {
        for (const std::string& source : sources) {
            std::vector<const Job*> list;
            for (const Job* j : bySource[source]) {
                // Both sides are booleans: the group "real" takes tracks found among the
                // recordings, "synthetic" all others, however they were named on the command line.
                if ((real.count(j->track) > 0) == (std::string(group) == "real")) list.push_back(j);
            }
            // Skips a source that has no finished job in this group, which also keeps n from being
            // zero.
            if (list.empty()) continue;
            double bas = 0.0, chance = 0.0, worst = 0.0, mean = 0.0, lowest = 1.0, ratio = 0.0;
            for (const Job* j : list) {
                bas += j->score.beatAlign;
                chance += j->score.chance;
                lowest = std::min(lowest, j->score.beatAlign);
                worst = std::max(worst, j->score.tempoError);
                mean += j->score.tempoError;
                // Takes the highest ratio over the tracks that have a baseline; 0.00 in the table
                // means none had one.
                if (lockOff.count(j->track) && lockOff[j->track] > 0.0) ratio = std::max(ratio, j->score.largestMove / lockOff[j->track]);
            }
            const double n = static_cast<double>(list.size());
            // The means are over finished jobs only, so sources with different failures are
            // averaged over different tracks.
            printf("| %s | %s | %.2f | %.2f | %.2f | %.1f %% | %.1f %% | %.2f |\n", group, source.c_str(), bas / n, chance / n,
                   lowest, 100.0 * worst, 100.0 * mean / n, ratio);
        }
    }
    return 0;
}
