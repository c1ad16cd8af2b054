#!/usr/bin/python3
"""The disease picker on 10,000 diseases: filtering while typing.

Builds the benchmark program (release, no sanitizers, in --build-dir; a
build directory that is already configured is used as it is), then runs it:
it opens the picker's panel over a library of --diseases diseases and types
"type 2 diabetes 1" one character at a time, then erases it, --runs times,
timing every keystroke from the key until the window has drawn what changed,
the filtering alone, and the opening of the panel.

Prints the program's lines and a summary; exits 1 when the goal is missed:
every keystroke under 16 ms. The program runs pinned to the cores --cpus.

    tools/bench_disease_dropdown.py [--diseases 10000] [--runs 5] [--cpus 0,1]
                                    [--build-dir build-bench]
"""
import argparse
import sys

import bench_support


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--diseases", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    bench_support.add_cpus_argument(parser)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    build = args.build_dir
    program = bench_support.build_program(build, "disease_dropdown_bench")
    cmd = bench_support.pinned([program, args.diseases, args.runs], args.cpus)
    r = bench_support.run_program(build, cmd[0], cmd[1:], ["run "])
    if r is None:
        return 2
    print(f"{r['diseases']} diseases, {r['keystrokes']} keystrokes: median "
          f"{r['key_median_ms']:.2f} ms, worst {r['key_worst_ms']:.2f} ms; filtering alone: "
          f"median {r['filter_median_ms']:.2f} ms, worst {r['filter_worst_ms']:.2f} ms; panel "
          f"opens in {r['open_median_ms']:.1f} ms (median); on cores {args.cpus}; "
          f"{bench_support.load_text()}")
    goals = bench_support.Goals()
    goals.check(f"every keystroke under 16 ms ({r['key_worst_ms']:.2f} ms)",
                r["key_worst_ms"] < 16.0)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
