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
    a 10 ms timer records the UI thread's longest gap over the run and the
    half second after it (the outcome shown); the UI thread's longest busy
    stretch (a wake of its event loop to its next wait) is measured in the
    CPU time the thread ran: the app's own work, apart from the machine's
    load;
  - curl + fsync: one curl process with every file's URL, writing each to a
    file of its own, then a process that forces each of those files and
    their folders to the disk (fsync), as the app does with its own: the
    same durable result, and nothing else of the machine flushed;
  - bare curl: the curl part alone (the kernel writes its files back in its
    own time), shown for scale, not a goal.
The app, the device stand-in, curl and the fsync process are all pinned to
the same cores (--cpus). Each run starts with an empty destination and the
earlier run's writes flushed (outside the timing); app and curl runs
alternate, --runs of each. Also shown: a control, the longest gap of a 10 ms
sleep loop in this script on the same cores while the app runs (how late the
loaded machine wakes any thread there), how much of the app's longest UI gap
its UI thread spent runnable but waiting for a CPU, and the machine's load.
Whole process against whole process: the ratio is curl + fsync's median
seconds over the app's. Goals, each printed with PASS or MISSED: the app at
least as fast as curl + fsync (ratio >= 1.0), no UI gap over 33 ms in any
run, no busy stretch of the UI thread over 33 ms of CPU in any run, every
file synced in every run. Prints min/median/max of each side; exits 1 when a
goal is missed. --profile also prints, per run, the events that took the UI
thread longest.

    tools/bench_wifi_sync.py [--runs 5] [--files 200] [--total-mib 1024] [--cpus 0,1]
                             [--build-dir build-bench] [--profile]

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

GOAL_RATIO = 1.0  # of curl + fsync
GOAL_GAP_MS = 33

# Forces each file below a folder, and each folder, to the disk.
FSYNC_EACH = """
import os, sys
for folder, dirs, files in os.walk(sys.argv[1]):
    for name in files:
        fd = os.open(os.path.join(folder, name), os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)
    fd = os.open(folder, os.O_RDONLY)
    os.fsync(fd)
    os.close(fd)
"""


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


def start_device(build, root, cpus):
    """The device stand-in in its own process; (process, port)."""
    program = os.path.join(build, "tests", "vexo_standins")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    device = subprocess.Popen(bench_support.pinned([program, "--device-root", root], cpus), env=env,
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


def curl_run(config, dest, cpus):
    """curl's seconds, and the seconds of forcing each of its files (and
    their folders) to the disk right after it: together, the same durable
    result as the app's."""
    empty(dest)
    started = time.perf_counter()
    done = subprocess.run(bench_support.pinned(["curl", "-s", "-f", "--create-dirs", "-K", config],
                                               cpus))
    seconds = time.perf_counter() - started
    if done.returncode != 0:
        return None
    flushed = time.perf_counter()
    synced = subprocess.run(bench_support.pinned([sys.executable, "-c", FSYNC_EACH, dest], cpus))
    if synced.returncode != 0:
        return None
    return seconds, time.perf_counter() - flushed


def cpu_set(cpus):
    """The cores of a taskset list ("0,1", "2-5")."""
    cores = set()
    for part in str(cpus).split(","):
        first, _, last = part.partition("-")
        cores.update(range(int(first), int(last or first) + 1))
    return cores


class Control(threading.Thread):
    """The machine's own longest gap of a 10 ms sleep loop while the app
    runs, on the app's cores: how late a thread that does nothing else is
    woken there on this loaded machine, beside the app's UI gaps."""

    def __init__(self, cpus):
        super().__init__(daemon=True)
        self.stopping = threading.Event()
        self.max_gap_ms = 0.0
        self.cpus = cpu_set(cpus)

    def run(self):
        os.sched_setaffinity(0, self.cpus)  # this thread only
        last = time.perf_counter()
        while not self.stopping.wait(0.01):
            now = time.perf_counter()
            self.max_gap_ms = max(self.max_gap_ms, (now - last) * 1000)
            last = now


def app_run(build, program, port, dest, cpus, profile):
    empty(dest)
    control = Control(cpus)
    control.start()
    started = time.perf_counter()
    command = bench_support.pinned([program, "--port", port, "--dest", dest]
                                   + (["--profile"] if profile else []), cpus)
    result = bench_support.run_program(build, command[0], command[1:], [])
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
    parser.add_argument("--profile", action="store_true",
                        help="list the events that took the UI thread longest in each run")
    bench_support.add_cpus_argument(parser)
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
        device, port = start_device(args.build_dir, root, args.cpus)
        dest = os.path.join(work, "dest")
        config = os.path.join(work, "curl.config")
        with open(config, "w") as out:
            for name in relative:
                remote = "root/" + name.replace(os.sep, "/")
                out.write('url = "http://127.0.0.1:%d/api/download?path=%s"\n'
                          % (port, urllib.parse.quote_plus(remote, safe="")))
                out.write('output = "%s"\n' % os.path.join(dest, name))

        apps, curls, flushes = [], [], []
        synced_all = True
        print("cpus %s; %s at the start" % (args.cpus, bench_support.load_text()))
        for i in range(args.runs):
            result = app_run(args.build_dir, program, port, dest, args.cpus, args.profile)
            if result is None:
                print("app run %d failed" % (i + 1), file=sys.stderr)
                return 1
            if result["files"] != len(relative):
                print("app run %d synced %d of %d files: %s"
                      % (i + 1, result["files"], len(relative), result["status"]), file=sys.stderr)
                synced_all = False
            apps.append(result)
            timed = curl_run(config, dest, args.cpus)
            if timed is None:
                print("curl run %d failed" % (i + 1), file=sys.stderr)
                return 1
            seconds, flush = timed
            curls.append(seconds)
            flushes.append(flush)
            print("run %d: app %.2f s (sync %.2f s, UI CPU %.2f s, gap %.0f ms at %.2f s of which %.0f ms"
                  " waiting for a CPU, control %.0f ms, busiest stretch %.1f ms CPU in %.1f ms at %.2f s),"
                  " curl %.2f s (then fsync %.2f s); %s"
                  % (i + 1, result["process_s"], result["sync_s"], result["ui_cpu_s"],
                     result["max_gap_ms"], result["max_gap_at_s"], result.get("max_gap_cpu_wait_ms", 0),
                     result["control_gap_ms"], result["busy_cpu_ms"], result["busy_cpu_wall_ms"],
                     result["busy_cpu_at_s"], seconds, flush, bench_support.load_text()))
            for line in result.get("slowest", []) if args.profile else []:
                print("    " + line)
    finally:
        if device is not None:
            device.terminate()
            device.wait()
        shutil.rmtree(work, ignore_errors=True)

    app_s = [r["process_s"] for r in apps]
    durable = [c + f for c, f in zip(curls, flushes)]
    mib = total / 1048576
    ratio = statistics.median(durable) / statistics.median(app_s)
    bare = statistics.median(curls) / statistics.median(app_s)
    gap = max(r["max_gap_ms"] for r in apps)
    busy = max(r["busy_cpu_ms"] for r in apps)
    print("files         %d, %.0f MiB, %d runs each (interleaved), cpus %s"
          % (len(relative), mib, args.runs, args.cpus))
    print("app  process  %s s  (%.0f MiB/s at the median)" % (spread(app_s), mib / statistics.median(app_s)))
    print("app  sync     %s s  (press -> end in the tab)" % spread([r["sync_s"] for r in apps]))
    print("app  UI CPU   %s s" % spread([r["ui_cpu_s"] for r in apps]))
    print("curl + fsync  %s s  (%.0f MiB/s at the median; each file and folder made durable, as the app's are)"
          % (spread(durable), mib / statistics.median(durable)))
    print("  curl alone  %s s  (%.0f MiB/s at the median)" % (spread(curls), mib / statistics.median(curls)))
    print("  fsync       %s s" % spread(flushes))
    print("ratio         app %.2fx of curl + fsync (median over median); %.0f%% of bare curl (for scale)"
          % (ratio, bare * 100))
    print("UI gaps       %s ms; %s ms; longest %.0f ms"
          % (" ".join("%.0f" % r["max_gap_ms"] for r in apps),
             bench_support.spread([r["max_gap_ms"] for r in apps], None, width=4, decimals=0), gap))
    for i, r in enumerate(apps):
        if r.get("long_gaps"):
            print("run %d gaps    %s" % (i + 1, ", ".join(r["long_gaps"])))
    print("UI busy       %s ms of CPU in the longest busy stretch; %s ms; longest %.1f ms"
          " (the UI thread's own work, load apart)"
          % (" ".join("%.1f" % r["busy_cpu_ms"] for r in apps),
             bench_support.spread([r["busy_cpu_ms"] for r in apps], None, width=5, decimals=1), busy))
    print("control gaps  %s ms (a 10 ms sleep loop on the same cores meanwhile: the machine's own lateness)"
          % " ".join("%.0f" % r["control_gap_ms"] for r in apps))
    print("machine       %s at the end" % bench_support.load_text())
    goals = bench_support.Goals()
    goals.check("app at least as fast as curl + fsync (%.2fx, goal >= %.1fx)" % (ratio, GOAL_RATIO),
                ratio >= GOAL_RATIO)
    goals.check("longest UI gap %.0f ms (goal <= %d ms)" % (gap, GOAL_GAP_MS), gap <= GOAL_GAP_MS)
    goals.check("longest UI busy stretch %.1f ms of CPU (goal <= %d ms)" % (busy, GOAL_GAP_MS),
                busy <= GOAL_GAP_MS)
    goals.check("every file synced in every run", synced_all)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
