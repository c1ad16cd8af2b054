#!/usr/bin/python3
"""Upload of one file, whole process against whole process: the app beside curl.

Builds the benchmark program (release, no sanitizers) unless --build-dir
points at a build that has it, starts the storage stand-in as a process of
its own over a temporary folder, makes a file of --size MiB, then uploads it
--runs times each way, in turns:

  - app: a process that uploads the file through the drive's upload queue
    and the cloud storage plug-in (a multipart upload: the object's
    metadata, then its bytes), timed from its start to its exit;
  - curl: a process that sends the same request (the same multipart body,
    boundary and headers, streamed from a file that holds it) to the same
    stand-in, timed the same way.

Prints both sides' min/median/max seconds, the ratio of the medians (curl's
time over the app's: the app's share of curl's throughput) against the goal
(--goal, 0.95) with PASS or MISSED, and the app's peak memory growth (goal:
under 64 MiB). Exits 1 when a goal is missed. Both sides run pinned to the
cores --cpus; the stand-in is not pinned.

    tools/bench_drive_upload.py [--size 512] [--runs 5] [--cpus 0,1]
                                [--build-dir build-bench]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import bench_support

MIB = 1024 * 1024
BUCKET = "vexo-bench.appspot.com"
BOUNDARY = "vexo-bench0123456789abcdef0123456789ab"


def timed(command, env=None):
    start = time.perf_counter()
    out = subprocess.run(command, env=env, capture_output=True, text=True)
    return time.perf_counter() - start, out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=512, help="file size in MiB")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--goal", type=float, default=0.95)
    bench_support.add_cpus_argument(parser)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    program = bench_support.build_program(args.build_dir, "bench_drive_upload", folder="tools",
                                          also=["ui_engine"])

    work = tempfile.mkdtemp(prefix="vexo-upload-bench-")
    source = os.path.join(work, "big.bin")
    block = os.urandom(MIB)
    with open(source, "wb") as f:
        for _ in range(args.size):
            f.write(block)
    # curl's request: what the app sends for the same file (its metadata
    # part, then the bytes, then the closing boundary), kept in a file that
    # curl streams.
    body = os.path.join(work, "body.bin")
    with open(body, "wb") as f:
        f.write(("--%s\r\nContent-Type: application/json; charset=utf-8\r\n\r\n"
                 '{"name":"bench/curl.bin","contentType":"application/octet-stream",'
                 '"metadata":{"modifiedTime":"2026-01-01T00:00:00.000Z"}}'
                 "\r\n--%s\r\nContent-Type: application/octet-stream\r\n\r\n"
                 % (BOUNDARY, BOUNDARY)).encode())
        with open(source, "rb") as data:
            shutil.copyfileobj(data, f, 8 * MIB)
        f.write(("\r\n--%s--\r\n" % BOUNDARY).encode())
    subprocess.run(["sync"], check=True)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen",
               XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"))

    standin = subprocess.Popen([program, "standin", os.path.join(work, "bucket"), BUCKET],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
    port = int(standin.stdout.readline().split()[1])
    origin = f"http://127.0.0.1:{port}"
    objects = os.path.join(work, "bucket", "objects")

    def stored():
        # The objects' bytes (their metadata lies beside them, in .json files).
        total = sum(os.path.getsize(os.path.join(objects, n)) for n in os.listdir(objects)
                    if not n.endswith(".json"))
        for name in os.listdir(objects):
            os.remove(os.path.join(objects, name))
        return total

    size = args.size * MIB
    curl_times, app_times, app_inside, growths = [], [], [], []
    try:
        for run in range(args.runs):
            url = f"{origin}/v0/b/{BUCKET}/o?uploadType=multipart&name=bench%2Fcurl.bin"
            seconds, out = timed(bench_support.pinned(
                ["curl", "-sSf", "-o", os.devnull, "-X", "POST", "-T", body,
                 "--compressed", "-H", "Expect:",
                 "-H", "X-Goog-Upload-Protocol: multipart",
                 "-H", "Content-Type: multipart/related; boundary=" + BOUNDARY,
                 url], args.cpus))
            if out.returncode != 0 or stored() != size:
                print(out.stderr[-2000:], file=sys.stderr)
                raise RuntimeError("curl's upload did not arrive whole")
            curl_times.append(seconds)

            seconds, out = timed(bench_support.pinned([program, "app", origin, BUCKET, source],
                                                      args.cpus), env)
            line = [l for l in out.stdout.splitlines() if l.startswith("{")]
            if out.returncode != 0 or not line:
                print(out.stdout[-2000:], out.stderr[-2000:], file=sys.stderr)
                raise RuntimeError("the app's upload failed")
            result = json.loads(line[-1])
            if stored() != size:
                raise RuntimeError("the app's upload did not arrive whole")
            app_times.append(seconds)
            app_inside.append(result["seconds"])
            growths.append((result["rss_peak"] - result["rss_before"]) / MIB)
            print("run %d: curl %.2f s, app %.2f s (%.2f s of it uploading)"
                  % (run + 1, curl_times[-1], seconds, result["seconds"]), flush=True)
    finally:
        standin.stdin.close()
        standin.wait(timeout=30)
        shutil.rmtree(work, ignore_errors=True)

    def line(name, t):
        print("%-5s min %6.2f  median %6.2f  max %6.2f s  (%4.0f MiB/s at the median)"
              % (name, min(t), statistics.median(t), max(t), args.size / statistics.median(t)))
    print(f"file: {args.size} MiB, runs: {args.runs} each, whole processes, both on cores "
          f"{args.cpus}; {bench_support.load_text()}")
    line("curl", curl_times)
    line("app", app_times)
    ratio = statistics.median(curl_times) / statistics.median(app_times)
    growth = max(growths)
    print("app's share of curl's throughput: %.2f" % ratio)
    print("app peak memory growth: %.1f MiB" % growth)
    goals = bench_support.Goals()
    goals.check("app's share of curl's throughput at least %.2f (%.2f)" % (args.goal, ratio),
                ratio >= args.goal)
    goals.check("app peak memory growth under 64 MiB (%.1f MiB)" % growth, growth < 64)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
