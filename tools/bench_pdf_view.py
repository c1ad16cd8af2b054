#!/usr/bin/python3
"""The PDF page view on a 500-page document, beside poppler's pdftoppm.

Makes a 500-page PDF (text and shapes on every page, written by the
project's own sample writer), then times, as whole processes, in turn
(ours, pdftoppm, ours, pdftoppm, ...):

  first page: a small program of ours that opens the PDF in the app's page
      view (the real plug-in and its worker process) and ends once the
      first page is drawn, against `pdftoppm -r 96 -f 1 -l 1`;
  page flip: the same program turning FLIPS pages, each turned as soon as
      the one before is drawn (FLIPS + 1 pages shown in all), against ONE
      `pdftoppm -r 96 -f 1 -l FLIPS+1` process rendering the same pages.
      Wall time and CPU time (user + system) of the whole process; ours
      counts the PDF worker process too (it is reaped before the program
      ends, so its time is among our children's). The time per flip is the
      flip run's time less the first-page run's, over FLIPS, for both sides.

Each side's min/median/max, the ratio of the medians, the goal and PASS or
MISSED; then the resident memory our program grew by while paging.

    tools/bench_pdf_view.py [--runs 5] [--flips 50] [--build-dir build-bench] [--program P]

Goals: first page at most 1.0x pdftoppm (whole process); page flip at most
1.0x pdftoppm's time and at most 2x its CPU; under 150 MiB of growth while
paging. The program is built without sanitizers (bench_support.build_program).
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


def compare(title, ours, theirs, goal, theirs_name):
    o, t = statistics.median(ours), statistics.median(theirs)
    ratio = o / t
    print(f"{title}")
    print(f"  ours      {spread(ours)}")
    print(f"  {theirs_name:<9} {spread(theirs)}")
    print(f"  ratio of medians {ratio:.2f} (goal <= {goal}): {'PASS' if ratio <= goal else 'MISSED'}")
    return ratio


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--flips", type=int, default=50)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    parser.add_argument("--program", help="a pdf_page_bench built elsewhere (not rebuilt), "
                        "e.g. of an older version to compare")
    args = parser.parse_args()
    runs = max(5, args.runs)

    bench = args.program or bench_support.build_program(os.path.abspath(args.build_dir),
                                                        "pdf_page_bench")
    pdftoppm = shutil.which("pdftoppm")
    if not pdftoppm:
        sys.exit("pdftoppm is missing (Debian package poppler-utils)")

    with tempfile.TemporaryDirectory(prefix="vexo-pdf-bench-") as work:
        env = bench_env(work)
        pdf = os.path.join(work, "long.pdf")
        timed([bench, "make", pdf, "500"], env)
        last = args.flips + 1
        print(f"sample: 500 pages, {os.path.getsize(pdf) / 1024:.0f} KiB; "
              f"{runs} runs each, in turn; flip runs show pages 1-{last}")

        def pdftoppm_run(first, last_page):
            out = os.path.join(work, "out")
            os.makedirs(out, exist_ok=True)
            result = timed([pdftoppm, "-r", "96", "-f", str(first), "-l", str(last_page), pdf,
                            os.path.join(out, "page")], env)
            shutil.rmtree(out)
            return result

        first_ours, first_theirs = [], []
        flip_ours, flip_theirs = [], []
        cpu_ours, cpu_theirs = [], []
        in_process, reports = [], []
        for _ in range(runs):
            first_ours.append(timed([bench, "first", pdf], env)[0])
            first_theirs.append(pdftoppm_run(1, 1)[0])
            wall, cpu, out = timed([bench, "flip", pdf, str(args.flips)], env)
            report = json.loads([l for l in out.splitlines() if l.startswith("{")][-1])
            reports.append(report)
            flip_ours.append(wall)
            cpu_ours.append(cpu)
            in_process.append(statistics.median(report["flip_ms"]) / 1000.0)
            wall, cpu, _ = pdftoppm_run(1, last)
            flip_theirs.append(wall)
            cpu_theirs.append(cpu)

        results = []
        results.append(compare("first page, whole process (open -> first page drawn / written)",
                               first_ours, first_theirs, 1.0, "pdftoppm"))
        results.append(compare(f"page flip, whole process, {last} pages: wall time",
                               flip_ours, flip_theirs, 1.0, "pdftoppm"))
        results.append(compare(f"page flip, whole process, {last} pages: CPU time (ours incl. "
                               "the worker)", cpu_ours, cpu_theirs, 2.0, "pdftoppm"))
        per_ours = [(f - s) / args.flips for f, s in zip(flip_ours, first_ours)]
        per_theirs = [(f - s) / args.flips for f, s in zip(flip_theirs, first_theirs)]
        compare("time per flip ((flip run - first-page run) / flips, paired by run)",
                per_ours, per_theirs, 1.0, "pdftoppm")
        print(f"  in the view, median flip (turn -> page drawn): {spread(in_process)}")
        renders = [r["renders"] for r in reports]
        print(f"  renders asked of the worker per flip run: {min(renders)}-{max(renders)} "
              f"for {last} pages shown")
        growth = max(max(r["rss_peak_mib"] - r["rss_before_mib"], r["hwm_growth_mib"])
                     for r in reports)
        print(f"memory: peak growth {growth:.1f} MiB while paging (goal under 150): "
              f"{'PASS' if growth < 150 else 'MISSED'}")


if __name__ == "__main__":
    main()
