#!/usr/bin/python3
"""The category export on 40,000 records x 30 custom fields, beside openpyxl
writing the same cells, in turns.

  - the app: tools/manual/category_export_bench, a fresh process per round:
    the records are built in memory first; then one export (rows built,
    workbook written to a temporary file, flushed, renamed into place) is
    timed, and the growth of the peak resident memory over the size before
    it is read from /proc (VmHWM after resetting it);
  - openpyxl in write_only mode (its fastest), a fresh process per round:
    the same records built first (dicts, as decoded JSON); then the rows
    built from them, appended and saved, timed the same way, with its own
    peak growth (ru_maxrss over the size before).
The same in-process measure on both sides, --rounds each, interleaved (app,
openpyxl, app, ...). Prints both sides' min/median/max of time and peak
growth, the ratio of median times, the goals and PASS/MISSED; exits 1 when a
goal is missed. Goals: the app's peak growth under 32 MiB in every round;
its time at most openpyxl's. Both sides run pinned to the cores --cpus.

    tools/bench_category_export.py [--records 40000] [--fields 30] [--rounds 5]
                                   [--cpus 0,1] [--build-dir build-bench]

The app is built in --build-dir (by default a release build without
sanitizers, made when missing); pointed at the sanitized test build, the
app's time and memory are inflated and are only an upper bound.
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

import bench_support

DISEASES = ["Flu", "Asthma", "Diabetes type 2", "Hypertension"]


def make_records(records, fields):
    out = []
    for i in range(records):
        out.append({
            "id": i, "name_of_patient": "Patient %d" % i, "phone_of_patient": "0%d" % (700000000 + i),
            "sex": "Female" if i % 2 else "Male", "disease": {"title": DISEASES[i % 4]},
            "date_of_registration": "%d/%d/2024" % (i % 28 + 1, i % 12 + 1), "age": 20 + i % 60,
            "category_data": [{"id": k + 1, "text": (i * 7 + k) if k % 3 == 0 else "value %d-%d" % (i % 500, k)}
                              for k in range(fields)],
        })
    return out


def openpyxl_round(records, path):
    """Runs in a child: times openpyxl on the records, prints ms and peak growth."""
    import openpyxl
    from openpyxl.styles import Alignment, Font
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    start = time.perf_counter()
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Sheet1")
    heading = (Font(bold=True), Alignment(horizontal="left", wrap_text=True))
    first = records[0]
    headers = ["Patient Name", "Mobile Number", "Gender", "Disease", "Date Of Registration", "Age"] + \
        [str(e["id"]) for e in first["category_data"]]
    row = []
    for col in range(max(12, len(headers))):
        cell = openpyxl.cell.WriteOnlyCell(sheet, value=headers[col] if col < len(headers) else None)
        if col < 12:
            cell.font, cell.alignment = heading
        row.append(cell)
    sheet.append(row)
    for r in records:
        disease = r.get("disease") or {}
        sheet.append([r.get("name_of_patient"), r.get("phone_of_patient"), r.get("sex"), disease.get("title"),
                      r.get("date_of_registration"), r.get("age")] + [e.get("text") for e in r["category_data"]])
    book.save(path)
    ms = (time.perf_counter() - start) * 1000
    growth = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    print("%d %d" % (ms, growth))


spread = bench_support.spread


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--records", type=int, default=40000)
    ap.add_argument("--fields", type=int, default=30)
    ap.add_argument("--rounds", type=int, default=5)
    bench_support.add_cpus_argument(ap)
    ap.add_argument("--build-dir", default=bench_support.default_build_dir())
    ap.add_argument("--openpyxl-child", help=argparse.SUPPRESS)
    args = ap.parse_args()
    if args.openpyxl_child:
        openpyxl_round(make_records(args.records, args.fields), args.openpyxl_child)
        return 0
    if args.rounds < 5:
        ap.error("at least 5 rounds")

    program = bench_support.build_program(args.build_dir, "category_export_bench")
    work = tempfile.mkdtemp(prefix="vexo-export-bench-")
    app_ms, app_mib, py_ms, py_mib = [], [], [], []
    for _ in range(args.rounds):
        app_cmd = bench_support.pinned([program, work, args.records, args.fields], args.cpus)
        result = bench_support.run_program(args.build_dir, app_cmd[0], app_cmd[1:], [])
        if result is None:
            return 1
        app_ms.append(result["ms"])
        app_mib.append(result["peak_growth_kib"] / 1024)
        out = subprocess.run(bench_support.pinned(
            ["/usr/bin/python3", __file__, "--records", args.records, "--fields", args.fields,
             "--openpyxl-child", os.path.join(work, "py.xlsx")], args.cpus),
            check=True, capture_output=True, text=True)
        ms, kib = out.stdout.split()
        py_ms.append(int(ms))
        py_mib.append(int(kib) / 1024)
    a, p = statistics.median(app_ms), statistics.median(py_ms)
    print("%d records x %d fields, %d interleaved rounds (in-process measures on both sides), "
          "both on cores %s; %s"
          % (args.records, args.fields, args.rounds, args.cpus, bench_support.load_text()))
    print("  app export             time %s" % spread(app_ms, "ms"))
    print("                         peak growth %s" % spread(app_mib, "MiB"))
    print("  openpyxl (write_only)  time %s" % spread(py_ms, "ms"))
    print("                         peak growth %s" % spread(py_mib, "MiB"))
    print("ratio of median times: app %.2f of openpyxl" % (a / p))
    goals = bench_support.Goals()
    goals.check("app's peak memory growth < 32 MiB (worst round %.1f MiB)" % max(app_mib),
                max(app_mib) < 32)
    goals.check("app's time <= openpyxl's (%.2f)" % (a / p), a <= p)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
