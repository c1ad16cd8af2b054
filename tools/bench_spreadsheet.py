#!/usr/bin/python3
"""A spreadsheet grid file of 200,000 rows x 10 columns, opened and saved in
the app's real editor beside Python's csv module, in turns.

Generates the file in the grid file's own layout (quoted fields holding
commas, doubled quotes and line feeds, non-ASCII text; every field already
trimmed and every row ending with its last filled cell, as the editor
writes them, so a save gives back the same bytes). Then, --rounds times each,
interleaved (Python, app, Python, app ...), every process pinned to the
same cores (--cpus, default 0,1):
  - Python, in a process of its own: csv.reader reading the file into a
    list of rows (open), then csv.writer (lineterminator "\\n",
    QUOTE_MINIMAL) writing those rows to a file (save); also, for
    information, the same write followed by os.fsync;
  - the app, a fresh process per measure (tools/manual/spreadsheet_bench,
    built in --build-dir, Release without sanitizers), in the same
    in-process measure: open = the editor created on the file until its
    grid's first frame with the file in it (read, parse, grid taken in);
    save = the Save button until the editor says the save ended (the bytes
    made, written whole through the app's one file writer, fsync'd, renamed
    into place). While each runs, a 10 ms timer on the UI thread records the
    longest interval between its firings (the longest UI gap), and how
    much of that interval the UI thread itself was running (its CPU time;
    the rest it waited for a CPU on a loaded machine). Before open
    is measured, the process opens and closes an editor on a small file once,
    as the app has drawn its screens before the user reaches the editor.
  - for scale, the same timer alone in an idle process for 1.5 s: the gaps
    this machine gives an event loop with nothing to do (a loaded machine
    does not run every thread on time).
The save measure edits one cell first (a grid nobody changed is not written
again): the file the app saves must equal the file it read with that cell
changed, byte for byte. The
editor's grid is also scrolled a page at a time once, each frame timed.

Prints both sides' min/median/max, the ratios of medians, the machine's
load, and each goal with PASS or MISSED; exits 1 when a goal is missed.
Goals: no UI gap over 33 ms while opening or saving; open at most 0.7 of
Python's csv reader; save at most 0.7 of Python's csv writer (its write
without fsync: the app's save does more, a durable write); the saved file
byte for byte the file read, but for the edited cell.

    tools/bench_spreadsheet.py [--rows 200000] [--columns 10] [--rounds 5]
                               [--cpus 0,1] [--build-dir build-bench]
"""
import argparse
import csv
import filecmp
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

WORDS = ["Hemoglobin", "Glucose", "mmol/L", "g/dL", "Überweisung", "señal", "血液", "ok",
         "repeat", "normal", "high", "low", "fasting", "2024-03-05", "12.5", "x"]
GAP_GOAL_MS = 33.0
OPEN_GOAL = 0.7
SAVE_GOAL = 0.7


def field(rng):
    """One cell's text, trimmed, sometimes with the layout's special
    characters."""
    kind = rng.random()
    words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(2, 6)))
    if kind < 0.06:
        return words + ", " + rng.choice(WORDS)
    if kind < 0.09:
        return 'said "' + words + '" twice'
    if kind < 0.11:
        return words + "\n" + rng.choice(WORDS)
    if kind < 0.16:
        return ""
    return words


def escape(text):
    if "," in text or '"' in text or "\n" in text:
        return '"' + text.replace('"', '""') + '"'
    return text


def edited_copy(source, path):
    """The file the app's save must write: `source` with the first data row's
    first cell made "edited" (the edit the save measure makes), every other
    byte as it was."""
    with open(source, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    first = rows[1] if len(rows) > 1 else []
    rows[1:2] = [["edited"] + first[1:]]
    with open(path, "w", encoding="utf-8", newline="") as out:
        for fields in rows:
            out.write(",".join(escape(text) for text in fields) + "\n")


def generate(path, rows, columns, seed=2024):
    rng = random.Random(seed)
    header = [escape("Column %d|%s" % (c + 1, "image" if c == columns - 1 else "text"))
              for c in range(columns)]
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(",".join(header) + "\n")
        for _ in range(rows):
            fields = [escape(field(rng)) for _ in range(columns)]
            while fields and not fields[-1]:
                fields.pop()
            if len(fields) < 2 and columns > 1 and not "".join(fields):
                fields = ["", ""]  # a blank row keeps its line
            out.write(",".join(fields) + "\n")


def python_read(path):
    start = time.perf_counter()
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return (time.perf_counter() - start) * 1000, rows


def python_write(rows, path, sync):
    start = time.perf_counter()
    with open(path, "w", encoding="utf-8", newline="") as f:
        csv.writer(f, lineterminator="\n", quoting=csv.QUOTE_MINIMAL).writerows(rows)
        if sync:
            f.flush()
            os.fsync(f.fileno())
    return (time.perf_counter() - start) * 1000


def python_round(source, work):
    """Python's side of one round, in this (pinned) process: read, write,
    write + fsync; prints the times as JSON."""
    read_ms, rows = python_read(source)
    out = os.path.join(work, "python.csv")
    write_ms = python_write(rows, out, sync=False)
    same = filecmp.cmp(source, out, shallow=False)
    os.remove(out)
    sync_ms = python_write(rows, out, sync=True)
    os.remove(out)
    print(json.dumps({"read_ms": read_ms, "write_ms": write_ms, "write_sync_ms": sync_ms,
                      "same": same}))


def spread(values, unit="ms"):
    return bench_support.spread(values, unit, width=7)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=200000)
    parser.add_argument("--columns", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--frames", type=int, default=400)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    bench_support.add_cpus_argument(parser)
    parser.add_argument("--python-child", nargs=2, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.python_child:
        python_round(*args.python_child)
        return 0
    if args.rounds < 5:
        parser.error("at least 5 rounds")

    build = os.path.abspath(args.build_dir)
    program = bench_support.build_program(build, "spreadsheet_bench")
    work = tempfile.mkdtemp(prefix="vexo-sheet-")
    source = os.path.join(work, "grid.csv")
    generate(source, args.rows, args.columns)
    size = os.path.getsize(source)
    print("file: %d rows x %d columns, %.1f MiB" % (args.rows, args.columns, size / 2**20))

    def run(*extra):
        cmd = bench_support.pinned([program, *extra], args.cpus)
        result = bench_support.run_program(build, cmd[0], cmd[1:],
                                           ["open", "save", "scroll", "idle"])
        if result is None:
            sys.exit(2)
        return result

    def run_python():
        out = subprocess.run(bench_support.pinned(
            [sys.executable, os.path.abspath(__file__), "--python-child", source, work],
            args.cpus), check=True, capture_output=True, text=True)
        return json.loads(out.stdout.splitlines()[-1])

    py_read, py_write, py_write_sync, idle_gap = [], [], [], []
    app_open, app_save, open_gap, save_gap, open_mem, save_mem = [], [], [], [], [], []
    open_busy, save_busy = [], []
    same = True
    expected = os.path.join(work, "expected.csv")
    edited_copy(source, expected)
    for round_no in range(args.rounds):
        py = run_python()
        py_read.append(py["read_ms"])
        py_write.append(py["write_ms"])
        py_write_sync.append(py["write_sync_ms"])
        if round_no == 0 and not py["same"]:
            print("note: Python's writer does not give back the generated bytes")
        r = run("open", source)
        app_open.append(r["open_ms"])
        open_gap.append(r["gap_ms"])
        open_busy.append(r["gap_busy_ms"])
        open_mem.append(r["peak_growth_kib"] / 1024)

        # The app saves over the file it opened: a copy of the source.
        copy = os.path.join(work, "saved.csv")
        shutil.copyfile(source, copy)
        r = run("save", copy)
        app_save.append(r["save_ms"])
        save_gap.append(r["gap_ms"])
        save_busy.append(r["gap_busy_ms"])
        save_mem.append(r["peak_growth_kib"] / 1024)
        same = same and r["saved"] and filecmp.cmp(expected, copy, shallow=False)
        os.remove(copy)
        idle_gap.append(run("idle", 1500)["gap_ms"])
    scroll = run("scroll", source, args.frames)
    shutil.rmtree(work, ignore_errors=True)

    med = statistics.median
    print("%d interleaved rounds (in-process measures on both sides), every process on "
          "cores %s; %s" % (args.rounds, args.cpus, bench_support.load_text()))
    lines = [
        ("Python csv.reader -> list (open)", spread(py_read)),
        ("app editor open, grid shown", spread(app_open)),
        ("  longest UI gap while opening", spread(open_gap)),
        ("    UI thread running within it", spread(open_busy)),
        ("  peak memory growth", spread(open_mem, "MiB")),
        ("Python csv.writer (save)", spread(py_write)),
        ("Python csv.writer + fsync (info)", spread(py_write_sync)),
        ("app editor save (fsync, rename)", spread(app_save)),
        ("  longest UI gap while saving", spread(save_gap)),
        ("    UI thread running within it", spread(save_busy)),
        ("  peak memory growth", spread(save_mem, "MiB")),
        ("idle event loop, longest gap (scale)", spread(idle_gap)),
        ("scroll frames (editor)", "median %.2f ms, p99 %.2f ms, worst %.2f ms"
         % (scroll["median_ms"], scroll["p99_ms"], scroll["worst_ms"])),
        ("saved file equals the file read, one cell edited", "yes" if same else "NO"),
    ]
    width = max(len(name) for name, _ in lines)
    for name, value in lines:
        print("  %-*s  %s" % (width, name, value))
    open_ratio = med(app_open) / med(py_read)
    save_ratio = med(app_save) / med(py_write)
    print("ratio of medians: open %.2f of Python's reader; save %.2f of Python's writer "
          "(%.2f of its write + fsync)" % (open_ratio, save_ratio,
                                           med(app_save) / med(py_write_sync)))
    goals = bench_support.Goals()
    goals.check("longest UI gap while opening <= %.0f ms (worst round %.1f ms)"
                % (GAP_GOAL_MS, max(open_gap)), max(open_gap) <= GAP_GOAL_MS)
    goals.check("longest UI gap while saving <= %.0f ms (worst round %.1f ms)"
                % (GAP_GOAL_MS, max(save_gap)), max(save_gap) <= GAP_GOAL_MS)
    goals.check("open <= %.1fx Python's reader (%.2fx)" % (OPEN_GOAL, open_ratio),
                open_ratio <= OPEN_GOAL)
    goals.check("save <= %.1fx Python's writer (%.2fx)" % (SAVE_GOAL, save_ratio),
                save_ratio <= SAVE_GOAL)
    goals.check("the saved file is byte for byte the file read, one cell edited", same)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
