#!/usr/bin/python3
"""The PDF page view on a 500-page document, beside poppler's pdftoppm.

Makes a 500-page PDF (text and shapes on every page, written by the
project's own sample writer), then times, as whole processes pinned to the
same cores (--cpus), in turn (ours, pdftoppm, ours, pdftoppm, ...):

  first page: a small program of ours with the app's page view over the
      real plug-in and its worker process, against `pdftoppm -r 96 -f 1
      -l 1`, the whole process from its start to the page written. Ours is
      timed two ways: in a running app, from the open to the first page
      drawn, with the worker started ahead as the app does when a folder
      with a PDF is shown (the goal), and as a whole process from its start,
      the app's own start-up included; for scale, the same program
      started and ended with no document (its application made, nothing
      shown), against the same pdftoppm runs;
  page flip: the same program turning FLIPS pages, each turned as soon as
      the one before is drawn (FLIPS + 1 pages shown in all, each slid in
      as the app does), against ONE `pdftoppm -r 96 -f 1 -l FLIPS+1`
      process rendering the same pages.

Both sides' CPU time (user + system) is the whole process's: ours counts
the PDF worker process too (it is reaped before the program ends, so its
time is among our children's). pdftoppm writes its pages to tmpfs (or, where
there is none, to the temporary folder), our program writes nothing: neither
side waits for a disk. Flips are paced by the slide's frames, so the wall
time of a flip run says little; it is printed, not checked.

Each figure's min/median/max, the ratio of the medians and, for each goal,
"goal: ...: PASS" or "MISSED" (the exit status is 1 when a goal is missed);
the machine's load before and after.

    tools/bench_pdf_view.py [--runs 5] [--flips 50] [--cpus 0,1] [--build-dir build-bench]
                            [--program P]

Goals: the first page at most 2.0x pdftoppm's wall time (its whole process),
both in a running app and as a whole process from its start; the flip run's
CPU time at most 1.5x pdftoppm's; under 150 MiB of growth while paging. The
program is built without sanitizers (bench_support.build_program).
"""
import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_support  # noqa: E402

FIRST_GOAL = 2.0  # first page, wall time of the whole process
FLIP_CPU_GOAL = 1.5  # the flip run's CPU time, ours (app and worker) over pdftoppm's
GROWTH_GOAL_MIB = 150


def bench_env(home):
    env = dict(os.environ)
    env.update(QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false",
               ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    return env


def timed(cmd, env):
    """Runs `cmd` to its end: (wall s, CPU s of it and its reaped children, stdout)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=600)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if out.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({out.returncode}):\n{out.stderr[-2000:]}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, out.stdout


def spread(values, unit="ms", scale=1000.0):
    return bench_support.spread(values, unit, scale=scale)


def compare(title, ours, theirs, theirs_name="pdftoppm"):
    """Prints both sides' spread and the ratio of their medians; returns it."""
    ratio = statistics.median(ours) / statistics.median(theirs)
    print(title)
    print(f"  ours      {spread(ours)}")
    print(f"  {theirs_name:<9} {spread(theirs)}")
    print(f"  ratio of medians {ratio:.2f}")
    return ratio


def sink_folder(work):
    """A folder on tmpfs for pdftoppm's pages, or `work` where there is none."""
    shm = "/dev/shm"
    if os.path.isdir(shm) and os.access(shm, os.W_OK):
        return tempfile.mkdtemp(prefix="vexo-pdf-bench-", dir=shm), "tmpfs"
    return os.path.join(work, "out"), "the temporary folder"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--flips", type=int, default=50)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    parser.add_argument("--program", help="a pdf_page_bench built elsewhere (not rebuilt), "
                        "e.g. of an older version to compare")
    bench_support.add_cpus_argument(parser)
    args = parser.parse_args()
    runs = max(5, args.runs)

    bench = args.program or bench_support.build_program(os.path.abspath(args.build_dir),
                                                        "pdf_page_bench")
    pdftoppm = shutil.which("pdftoppm")
    if not pdftoppm:
        sys.exit("pdftoppm is missing (Debian package poppler-utils)")

    goals = bench_support.Goals()
    with tempfile.TemporaryDirectory(prefix="vexo-pdf-bench-") as work:
        env = bench_env(work)
        pdf = os.path.join(work, "long.pdf")
        timed([bench, "make", pdf, "500"], env)
        sink, sink_name = sink_folder(work)
        last = args.flips + 1
        print(f"sample: 500 pages, {os.path.getsize(pdf) / 1024:.0f} KiB; {runs} runs each, "
              f"in turn, both sides on cores {args.cpus}; flip runs show pages 1-{last}; "
              f"pdftoppm writes to {sink_name}")
        print(f"before: {bench_support.load_text()}")

        def ours(*cmd):
            return timed(bench_support.pinned([bench, *cmd], args.cpus), env)

        def theirs(first, last_page):
            os.makedirs(sink, exist_ok=True)
            result = timed(bench_support.pinned(
                [pdftoppm, "-r", "96", "-f", str(first), "-l", str(last_page), pdf,
                 os.path.join(sink, "page")], args.cpus), env)
            shutil.rmtree(sink)
            return result

        bare_ours = []
        first_ours, first_theirs = [], []
        first_cpu_ours, first_cpu_theirs = [], []
        open_ours, open_cpu_ours = [], []
        flip_ours, flip_theirs = [], []
        cpu_ours, cpu_theirs = [], []
        app_cpu, worker_cpu = [], []
        in_view, reports = [], []
        try:
            for _ in range(runs):
                bare_ours.append(ours("bare")[0])
                wall, cpu, _ = ours("first", pdf)
                first_ours.append(wall)
                first_cpu_ours.append(cpu)
                _, _, out = ours("open", pdf)
                report = json.loads([l for l in out.splitlines() if l.startswith("{")][-1])
                open_ours.append(report["wall_ms"] / 1000.0)
                open_cpu_ours.append((report["app_cpu_ms"] + report["worker_cpu_ms"]) / 1000.0)
                wall, cpu, _ = theirs(1, 1)
                first_theirs.append(wall)
                first_cpu_theirs.append(cpu)
                wall, cpu, out = ours("flip", pdf, str(args.flips))
                report = json.loads([l for l in out.splitlines() if l.startswith("{")][-1])
                reports.append(report)
                flip_ours.append(wall)
                cpu_ours.append(cpu)
                app_cpu.append(report["cpu_self_s"])
                worker_cpu.append(report["cpu_children_s"])
                in_view.append(statistics.median(report["flip_ms"]) / 1000.0)
                wall, cpu, _ = theirs(1, last)
                flip_theirs.append(wall)
                cpu_theirs.append(cpu)
        finally:
            shutil.rmtree(sink, ignore_errors=True)

        first = compare("first page in a running app, worker started ahead: wall time (ours: "
                        "open -> page drawn; pdftoppm: whole process)", open_ours, first_theirs)
        goals.check(f"first page in a running app at most {FIRST_GOAL}x pdftoppm's wall time "
                    f"({first:.2f}x)", first <= FIRST_GOAL)
        compare("first page in a running app: CPU time (ours: app and worker from the open)",
                open_cpu_ours, first_cpu_theirs)
        whole = compare("first page, whole process from its start, wall time (ours: the app's "
                        "own start-up and its worker's included)", first_ours, first_theirs)
        goals.check(f"first page, whole process, at most {FIRST_GOAL}x pdftoppm's wall time "
                    f"({whole:.2f}x)", whole <= FIRST_GOAL)
        compare("for scale, not a goal: our program's own start and end with no document "
                "(its application made, nothing shown), wall time", bare_ours, first_theirs)
        compare("first page, whole process from its start, CPU time (ours: app and worker)",
                first_cpu_ours, first_cpu_theirs)
        flip_cpu = compare(f"page flip run, {last} pages, CPU time (ours: app and worker)",
                           cpu_ours, cpu_theirs)
        goals.check(f"flip run's CPU time at most {FLIP_CPU_GOAL}x pdftoppm's "
                    f"({flip_cpu:.2f}x)", flip_cpu <= FLIP_CPU_GOAL)
        print(f"  ours split: app {spread(app_cpu)}, worker {spread(worker_cpu)}")
        # The app's own threads: the UI thread (the program's name) draws the
        # frames, the plug-in's PdfRender thread passes each page's pixels on.
        names = sorted({n for r in reports for n in r.get("thread_cpu_ms", {})})
        for name in names:
            ms = [r["thread_cpu_ms"].get(name, 0.0) / 1000.0 for r in reports]
            print(f"    app thread {name!r}: {spread(ms)}")
        frames = [r["frames"] for r in reports if "frames" in r]
        if frames:
            print(f"  paint events of the view per flip run: {min(frames)}-{max(frames)}")
        compare(f"page flip run, {last} pages, wall time (paced by the slides; not a goal)",
                flip_ours, flip_theirs)
        print(f"  in the view, median flip (turn -> page drawn): {spread(in_view)}")
        renders = [r["renders"] for r in reports]
        print(f"  renders asked of the worker per flip run: {min(renders)}-{max(renders)} "
              f"for {last} pages shown")
        growth = max(max(r["rss_peak_mib"] - r["rss_before_mib"], r["hwm_growth_mib"])
                     for r in reports)
        print(f"memory: peak growth {growth:.1f} MiB while paging")
        goals.check(f"memory growth while paging under {GROWTH_GOAL_MIB} MiB ({growth:.1f} MiB)",
                    growth < GROWTH_GOAL_MIB)
        print(f"after: {bench_support.load_text()}")
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
