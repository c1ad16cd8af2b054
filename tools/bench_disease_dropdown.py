#!/usr/bin/python3
"""The disease picker on 10,000 diseases: filtering while typing.

Builds the benchmark program (release, no sanitizers, in --build-dir; a
build directory that is already configured is used as it is), then runs it:
it opens the picker's panel over a library of --diseases diseases and types
"type 2 diabetes 1" one character at a time, then erases it, --runs times,
timing every keystroke from the key until the window has drawn what changed,
the filtering alone, and the opening of the panel.

Prints the program's lines and a summary; exits 1 when the goal is missed:
every keystroke under 16 ms.

    tools/bench_disease_dropdown.py [--diseases 10000] [--runs 5] [--build-dir build-bench]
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
    parser.add_argument("--diseases", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    args = parser.parse_args()

    build = args.build_dir
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DVEXO_SANITIZE=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "disease_dropdown_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    program = os.path.join(build, "tools", "manual", "disease_dropdown_bench")

    home = tempfile.mkdtemp(prefix="vexo-dropdown-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false",
               VEXO_SOURCE_DIR=ROOT, VEXO_BUNDLE_DIR=os.path.join(build, "bundle"),
               ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"))
    out = subprocess.run([program, str(args.diseases), str(args.runs)], env=env,
                         capture_output=True, text=True)
    lines = out.stdout.splitlines()
    for line in lines:
        if line.startswith("run "):
            print(line)
    result = [l for l in lines if l.startswith("{")]
    if out.returncode != 0 or not result:
        print(out.stdout[-2000:], out.stderr[-2000:], file=sys.stderr)
        return 2
    r = json.loads(result[-1])
    ok = r["key_worst_ms"] < 16.0
    print(f"{r['diseases']} diseases, {r['keystrokes']} keystrokes: median "
          f"{r['key_median_ms']:.2f} ms, worst {r['key_worst_ms']:.2f} ms "
          f"({'met' if ok else 'missed'}: < 16 ms); filtering alone: median "
          f"{r['filter_median_ms']:.2f} ms, worst {r['filter_worst_ms']:.2f} ms; panel opens in "
          f"{r['open_median_ms']:.1f} ms (median)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
