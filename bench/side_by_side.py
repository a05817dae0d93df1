#!/usr/bin/env python3
"""The whole-frame table of docs/PERFORMANCE.md in one run: qx_bench of two
builds (before and after a change) and the projectM peer, taking turns
round by round, each figure the median of its rounds.

  SDL_VIDEODRIVER=offscreen bench/side_by_side.py \\
      --before ../old/build/default/bench/qx_bench \\
      --after build/default/bench/qx_bench \\
      --peer build/default/bench/qx_projectm_peer --rounds 3

Either build may be left out; --before and --after may be the same binary,
with --before-flush / --after-flush MASK setting where its frames flush
mid-way (QX_BENCH_FLUSH_AFTER, SceneContext::flushAfterSteps: 32 before the
hair, the default; 0 none; 2 after the mirrored legs, 4 after the body).
The load average is
printed before and after: the machine is shared, so quote the run with the
figures.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys

FILTER = "wholeFrame|cpuUpdate"
LEVELS = [1, 2, 3, 4, 5]
SIZES = [(450, 450), (1280, 720)]


def run(binary, benchmark_filter, extra_env=None):
    env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "offscreen"))
    env.update(extra_env or {})
    out = subprocess.run([binary, "--benchmark_filter=" + benchmark_filter, "--benchmark_format=json"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    if out.returncode != 0:
        # A round that fails (projectM's peer has aborted now and then on a
        # loaded machine) is left out of the medians; the others still count.
        print("%s failed (status %d); this round left out" % (binary, out.returncode), file=sys.stderr)
        return []
    # projectM prints its own lines before the report; the report starts at
    # the first line that opens a JSON object.
    text = out.stdout.decode(errors="replace")
    start = text.find("{\n")
    return json.loads(text[start:])["benchmarks"]


def collect(binary, benchmark_filter, into, extra_env=None):
    for b in run(binary, benchmark_filter, extra_env):
        if "error_occurred" in b and b["error_occurred"]:
            continue
        name = b["name"].split("/iterations:")[0].replace("/real_time", "")
        if name.startswith("cpuUpdate"):
            into.setdefault(name, []).append(b["cpu_time"])  # microseconds
        else:
            into.setdefault(name, []).append(b["fps"])
            # The drawing thread's own time a frame (milliseconds): what
            # bounds the frame once the rasterisers keep up, and far less
            # moved by the load than the frame rate.
            into.setdefault(name + "/cpu", []).append(b["cpu_time"])


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def median(figures, name):
    values = figures.get(name)
    return statistics.median(values) if values else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--before")
    parser.add_argument("--after")
    parser.add_argument("--peer")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--before-flush", default="", metavar="MASK",
                        help="QX_BENCH_FLUSH_AFTER for the before build (where a frame flushes mid-way)")
    parser.add_argument("--after-flush", default="", metavar="MASK", help="the same for the after build")
    args = parser.parse_args()
    builds = [(label, path) for label, path in (("before", args.before), ("after", args.after)) if path]
    flush = {"before": args.before_flush, "after": args.after_flush}
    figures = {label: {} for label, _ in builds}
    peer = {}
    print("load average at the start:", load(), file=sys.stderr)
    for r in range(args.rounds):
        for label, path in builds:
            collect(path, FILTER, figures[label], {"QX_BENCH_FLUSH_AFTER": flush[label]} if flush[label] else None)
        if args.peer:
            collect(args.peer, "projectM", peer)
        print("round", r + 1, "done, load", load(), file=sys.stderr)
    end_load = load()

    header = "| | " + " | ".join("level %d" % l for l in LEVELS) + (" | projectM |" if args.peer else " |")
    print(header)
    print("|---" * (len(LEVELS) + 1 + (1 if args.peer else 0)) + "|")
    def frame_rows(title, sizes, suffix, form):
        for w, h in sizes:
            for label, _ in builds:
                cells = []
                for l in LEVELS:
                    value = median(figures[label], "wholeFrame/lod:%d/w:%d/h:%d%s" % (l, w, h, suffix))
                    cells.append(form % value if value else "-")
                peer_cell = ""
                if args.peer:
                    value = median(peer, "projectMWholeFrame/w:%d/h:%d%s" % (w, h, suffix))
                    peer_cell = " %s |" % (form % value) if value else " - |"
                print("| %s %d x %d, %s | %s |%s" % (title, w, h, label, " | ".join(cells), peer_cell))

    frame_rows("whole frame", SIZES, "", "%.0f fps")
    frame_rows("drawing thread's time a frame", SIZES[:1], "/cpu", "%.2f ms")
    for label, _ in builds:
        cells = []
        for l in LEVELS:
            us = median(figures[label], "cpuUpdate/%d" % l)
            cells.append("%.0f µs" % us if us else "-")
        print("| CPU update, %s | %s |%s" % (label, " | ".join(cells), " |" if args.peer else ""))
    print("\nmedians of %d rounds; load average %s at the end" % (args.rounds, end_load))


if __name__ == "__main__":
    main()
