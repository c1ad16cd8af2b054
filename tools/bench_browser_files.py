#!/usr/bin/python3
"""The folder files page (12) on 2,000 cloud files: listing and scrolling.

Builds the benchmark program (release, no sanitizers, in --build-dir; a
build directory that is already configured is used as it is), then runs it:
it fills the storage stand-in with --files files in one folder and, --runs
times each, alternating, times curl fetching the folder's listing pages and
every file's metadata (as many at once as the drive asks for) and the page
from its opening until the grid shows every file with its metadata. Then it
scrolls the grid from top to bottom at 1920 x 1080 and times every frame
(moving the grid and drawing the window).

Prints the program's lines and a summary; exits 1 when a goal is missed:
the page at most 1.3 times curl's median, every frame under 16 ms.

    tools/bench_browser_files.py [--files 2000] [--runs 5] [--build-dir build-bench]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    args = parser.parse_args()

    build = args.build_dir
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DVEXO_SANITIZE=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "browser_files_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    program = os.path.join(build, "tools", "manual", "browser_files_bench")

    home = tempfile.mkdtemp(prefix="vexo-browser-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false",
               VEXO_SOURCE_DIR=ROOT, VEXO_BUNDLE_DIR=os.path.join(build, "bundle"),
               ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    out = subprocess.run([program, str(args.files), str(args.runs)], env=env,
                         capture_output=True, text=True)
    lines = out.stdout.splitlines()
    for line in lines:
        if line.startswith(("run ", "  page", "listing", "scrolling", "%d files" % args.files)):
            print(line)
    result = [l for l in lines if l.startswith("{")]
    if out.returncode != 0 or not result:
        print(out.stdout[-2000:], out.stderr[-2000:], file=sys.stderr)
        return 2
    r = json.loads(result[-1])
    listing_ok = r["ratio"] <= 1.3
    frames_ok = r["frame_worst_ms"] < 16.0
    print(f"page {r['page_ms']:.0f} ms vs curl {r['curl_ms']:.0f} ms: {r['ratio']:.2f}x "
          f"({'met' if listing_ok else 'missed'}: <= 1.3x); worst frame "
          f"{r['frame_worst_ms']:.1f} ms ({'met' if frames_ok else 'missed'}: < 16 ms)")
    return 0 if listing_ok and frames_ok else 1


if __name__ == "__main__":
    sys.exit(main())
