#!/usr/bin/python3
"""The local-network sync of 200 files (1 GiB in all, sizes mixed) in the real
sync tab, against curl fetching the same files from the same mobile-device
stand-in.

  - the device: the mobile-device stand-in in a process of its own
    (vexo_standins --device-root), on 127.0.0.1, serving the tree from disk
    to both sides alike (no compression, a Content-Length per file);
  - the app: tools/manual/wifi_sync_bench, a whole process that shows the
    local-network sync tab (offscreen), types 127.0.0.1, connects, presses
    "Start WiFi Sync" and ends when the tab shows the run's end; every file
    is written whole and forced to the disk (fsync) as the product does;
    a 10 ms timer records the UI thread's longest gap over the run;
  - curl: one process with every file's URL, writing each to a file of its
    own (the kernel writes them back in its own time).
Each run starts with an empty destination and the earlier run's writes
flushed (outside the timing); app and curl runs alternate, --runs of each.
Also shown: curl plus a sync right after it (its files made durable, as the
app's are), and a control: the longest gap of a 10 ms sleep loop in this
script while the app runs (how late the loaded machine wakes any thread).
Whole process against whole process: the ratio is curl's median seconds over
the app's (the app's share of curl's throughput). Goals: at least 95% of
curl, no UI gap over 33 ms, every file synced. Prints both sides'
min/median/max, the ratio and PASS or MISSED; exits 1 when a goal is missed.

    tools/bench_wifi_sync.py [--runs 5] [--files 200] [--total-mib 1024] [--build-dir build-bench]

The files are made in a temporary folder and removed afterwards. The programs
are built in --build-dir (by default a release build without sanitizers, made
when missing); pointed at the sanitized test build, the figures are only an
upper bound.
"""
import argparse
import os
import random
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import bench_support

GOAL_RATIO = 0.95
GOAL_GAP_MS = 33


def make_tree(root, files, total):
    """Patient folders of mixed file sizes: many small, some large."""
    rng = random.Random(7)
    weights = [rng.choice([1] * 14 + [8] * 4 + [64] * 2) * rng.uniform(0.5, 1.5) for _ in range(files)]
    scale = total / sum(weights)
    sizes = [max(1, int(w * scale)) for w in weights]
    sizes[-1] += total - sum(sizes)
    block = os.urandom(4 * 1024 * 1024)
    relative = []
    for i, size in enumerate(sizes):
        folder = os.path.join("Patient %03d" % (i % 20), "Scans" if i % 3 else "")
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        name = os.path.join(folder, "file_%04d.bin" % i)
        relative.append(name)
        with open(os.path.join(root, name), "wb") as f:
            left = size
            offset = i % 1024
            while left > 0:
                piece = block[offset:offset + left]
                f.write(piece)
                left -= len(piece)
                offset = 0
    return relative, sum(sizes)


def start_device(build, root):
    """The device stand-in in its own process; (process, port)."""
    program = os.path.join(build, "tests", "vexo_standins")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    device = subprocess.Popen([program, "--device-root", root], env=env,
                              stdout=subprocess.PIPE, text=True)
    line = device.stdout.readline()
    found = re.search(r"\(port (\d+)\)", line)
    if not found:
        device.kill()
        raise SystemExit("the device stand-in did not start: %r" % line)
    return device, int(found.group(1))


def empty(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.sync()


def curl_run(config, dest):
    """curl's seconds, and the seconds of a sync right after it (what making
    its files durable would have added; the machine's other writes too)."""
    empty(dest)
    started = time.perf_counter()
    done = subprocess.run(["curl", "-s", "-f", "--create-dirs", "-K", config])
    seconds = time.perf_counter() - started
    flushed = time.perf_counter()
    os.sync()
    return (seconds, time.perf_counter() - flushed) if done.returncode == 0 else None


class Control(threading.Thread):
    """The machine's own longest gap of a 10 ms sleep loop while the app
    runs: how late a thread that does nothing else is woken on this loaded
    machine, beside the app's UI gaps."""

    def __init__(self):
        super().__init__(daemon=True)
        self.stopping = threading.Event()
        self.max_gap_ms = 0.0

    def run(self):
        last = time.perf_counter()
        while not self.stopping.wait(0.01):
            now = time.perf_counter()
            self.max_gap_ms = max(self.max_gap_ms, (now - last) * 1000)
            last = now


def app_run(build, program, port, dest):
    empty(dest)
    control = Control()
    control.start()
    started = time.perf_counter()
    result = bench_support.run_program(build, program, ["--port", port, "--dest", dest], [])
    seconds = time.perf_counter() - started
    control.stopping.set()
    control.join()
    if result is not None:
        result["process_s"] = seconds
        result["control_gap_ms"] = control.max_gap_ms
    return result


def spread(values):
    return bench_support.spread(values, None, width=6, decimals=2)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--files", type=int, default=200)
    parser.add_argument("--total-mib", type=int, default=1024)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    program = bench_support.build_program(args.build_dir, "wifi_sync_bench")
    subprocess.run(["ninja", "-C", args.build_dir, "vexo_standins"], check=True,
                   stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="vexo-wifi-bench-")
    device = None
    try:
        root = os.path.join(work, "device")
        relative, total = make_tree(root, args.files, args.total_mib * 1024 * 1024)
        print("made %d files, %.0f MiB" % (len(relative), total / 1048576))
        device, port = start_device(args.build_dir, root)
        dest = os.path.join(work, "dest")
        config = os.path.join(work, "curl.config")
        with open(config, "w") as out:
            for name in relative:
                remote = "root/" + name.replace(os.sep, "/")
                out.write('url = "http://127.0.0.1:%d/api/download?path=%s"\n'
                          % (port, urllib.parse.quote_plus(remote, safe="")))
                out.write('output = "%s"\n' % os.path.join(dest, name))

        apps, curls, flushes = [], [], []
        for i in range(args.runs):
            result = app_run(args.build_dir, program, port, dest)
            if result is None or result["files"] != len(relative):
                print("app run %d failed: %s" % (i + 1, result), file=sys.stderr)
                return 1
            apps.append(result)
            timed = curl_run(config, dest)
            if timed is None:
                print("curl run %d failed" % (i + 1), file=sys.stderr)
                return 1
            seconds, flush = timed
            curls.append(seconds)
            flushes.append(flush)
            print("run %d: app %.2f s (sync %.2f s, UI CPU %.2f s, gap %.0f ms at %.2f s, control %.0f ms),"
                  " curl %.2f s (then sync %.2f s)"
                  % (i + 1, result["process_s"], result["sync_s"], result["ui_cpu_s"],
                     result["max_gap_ms"], result["max_gap_at_s"], result["control_gap_ms"],
                     seconds, flush))
    finally:
        if device is not None:
            device.terminate()
            device.wait()
        shutil.rmtree(work, ignore_errors=True)

    app_s = [r["process_s"] for r in apps]
    mib = total / 1048576
    ratio = statistics.median(curls) / statistics.median(app_s)
    gap = max(r["max_gap_ms"] for r in apps)
    print("files         %d, %.0f MiB, %d runs each (interleaved)" % (len(relative), mib, args.runs))
    print("app  process  %s s  (%.0f MiB/s at the median)" % (spread(app_s), mib / statistics.median(app_s)))
    print("app  sync     %s s  (press -> end in the tab)" % spread([r["sync_s"] for r in apps]))
    print("app  UI CPU   %s s" % spread([r["ui_cpu_s"] for r in apps]))
    print("curl process  %s s  (%.0f MiB/s at the median)" % (spread(curls), mib / statistics.median(curls)))
    print("curl + sync   %s s  (its files made durable, as the app's are)"
          % spread([c + f for c, f in zip(curls, flushes)]))
    print("ratio         %.0f%% of curl (goal >= %.0f%%); %.0f%% of curl + sync"
          % (ratio * 100, GOAL_RATIO * 100,
             100 * statistics.median([c + f for c, f in zip(curls, flushes)]) / statistics.median(app_s)))
    print("UI gaps       %s ms; longest %.0f ms (goal <= %d)"
          % (" ".join("%.0f" % r["max_gap_ms"] for r in apps), gap, GOAL_GAP_MS))
    for i, r in enumerate(apps):
        if r.get("long_gaps"):
            print("run %d gaps    %s" % (i + 1, ", ".join(r["long_gaps"])))
    print("control gaps  %s ms (a 10 ms sleep loop in this script meanwhile: the machine's own lateness)"
          % " ".join("%.0f" % r["control_gap_ms"] for r in apps))
    ok = ratio >= GOAL_RATIO and gap <= GOAL_GAP_MS
    print("PASS" if ok else "MISSED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
