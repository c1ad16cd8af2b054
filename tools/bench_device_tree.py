#!/usr/bin/python3
"""The UI event loop's longest pause while the drive works on a device tree.

Builds the benchmark program (release, no sanitizers) unless --build-dir
points at a build that is configured already, then runs it: listings of a
folder of --listing files, the delete of a record folder of --tree files and
the move of one of --move files. Prints one line per step and exits
non-zero when any step paused the event loop for --limit ms or more. The
program runs pinned to the cores --cpus.

    tools/bench_device_tree.py [--listing 10000] [--tree 20000] [--move 2000]
                               [--limit 100] [--cpus 0,1] [--build-dir build-bench]
"""
import argparse
import json
import subprocess
import sys

import bench_support


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listing", type=int, default=10000)
    parser.add_argument("--tree", type=int, default=20000)
    parser.add_argument("--move", type=int, default=2000)
    parser.add_argument("--limit", type=float, default=100.0, help="longest pause allowed, ms")
    bench_support.add_cpus_argument(parser)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    program = bench_support.build_program(args.build_dir, "bench_device_tree", folder="tools")
    run = subprocess.run(bench_support.pinned([program, "--listing", args.listing, "--tree",
                                               args.tree, "--move", args.move], args.cpus),
                         check=True, capture_output=True, text=True)
    worst = 0.0
    for line in run.stdout.splitlines():
        if not line.startswith("bench "):
            continue  # the app's own log
        step = json.loads(line[len("bench "):])
        worst = max(worst, step["longest_gap_ms"])
        print("%-28s %6d files  %7.2f s  longest pause %8.1f ms"
              % (step["step"], step["files"], step["seconds"], step["longest_gap_ms"]))
    print("on cores %s; %s" % (args.cpus, bench_support.load_text()))
    goals = bench_support.Goals()
    goals.check("no pause of the event loop of %.0f ms or more (%.1f ms)" % (args.limit, worst),
                worst < args.limit)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
