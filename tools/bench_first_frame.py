#!/usr/bin/python3
"""Time to first frame: the Vexo program beside a bare Qt Widgets program.

Builds both (release, no sanitizers) unless --build-dir points at a build
that has them, then starts each N times, alternating, and measures from the
start of the process to the line it prints when its first frame is drawn.
Prints both medians and their ratio.

    tools/bench_first_frame.py [--runs 10] [--build-dir build-bench]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def time_to_line(cmd, marker, env, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            env=env, cwd=cwd, text=True)
    elapsed = None
    for line in proc.stdout:
        if marker in line:
            elapsed = time.perf_counter() - start
            break
    try:
        proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        proc.kill()
    if elapsed is None:
        raise RuntimeError(f"{cmd[0]} printed no first frame")
    return elapsed * 1000.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    args = parser.parse_args()

    build = args.build_dir
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DVEXO_SANITIZE=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "vexo", "app", "bundle_data", "bench_bare_qt"],
                   check=True, stdout=subprocess.DEVNULL)

    env = dict(os.environ)
    if "DISPLAY" not in env:
        env["QT_QPA_PLATFORM"] = "offscreen"
    home = tempfile.mkdtemp(prefix="vexo-bench-")
    env.update({"VEXO_HOST_TRACE": "1", "VEXO_EXIT_AFTER_FIRST_FRAME": "1",
                "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
                # nothing listens here: start-up must not wait on a service
                "VEXO_BACKEND_BASE_URL": "http://127.0.0.1:9",
                "VEXO_IDENTITY_ORIGIN": "http://127.0.0.1:9",
                "VEXO_TOKEN_ORIGIN": "http://127.0.0.1:9"})
    bundle = os.path.join(build, "bundle")
    logo = os.path.join(bundle, "data/ui_assets/asstes/icons/vexologo.png")
    vexo, bare = [], []
    for _ in range(args.runs):
        vexo.append(time_to_line([os.path.join(bundle, "vexo")], "first frame", env, bundle))
        bare.append(time_to_line([os.path.join(build, "tools/bench_bare_qt"), logo],
                                 "first frame", env, bundle))
    mv, mb = statistics.median(vexo), statistics.median(bare)
    print(f"runs: {args.runs} each, display: {env.get('DISPLAY', 'offscreen')}")
    print(f"vexo  first frame median: {mv:.1f} ms  (all: {', '.join(f'{v:.0f}' for v in vexo)})")
    print(f"bare  first frame median: {mb:.1f} ms  (all: {', '.join(f'{v:.0f}' for v in bare)})")
    print(f"ratio: {mv / mb:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
