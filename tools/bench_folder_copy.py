#!/usr/bin/python3
"""The background copy of a folder, whole process against `cp -r`.

Makes a folder of --files files (--total-mib in all, sizes mixed, in patient
folders with sub-folders), then copies it, in turns, --runs times each way:

  - app: tools/manual/offline_copy_bench, the app's background copy task with
    the tasks panel open and drawing; a 10 ms timer on its UI thread records
    the longest gap of the event loop. Its copy is durable when it reports
    done (every file forced to the disk);
  - cp: `cp -r`, as it is (its files are still in the page cache when it
    ends);
  - cp+sync: `cp -r` followed by `sync` of the files it wrote, the same
    durable result as the app's.

Each side is timed as a whole process, from its start to its exit, pinned
to the cores --cpus. Before every run the earlier copy is removed and the
source's files are dropped from the page cache (each of them, with
posix_fadvise; they were forced to the disk when made, and nothing else of
the machine's cache is touched), so every run reads its source from the
disk; with --warm the source stays cached. Prints each side's
min/median/max, the ratios of the medians (throughput: the peer's time over
the app's), the longest UI gap, the machine's load, and PASS or MISSED for
the goals: at least 95% of cp+sync's throughput (--goal), no UI gap over 33
ms.

    tools/bench_folder_copy.py [--files 1032] [--total-mib 2048] [--runs 5]
                               [--cpus 0,1] [--warm] [--build-dir build-bench]
"""
import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import bench_support


def make_tree(root, files, total):
    """Patient folders of mixed file sizes, each written once and forced to
    the disk; returns the total size and the files' paths."""
    rng = random.Random(29)
    weights = [rng.choice([1] * 12 + [4] * 6 + [16] * 2) * rng.uniform(0.5, 1.5)
               for _ in range(files)]
    scale = total / sum(weights)
    sizes = [max(1, int(w * scale)) for w in weights]
    sizes[-1] += total - sum(sizes)
    block = os.urandom(8 * 1024 * 1024)
    paths = []
    for i, size in enumerate(sizes):
        folder = os.path.join(root, "Patient %02d" % (i % 24), "Scans" if i % 3 else "")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "file_%04d.bin" % i)
        with open(path, "wb") as f:
            left = size
            offset = (i * 4099) % (len(block) // 2)
            while left > 0:
                piece = block[offset:offset + left]
                f.write(piece)
                left -= len(piece)
                offset = 0
            f.flush()
            os.fsync(f.fileno())
        paths.append(path)
    for folder, _, _ in os.walk(root):
        sync_folder(folder)
    return sum(sizes), paths


def tree_bytes(root):
    total, count = 0, 0
    for folder, _, names in os.walk(root):
        for name in names:
            total += os.path.getsize(os.path.join(folder, name))
            count += 1
    return total, count


def sync_folder(path):
    fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


def drop_from_cache(paths):
    """Drops the pages of these files, and of no other, from the page cache
    (they are clean: forced to the disk when they were made)."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)


def timed(command, env=None):
    start = time.perf_counter()
    out = subprocess.run(command, env=env, capture_output=True, text=True)
    seconds = time.perf_counter() - start
    if out.returncode != 0:
        print(out.stdout[-2000:], out.stderr[-2000:], file=sys.stderr)
        raise RuntimeError("failed: %s" % " ".join(command[:2]))
    return seconds, out.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--files", type=int, default=1032)
    parser.add_argument("--total-mib", type=int, default=2048)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--goal", type=float, default=0.95, help="least share of cp+sync")
    parser.add_argument("--gap-limit", type=float, default=33.0, help="longest UI gap, ms")
    parser.add_argument("--warm", action="store_true", help="keep the source cached between runs")
    bench_support.add_cpus_argument(parser)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    program = bench_support.build_program(args.build_dir, "offline_copy_bench")
    work = tempfile.mkdtemp(prefix="vexo-copy-bench-", dir=os.path.expanduser("~"))
    home = tempfile.mkdtemp(prefix="vexo-copy-home-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false",
               VEXO_SOURCE_DIR=bench_support.ROOT,
               VEXO_BUNDLE_DIR=os.path.join(args.build_dir, "bundle"),
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    cold = not args.warm
    try:
        source = os.path.join(work, "Records")
        total, source_files = make_tree(source, args.files, args.total_mib * 1024 * 1024)
        target = os.path.join(work, "target")
        print("%d files, %d MiB; source %s before each run; both sides on cores %s"
              % (args.files, total >> 20, "dropped from the page cache" if cold else "cached",
                 args.cpus))

        def app():
            os.makedirs(target)
            seconds, out = timed(bench_support.pinned([program, source, target], args.cpus), env)
            result = json.loads([l for l in out.splitlines() if l.startswith("{")][-1])
            return seconds, result

        def cp():
            os.makedirs(target)
            return timed(bench_support.pinned(["cp", "-r", source, target], args.cpus))[0], None

        def cp_sync():
            os.makedirs(target)
            script = 'cp -r "$1" "$2" && find "$2" -type f -exec sync {} +'
            return timed(bench_support.pinned(["sh", "-c", script, "sh", source, target],
                                              args.cpus))[0], None

        sides = [("app", app), ("cp", cp), ("cp+sync", cp_sync)]
        times = {name: [] for name, _ in sides}
        gaps = []
        for run in range(args.runs):
            for name, side in sides:
                shutil.rmtree(target, ignore_errors=True)
                sync_folder(work)
                if cold:
                    drop_from_cache(source_files)
                seconds, result = side()
                copied, count = tree_bytes(target)
                if copied != total or count != args.files:
                    raise RuntimeError("%s copied %d bytes in %d files" % (name, copied, count))
                times[name].append(seconds)
                line = "run %d %-8s %7.2f s" % (run + 1, name, seconds)
                if result:
                    gaps.append(result["longest_gap_ms"])
                    line += ("  longest UI gap %6.1f ms (at %.2f s, %.1f ms of it waiting for a"
                             " processor), %d notifications") % (
                        result["longest_gap_ms"], result["longest_gap_at_s"],
                        result["longest_gap_queued_ms"], result["notifications"])
                print(line, flush=True)
        shutil.rmtree(target, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)

    mib = total / (1024 * 1024)
    print(bench_support.load_text())
    for name, _ in sides:
        t = times[name]
        print("%-8s min %6.2f  median %6.2f  max %6.2f s   (%4.0f MiB/s at the median)"
              % (name, min(t), statistics.median(t), max(t), mib / statistics.median(t)))
    app_median = statistics.median(times["app"])
    ratio_cp = statistics.median(times["cp"]) / app_median
    ratio_sync = statistics.median(times["cp+sync"]) / app_median
    print("throughput of cp -r:        %.2f" % ratio_cp)
    print("throughput of cp -r + sync: %.2f" % ratio_sync)
    print("longest UI gap             %s" % bench_support.spread(gaps))
    goals = bench_support.Goals()
    goals.check("at least %.2f of cp -r + sync's throughput (%.2f)" % (args.goal, ratio_sync),
                ratio_sync >= args.goal)
    goals.check("no UI gap over %.0f ms (%.1f ms)" % (args.gap_limit, max(gaps)),
                max(gaps) <= args.gap_limit)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
