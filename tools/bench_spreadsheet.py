#!/usr/bin/python3
"""A spreadsheet grid file of 100,000 rows x 20 columns (about 50 MiB),
opened and saved by the app beside Python's csv module in the same run.

Generates the file in the grid file's own layout (quoted fields holding
commas, doubled quotes and line feeds, non-ASCII text; every field already
trimmed, so a save gives back the same bytes). Then, --rounds times each,
alternating:
  - Python: csv.reader reading the file into a list of rows; csv.writer
    (lineterminator "\\n", QUOTE_MINIMAL) writing those rows;
  - the app, a fresh process per measure (tools/manual/spreadsheet_bench,
    built in --build-dir, RelWithDebInfo without sanitizers): open = the
    device drive's read + the grid store's parse, and, once the editor is
    built, the editor opened on the file until its grid's first frame; save
    = the grid file generated and written through the drive; peak memory
    growth (VmHWM); the editor's grid scrolled a page at a time with each
    frame's paint timed.
The file the app saves must equal the file it read, byte for byte.

Prints a table of medians and a verdict; exits 1 when a goal is missed:
open and save each at most Python's time, peak memory growth under 4 times
the file size, every scrolled frame (worst and p99) under 16 ms.

    tools/bench_spreadsheet.py [--rows 100000] [--columns 20] [--rounds 3]
                               [--build-dir build-bench-rel]
"""
import argparse
import csv
import filecmp
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

import bench_support

WORDS = ["Hemoglobin", "Glucose", "mmol/L", "g/dL", "Überweisung", "señal", "血液", "ok",
         "repeat", "normal", "high", "low", "fasting", "2024-03-05", "12.5", "x"]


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


def generate(path, rows, columns, seed=2024):
    rng = random.Random(seed)
    header = [escape("Column %d|%s" % (c + 1, "image" if c == columns - 1 else "text"))
              for c in range(columns)]
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write(",".join(header) + "\n")
        for _ in range(rows):
            out.write(",".join(escape(field(rng)) for _ in range(columns)) + "\n")


def python_read(path):
    start = time.perf_counter()
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    return (time.perf_counter() - start) * 1000, rows


def python_write(rows, path):
    start = time.perf_counter()
    with open(path, "w", encoding="utf-8", newline="") as f:
        csv.writer(f, lineterminator="\n", quoting=csv.QUOTE_MINIMAL).writerows(rows)
    return (time.perf_counter() - start) * 1000


def configure(build):
    """A RelWithDebInfo build without sanitizers, configured once."""
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", bench_support.ROOT, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DVEXO_SANITIZE=OFF"],
                       check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--columns", type=int, default=20)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--frames", type=int, default=400)
    parser.add_argument("--build-dir", default=os.path.join(bench_support.ROOT, "build-bench-rel"))
    args = parser.parse_args()

    build = os.path.abspath(args.build_dir)
    configure(build)
    program = bench_support.build_program(build, "spreadsheet_bench")
    work = tempfile.mkdtemp(prefix="vexo-sheet-")
    source = os.path.join(work, "grid.csv")
    generate(source, args.rows, args.columns)
    size = os.path.getsize(source)
    print("file: %d rows x %d columns, %.1f MiB" % (args.rows, args.columns, size / 2**20))

    def run(*extra):
        return bench_support.run_program(build, program, list(extra),
                                         ["open", "save", "scroll", "editor"])

    py_read, py_write, core_open, editor_open, app_save = [], [], [], [], []
    core_mem, editor_mem, save_mem = [], [], []
    editor_built = None
    same = True
    for round_no in range(args.rounds):
        ms, rows = python_read(source)
        py_read.append(ms)
        py_out = os.path.join(work, "python.csv")
        py_write.append(python_write(rows, py_out))
        if round_no == 0 and not filecmp.cmp(source, py_out, shallow=False):
            print("note: Python's writer does not give back the generated bytes")
        del rows
        r = run("open-core", source)
        if r is None:
            return 2
        core_open.append(r["open_ms"])
        core_mem.append(r["peak_growth_kib"] * 1024)
        r = run("open-editor", source)
        if r is None:
            return 2
        editor_built = r["editor"]
        if editor_built:
            editor_open.append(r["open_ms"])
            editor_mem.append(r["peak_growth_kib"] * 1024)
        out = os.path.join(work, "saved.csv")
        r = run("save", source, out)
        if r is None:
            return 2
        app_save.append(r["save_ms"])
        save_mem.append(r["peak_growth_kib"] * 1024)
        same = same and filecmp.cmp(source, out, shallow=False)
        os.remove(out)
        os.remove(py_out)
    scroll = run("scroll", source, args.frames)
    if scroll is None:
        return 2

    med = statistics.median
    open_ms = med(editor_open) if editor_built else med(core_open)
    peak = max(editor_mem if editor_built else core_mem)
    rows_out = [
        ("Python csv read (list of rows)", "%.0f ms" % med(py_read)),
        ("Python csv write", "%.0f ms" % med(py_write)),
        ("app open: drive read + parse", "%.0f ms" % med(core_open)),
        ("app open: editor, grid shown",
         "%.0f ms" % med(editor_open) if editor_built else "editor: not built"),
        ("app save: generate + drive write", "%.0f ms" % med(app_save)),
        ("peak growth, open (drive + parse)", "%.1f MiB (%.2fx file)"
         % (max(core_mem) / 2**20, max(core_mem) / size)),
        ("peak growth, open (editor)", "%.1f MiB (%.2fx file)"
         % (max(editor_mem) / 2**20, max(editor_mem) / size) if editor_built
         else "editor: not built"),
        ("peak growth, save", "%.1f MiB (%.2fx file)" % (max(save_mem) / 2**20,
                                                         max(save_mem) / size)),
        ("scroll frames (%s)" % ("editor" if scroll["editor"] else "table over the store"),
         "median %.2f ms, p99 %.2f ms, worst %.2f ms"
         % (scroll["median_ms"], scroll["p99_ms"], scroll["worst_ms"])),
        ("saved file equals the file read", "yes" if same else "NO"),
    ]
    width = max(len(name) for name, _ in rows_out)
    print("medians of %d rounds:" % args.rounds)
    for name, value in rows_out:
        print("  %-*s  %s" % (width, name, value))

    goals = [
        ("open <= Python read", open_ms <= med(py_read)),
        ("save <= Python write", med(app_save) <= med(py_write)),
        ("peak growth < 4x file", max(peak, max(save_mem)) < 4 * size),
        ("scroll frames < 16 ms", scroll["worst_ms"] < 16 and scroll["p99_ms"] < 16),
        ("byte-for-byte save", same),
    ]
    print("verdict: " + "; ".join("%s %s" % (name, "met" if ok else "MISSED")
                                  for name, ok in goals)
          + ("" if editor_built else " (editor: not built; open and scroll measured without it)"))
    return 0 if all(ok for _, ok in goals) else 1


if __name__ == "__main__":
    sys.exit(main())
