#!/usr/bin/python3
"""The folder files page (12) on 2,000 cloud files: listing and scrolling.

Builds the benchmark program (release, no sanitizers, in --build-dir; a
build directory that is already configured is used as it is), then runs it:
it fills the storage stand-in (in the program's own process) with --files
files in one folder and, --runs times each, alternating, times curl fetching
the folder's listing pages and every file's metadata (as many at once as the
drive asks for, with the Accept-Encoding the app sends) and a page process
that opens the page and ends when the grid shows every file with its
metadata, both whole. Then a last page process scrolls the grid from top to
bottom at 1920 x 1080 and times every frame (moving the grid and drawing the
window).

Prints the program's lines and a summary; exits 1 when a goal is missed:
the page at most 1.3 times curl's median, every frame under 16 ms. The
program runs pinned to the cores --cpus, and with it the curl and page
processes it starts.

    tools/bench_browser_files.py [--files 2000] [--runs 5] [--cpus 0,1]
                                 [--build-dir build-bench]
"""
import argparse
import sys

import bench_support


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    bench_support.add_cpus_argument(parser)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    build = args.build_dir
    program = bench_support.build_program(build, "browser_files_bench")
    cmd = bench_support.pinned([program, args.files, args.runs], args.cpus)
    r = bench_support.run_program(build, cmd[0], cmd[1:], ["run ", "  ", "listing", "scrolling", "%d files" % args.files])
    if r is None:
        return 2
    print(f"page process min {r['page_min_ms']:.0f} / median {r['page_ms']:.0f} / max "
          f"{r['page_max_ms']:.0f} ms; curl min {r['curl_min_ms']:.0f} / median "
          f"{r['curl_ms']:.0f} / max {r['curl_max_ms']:.0f} ms; ratio {r['ratio']:.2f}x; worst "
          f"frame {r['frame_worst_ms']:.1f} ms; on cores {args.cpus}; {bench_support.load_text()}")
    goals = bench_support.Goals()
    goals.check(f"page process at most 1.3x curl ({r['ratio']:.2f}x)", r["ratio"] <= 1.3)
    goals.check(f"every frame under 16 ms ({r['frame_worst_ms']:.1f} ms)",
                r["frame_worst_ms"] < 16.0)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
