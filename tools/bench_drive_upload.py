#!/usr/bin/python3
"""Upload throughput and memory: the drive's upload queue beside curl.

Builds the benchmark program (release, no sanitizers) unless --build-dir
points at a build that has it, starts the storage stand-in as a process of
its own over a temporary folder, makes a file of --size MiB, then uploads it
--runs times each way, alternating: with curl (a streamed media upload) and
through the app's upload queue and the cloud storage plug-in. Prints the
median throughputs, their ratio and the app's peak memory growth, and exits
non-zero when the app reaches less than 70% of curl's throughput or its
peak resident memory grows by 64 MiB or more.

    tools/bench_drive_upload.py [--size 1024] [--runs 3] [--build-dir build-bench]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1024 * 1024
BUCKET = "vexo-bench.appspot.com"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=1024, help="file size in MiB")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    args = parser.parse_args()

    build = args.build_dir
    subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DVEXO_SANITIZE=OFF"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, "bench_drive_upload", "ui_engine"],
                   check=True, stdout=subprocess.DEVNULL)
    program = os.path.join(build, "tools", "bench_drive_upload")

    work = tempfile.mkdtemp(prefix="vexo-upload-bench-")
    source = os.path.join(work, "big.bin")
    with open(source, "wb") as f:
        block = os.urandom(MIB)
        for _ in range(args.size):
            f.write(block)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))

    standin = subprocess.Popen([program, "standin", os.path.join(work, "bucket"), BUCKET],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
    port = int(standin.stdout.readline().split()[1])
    origin = f"http://127.0.0.1:{port}"

    curl_rates, app_rates, growths = [], [], []
    try:
        for run in range(args.runs):
            url = (f"{origin}/v0/b/{BUCKET}/o?uploadType=media&name=bench%2Fcurl-{run}.bin")
            start = time.perf_counter()
            subprocess.run(["curl", "-sSf", "-o", os.devnull, "-X", "POST", "-T", source,
                            "-H", "Content-Type: application/octet-stream", "-H", "Expect:",
                            url], check=True)
            curl_rates.append(args.size / (time.perf_counter() - start))

            out = subprocess.run([program, "app", origin, BUCKET, source], env=env,
                                 capture_output=True, text=True)
            line = [l for l in out.stdout.splitlines() if l.startswith("{")]
            if out.returncode != 0 or not line:
                print(out.stdout[-2000:], out.stderr[-2000:], file=sys.stderr)
                raise RuntimeError("the app's upload failed")
            result = json.loads(line[-1])
            objects = os.path.join(work, "bucket", "objects")
            if sum(os.path.getsize(os.path.join(objects, n)) for n in os.listdir(objects)) < 2 * result["bytes"]:
                raise RuntimeError("the uploads did not arrive whole")
            app_rates.append(result["bytes"] / MIB / result["seconds"])
            growths.append((result["rss_peak"] - result["rss_before"]) / MIB)
            for name in os.listdir(os.path.join(work, "bucket", "objects")):
                os.remove(os.path.join(work, "bucket", "objects", name))
    finally:
        standin.stdin.close()
        standin.wait(timeout=30)

    curl_rate, app_rate = statistics.median(curl_rates), statistics.median(app_rates)
    growth = max(growths)
    ratio = app_rate / curl_rate
    print(f"file: {args.size} MiB, runs: {args.runs} each")
    print(f"curl  median: {curl_rate:.0f} MiB/s  (all: {', '.join(f'{r:.0f}' for r in curl_rates)})")
    print(f"queue median: {app_rate:.0f} MiB/s  (all: {', '.join(f'{r:.0f}' for r in app_rates)})")
    print(f"ratio: {ratio:.2f} (goal: at least 0.70)")
    print(f"app peak memory growth: {growth:.1f} MiB (goal: under 64)")
    return 0 if ratio >= 0.70 and growth < 64 else 1


if __name__ == "__main__":
    sys.exit(main())
