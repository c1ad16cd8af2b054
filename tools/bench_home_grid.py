#!/usr/bin/python3
"""The home grid on 20,000 records against curl fetching the same reply.

Builds the benchmark programs (release, no sanitizers, in --build-dir; a
build directory that is already configured is used as it is), starts the
backend stand-in as a process of its own with --records records, then runs,
--runs times each and alternating, the app side (a process that opens the
home page and waits for the grid's first frame with cards) and curl fetching
the same list reply from the same stand-in, with the same request headers
(Accept-Encoding included); both sides pinned to the cores --cpus (the
stand-in is not pinned). The app side reports the time from the page's
opening and from the list reply's first byte to the grid's first frame (the
transfer, decoding and sorting of the list included), and the longest
interval between two firings of a 10 ms timer on its UI thread from the
opening until a quarter second after that frame.

Prints each run, both sides' min/median/max, the ratios of medians and the
machine's load; checks every goal it prints and exits 1 when one is missed:
the first frame under 300 ms after the reply's first byte (median), no UI
gap over 33 ms (any run).

    tools/bench_home_grid.py [--records 20000] [--runs 5] [--cpus 0,1]
                             [--build-dir build-bench]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

import bench_support

# What Qt's network access manager sends; curl is given the same.
ACCEPT_ENCODING = "gzip, deflate, br"


spread = bench_support.spread


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=20000)
    parser.add_argument("--runs", type=int, default=5)
    bench_support.add_cpus_argument(parser)
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    args = parser.parse_args()

    build = args.build_dir
    standin_program = bench_support.build_program(build, "home_grid_standin")
    program = bench_support.build_program(build, "home_grid_bench")
    standin = subprocess.Popen([standin_program, str(args.records)], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True,
                               env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    try:
        served = json.loads(standin.stdout.readline())
        print(f"stand-in (pid {standin.pid}) at {served['origin']}: {served['records']} records, "
              f"list reply {served['list_bytes'] / 1e6:.1f} MB; {args.runs} runs each, "
              f"alternating, both sides on cores {args.cpus}")
        curl_cmd = bench_support.pinned(
            ["curl", "-sS", "-X", "PUT", "--compressed",
             "-H", "Authorization: Bearer " + served["token"],
             "-H", "Content-Type: application/json",
             "-H", "Accept-Encoding: " + ACCEPT_ENCODING,
             "--data", json.dumps({"doctor_id": served["doctor_id"]}),
             "-o", "/dev/null", "-w", "%{http_code} %{size_download}",
             served["origin"] + "/v1/doctor/list-patient/"], args.cpus)
        app_cmd = bench_support.pinned(
            [program, served["origin"], served["doctor_id"], served["token"], args.records],
            args.cpus)
        app_runs, app_whole, curl_whole = [], [], []
        for run in range(args.runs):
            start = time.monotonic()
            r = bench_support.run_program(build, app_cmd[0], app_cmd[1:], [])
            app_whole.append((time.monotonic() - start) * 1e3)
            if r is None:
                return 2
            app_runs.append(r)
            start = time.monotonic()
            out = subprocess.run(curl_cmd, capture_output=True, text=True)
            curl_whole.append((time.monotonic() - start) * 1e3)
            status, size = out.stdout.split()
            if out.returncode != 0 or status != "200":
                print("curl failed:", out.stdout, out.stderr, file=sys.stderr)
                return 2
            print(f"run {run + 1}: app opened->frame {r['open_to_frame_ms']:7.1f} ms, "
                  f"first byte->frame {r['first_byte_to_frame_ms']:6.1f} ms (list decoded at "
                  f"{r['first_byte_to_list_ms']:6.1f}, sorted list taken at "
                  f"{r['first_byte_to_model_ms']:6.1f}), whole process {app_whole[-1]:7.1f} ms; "
                  f"longest UI gap {r['worst_gap_ms']:6.1f} ms ({r['worst_gap_cpu_ms']:.1f} ms "
                  f"of it on the CPU): opening {r['opening_gap_ms']:.1f} "
                  f"({r['opening_gap_cpu_ms']:.1f} on the CPU), waiting "
                  f"{r['waiting_gap_ms']:.1f}, from the first byte on "
                  f"{r['after_first_byte_gap_ms']:.1f} "
                  f"({r['after_first_byte_gap_cpu_ms']:.1f} on the CPU); "
                  f"curl {curl_whole[-1]:7.1f} ms ({int(size) / 1e6:.1f} MB)", flush=True)
    finally:
        standin.stdin.close()
        standin.wait()

    opened = [r["open_to_frame_ms"] for r in app_runs]
    after_byte = [r["first_byte_to_frame_ms"] for r in app_runs]
    gaps = [r["worst_gap_ms"] for r in app_runs]
    print(f"app  opened     -> first frame : {spread(opened)}")
    print(f"app  first byte -> first frame : {spread(after_byte)}")
    print(f"app  first byte -> decoded list: "
          f"{spread([r['first_byte_to_list_ms'] for r in app_runs])}")
    print(f"app  longest UI gap            : {spread(gaps)}")
    for key, label in (("opening_gap_ms", "  while the page opens     "),
                       ("waiting_gap_ms", "  waiting for the reply    "),
                       ("after_first_byte_gap_ms", "  from the first byte on   ")):
        print(f"app {label}   : {spread([r[key] for r in app_runs])}")
    print(f"app  whole process             : {spread(app_whole)}")
    print(f"curl whole process             : {spread(curl_whole)}")
    curl = statistics.median(curl_whole)
    print(f"ratio of medians: opened -> first frame / curl "
          f"{statistics.median(opened) / curl:.2f}x; whole process / curl "
          f"{statistics.median(app_whole) / curl:.2f}x")
    print(bench_support.load_text())
    goals = bench_support.Goals()
    goals.check(f"first frame < 300 ms after the reply's first byte (median "
                f"{statistics.median(after_byte):.1f} ms)", statistics.median(after_byte) < 300.0)
    goals.check(f"no UI gap > 33 ms (longest {max(gaps):.1f} ms)", max(gaps) <= 33.0)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
