#!/usr/bin/python3
"""The local-network sync of 2,000 files (1 GiB in all, sizes mixed) from the
mobile-device stand-in on 127.0.0.1, beside curl fetching the same files from
the same stand-in in the same run (one curl process with every URL, once
before and once after the sync; the faster counts).

  - the app: tools/manual/wifi_sync_bench, a WifiSyncClient syncing the whole
    tree into an empty folder while a progress bar redraws; a 10 ms timer
    measures the event loop's longest gap; the growth of the peak resident
    memory over the run is read from /proc (VmHWM after resetting it).
Goals: at least 80% of curl's throughput, peak growth under 64 MiB, no gap
over 100 ms. Prints the figures; exits 1 when a goal is missed.

    tools/bench_wifi_sync.py [--files 2000] [--total-mib 1024] [--build-dir build-bench]

The files are made in a temporary folder and removed afterwards. The program
is built in --build-dir (by default a release build without sanitizers, made
when missing); pointed at the sanitized test build, the figures are only an
upper bound.
"""
import argparse
import os
import random
import shutil
import sys
import tempfile

import bench_support


def make_tree(root, files, total):
    """Patient folders of mixed file sizes: many small, some large."""
    rng = random.Random(7)
    weights = [rng.choice([1] * 14 + [8] * 4 + [64] * 2) * rng.uniform(0.5, 1.5) for _ in range(files)]
    scale = total / sum(weights)
    sizes = [max(1, int(w * scale)) for w in weights]
    sizes[-1] += total - sum(sizes)
    block = os.urandom(4 * 1024 * 1024)
    for i, size in enumerate(sizes):
        folder = os.path.join(root, "Patient %03d" % (i % 40), "Scans" if i % 3 else "")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "file_%04d.bin" % i), "wb") as f:
            left = size
            offset = i % 1024
            while left > 0:
                piece = block[offset:offset + left]
                f.write(piece)
                left -= len(piece)
                offset = 0
    return sum(sizes)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--total-mib", type=int, default=1024)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    program = bench_support.build_program(args.build_dir, "wifi_sync_bench")
    work = tempfile.mkdtemp(prefix="vexo-wifi-bench-")
    try:
        root = os.path.join(work, "device")
        dest = os.path.join(work, "dest")
        os.makedirs(dest)
        total = make_tree(root, args.files, args.total_mib * 1024 * 1024)
        print("made %d files, %.0f MiB" % (args.files, total / 1048576))
        result = bench_support.run_program(args.build_dir, program, ["--root", root, "--dest", dest], [])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if result is None:
        return 1
    mib = result["bytes"] / 1048576
    app_rate = mib / result["app_s"]
    curl_rate = mib / result["curl_s"]
    ratio = app_rate / curl_rate
    print("files        %d of %d" % (result["downloaded"], result["files"]))
    print("app          %.2f s  %.0f MiB/s" % (result["app_s"], app_rate))
    print("curl         %.2f s  %.0f MiB/s  (runs %s)" % (result["curl_s"], curl_rate, result["curl_runs"]))
    print("ratio        %.0f%% of curl (goal >= 80%%)" % (ratio * 100))
    print("peak growth  %.1f MiB (goal < 64)" % result["peak_growth_mib"])
    print("longest gap  %.0f ms (goal <= 100)" % result["max_gap_ms"])
    ok = (result["downloaded"] == result["files"] == args.files and ratio >= 0.8
          and result["peak_growth_mib"] < 64 and result["max_gap_ms"] <= 100)
    print("PASS" if ok else "MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
