#!/usr/bin/python3
"""The patients list (page 2) on 5,000 records, beside the home grid.

Builds the benchmark program (release, no sanitizers, in --build-dir; a
build directory that is already configured is used as it is), then runs it:
it fills the backend stand-in with --records records and, --runs times each,
alternating, times page 2 and the home grid from the list reply's arrival to
the grid's first drawn frame (sorting and building the grid included). Then
it types into page 2's search field a key at a time and times each key
through the filter and a repaint of the window.

Prints the program's lines and a summary; exits 1 when a goal is missed:
page 2 at most 1.2 times the home grid, every keystroke under 16 ms. The
program runs pinned to the cores --cpus.

    tools/bench_patients_list.py [--records 5000] [--runs 5] [--keys 60] [--cpus 0,1]
                                 [--build-dir build-bench]
"""
import argparse
import sys

import bench_support


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=5000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=60)
    bench_support.add_cpus_argument(parser)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    build = args.build_dir
    program = bench_support.build_program(build, "patients_list_bench")
    cmd = bench_support.pinned([program, args.records, args.runs, args.keys], args.cpus)
    r = bench_support.run_program(build, cmd[0], cmd[1:], ["run ", "reply to", "search keystrokes", "%d records" % args.records])
    if r is None:
        return 2
    print(f"page 2 {r['list_ms']:.1f} ms vs home {r['home_ms']:.1f} ms: {r['ratio']:.2f}x; "
          f"keystrokes median {r['key_median_ms']:.2f} ms, worst {r['key_worst_ms']:.2f} ms; "
          f"on cores {args.cpus}; {bench_support.load_text()}")
    goals = bench_support.Goals()
    goals.check(f"page 2 at most 1.2x the home grid ({r['ratio']:.2f}x)", r["ratio"] <= 1.2)
    goals.check(f"every keystroke under 16 ms ({r['key_worst_ms']:.2f} ms)",
                r["key_worst_ms"] < 16.0)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
