#!/usr/bin/python3
"""The PDF page view on a 500-page document, beside poppler's pdftoppm.

Makes a 500-page PDF (text and shapes on every page), then, alternating,
times the page view from open() to its first page drawn (in a new process
each run, offscreen) and `pdftoppm -r 96 -f 1 -l 1` rendering the same page
of the same file (the whole process). Prints both medians, their ratio and
the median of the ratios run by run (steadier on a busy machine).
Then pages the view through 50 pages and prints how far its resident memory
grew.

    tools/bench_pdf_view.py [--runs 9] [--build-dir build-test] [--pages 50]

Goals: the first page within 1.5 times pdftoppm's time; under 150 MiB of
growth while paging. In a sanitizer build, AddressSanitizer's quarantine
(freed memory held back) is turned off for the memory figure, and its
allocator slows both figures somewhat.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def bench_env():
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("QT_LOGGING_RULES", "qt.qpa.*=false")
    env["ASAN_OPTIONS"] = "detect_leaks=0:quarantine_size_mb=0"
    return env


def run(cmd, env):
    out = subprocess.run(cmd, env=env, capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({out.returncode}):\n{out.stderr}")
    return out.stdout


def figure(text, name):
    for line in text.splitlines():
        if line.startswith(name + " "):
            return float(line.split()[1])
    sys.exit(f"no {name} in:\n{text}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--build-dir", default="build-test")
    parser.add_argument("--pages", type=int, default=50)
    args = parser.parse_args()

    build = os.path.join(ROOT, args.build_dir) if not os.path.isabs(args.build_dir) else args.build_dir
    subprocess.run(["ninja", "-C", build, "pdf_page_bench"], check=True, stdout=subprocess.DEVNULL)
    bench = os.path.join(build, "tools", "manual", "pdf_page_bench")
    pdftoppm = shutil.which("pdftoppm")
    if not pdftoppm:
        sys.exit("pdftoppm is missing (Debian package poppler-utils)")
    env = bench_env()

    with tempfile.TemporaryDirectory() as work:
        pdf = os.path.join(work, "long.pdf")
        run([bench, "make", pdf, "500"], env)
        print(f"sample: 500 pages, {os.path.getsize(pdf) / 1024:.0f} KiB")

        ours, theirs = [], []
        for _ in range(args.runs):
            ours.append(figure(run([bench, "first", pdf], env), "first_page_ms"))
            start = time.perf_counter()
            run([pdftoppm, "-r", "96", "-f", "1", "-l", "1", pdf, os.path.join(work, "page")], env)
            theirs.append((time.perf_counter() - start) * 1000.0)
        ours_median = statistics.median(ours)
        theirs_median = statistics.median(theirs)
        print(f"first page drawn (page view): median {ours_median:.1f} ms "
              f"(min {min(ours):.1f}, max {max(ours):.1f})")
        print(f"pdftoppm -r 96 -f 1 -l 1:     median {theirs_median:.1f} ms "
              f"(min {min(theirs):.1f}, max {max(theirs):.1f})")
        pairs = statistics.median(a / b for a, b in zip(ours, theirs))
        print(f"ratio of the medians {ours_median / theirs_median:.2f}, "
              f"median of the paired ratios {pairs:.2f} (goal at most 1.5)")

        paging = run([bench, "paging", pdf, str(args.pages)], env)
        print(paging.strip())
        growth = max(figure(paging, "rss_growth_peak_mib"), figure(paging, "hwm_growth_mib"))
        print(f"peak growth {growth:.1f} MiB while paging {args.pages} pages (goal under 150)")


if __name__ == "__main__":
    main()
