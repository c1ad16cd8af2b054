#!/usr/bin/python3
"""A one-hour voice note through the audio pipeline against the AI stand-in,
beside curl sending the same requests to the same stand-in.

Builds the benchmark program (in --build-dir, by default the release build
without sanitizers of tools/bench_support.py), starts the AI stand-in as a
process of its own (a program of its own: the app's side loads no HTTP
server or TLS library of the tests'), writes a recording of --minutes at
96 kbit/s (a tone as raw samples: the stand-in does not decode it; 43.2 MB
for an hour) into the app's voice-notes folder under a private home. Then,
--rounds times each, interleaved (the side that goes first alternates from
round to round), each side a whole process timed from its start to its exit,
both sides and the stand-in pinned to the same cores (--cpus):
  - the app: the pipeline (the recording stored on the device, streamed to
    the transcription endpoint, summarised, the transcript and summary
    stored beside it); the program waits on the job's and the drive's own
    signals;
  - curl, one process: the same two requests with the same headers (the
    multipart transcription upload streamed from the file, then the summary
    request with the body the app sends for the stand-in's transcript).
The app also stores three files on the device, durably (its own files, on
the same disk: each becomes a new name of the same file, a hard link, and
no byte of the recording is written again), and removes the recording; curl
does not. A third side, for scale, is curl followed in the same shell
process by that work (both replies forced to the disk, the recording and the
replies linked into a record folder, each file and the folder forced to the
disk, the first names removed). Each round's copy of the recording is on the
disk before its clock starts, as a recorder's file is once it has ended and
as curl's is. The files a run
stored stay when it exits, as a doctor's do; the script removes them after
the clock stopped.

Prints the machine's load, both sides' min/median/max, the app's time split
into its start-up (launch to main(): the system loading the program and its
libraries; main() to the job's start: Qt and the drive), the job itself and
its end (the job's end to exit), the ratios of medians (whole process, and
the job alone against curl's whole process, for information) and the app's peak
memory growth; every goal it prints is checked, and it exits 1 when one is
missed:
  - the app's whole process takes at most --goal times curl's (1.0);
  - the app's peak memory growth stays below --limit MiB (32);
  - every run completed intact.

    tools/bench_audio_pipeline.py [--minutes 60] [--rounds 5] [--limit 32]
                                  [--goal 1.0] [--cpus 0,1]
                                  [--build-dir build-bench]
"""
import argparse
import hashlib
import json
import math
import os
import shlex
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

import bench_support

MIB = 1024 * 1024
API_KEY = "test-ai-key"
TRANSCRIPTION_MODEL = "gpt-4o-mini-transcribe"
SUMMARY_MODEL = "gpt-4.1-mini"
SUMMARY_PROMPT = ("Summarize the following recording transcript for a doctor. Return a concise "
                  "clinical-style summary with sections: Overview, Key Points, Action Items."
                  "\n\nTranscript:\n")
DOCTOR_ID = "12"


def write_tone(path, size):
    # A 440 Hz tone as 16-bit samples at 48 kHz, repeated to the size.
    period = bytes().join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 440 * i / 48000)))
                          for i in range(48000))
    with open(path, "wb") as f:
        left = size
        while left > 0:
            piece = period[:left]
            f.write(piece)
            left -= len(piece)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def curl_command(origin, recording, summary_body, out, summary_out=None):
    """One curl process: the transcription upload, then the summary request
    (its reply to `summary_out`, else to `out` as well)."""
    def common(to):
        return ["-sS", "--fail", "-o", to, "-H", "Authorization: Bearer " + API_KEY,
                # The app sends no "Expect: 100-continue".
                "-H", "Expect:"]
    name = os.path.basename(recording)
    return (["curl"] + common(out) +
            ["-H", "Connection: close",
             "-F", "model=" + TRANSCRIPTION_MODEL, "-F", "response_format=text",
             "-F", "file=@%s;filename=%s;type=application/octet-stream" % (recording, name),
             origin + "/v1/audio/transcriptions",
             "--next"] + common(summary_out or out) +
            ["-H", "Content-Type: application/json", "--data-binary", "@" + summary_body,
             origin + "/v1/responses"])


def curl_and_store_command(origin, recording, summary_body, staging, dest):
    """curl's two requests, then what the app also does, in one shell process:
    the replies forced to the disk where they were written, the recording and
    both replies put into the record's folder as new names of the same files
    (hard links, as the app stores its own files on the same disk), each file
    and the folder forced to the disk (coreutils' sync with names: an fsync
    of each), and the first names removed."""
    transcript = os.path.join(staging, "transcript.txt")
    summary = os.path.join(staging, "summary.json")
    upload = curl_command(origin, recording, summary_body, transcript, summary)
    name = os.path.basename(recording)
    stored = [os.path.join(dest, name), os.path.join(dest, name + ".transcript.txt"),
              os.path.join(dest, name + ".summary.md")]
    script = " && ".join([
        shlex.join(upload),
        shlex.join(["sync", transcript, summary, staging]),
        shlex.join(["ln", recording, stored[0]]),
        shlex.join(["ln", transcript, stored[1]]),
        shlex.join(["ln", summary, stored[2]]),
        shlex.join(["sync"] + stored + [dest]),
        shlex.join(["rm", recording, transcript, summary])])
    return ["sh", "-c", script]


def fresh_copy(master, path):
    # The recorder's file as the app finds it once a recording has ended:
    # on the disk (the kernel wrote all but its last seconds back long
    # before), as curl's master is. A copy just made and still only in the
    # page cache would make the side that forces it to the disk write all of
    # it again inside its clock.
    shutil.copyfile(master, path)
    with open(path, "rb") as f:
        os.fsync(f.fileno())


def spread(values):
    return bench_support.spread(values, "s", width=7, decimals=3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=int, default=60)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--limit", type=float, default=32.0, help="MiB of peak growth allowed")
    parser.add_argument("--goal", type=float, default=1.0,
                        help="the largest ratio of the app's whole process to curl's")
    parser.add_argument("--build-dir", default=bench_support.default_build_dir())
    bench_support.add_cpus_argument(parser)
    args = parser.parse_args()
    if args.rounds < 5:
        parser.error("at least 5 rounds")

    build = os.path.abspath(args.build_dir)
    program = bench_support.build_program(build, "audio_pipeline_bench", also=["audio_ai_standin"])
    standin_program = os.path.join(os.path.dirname(program), "audio_ai_standin")

    work = tempfile.mkdtemp(prefix="vexo-audio-bench-")
    data_home = os.path.join(work, "data")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TMPDIR=work,
               XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=data_home,
               # A sanitizer build keeps freed memory aside for a while; that
               # is not the pipeline's own growth.
               ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
    # The doctor's voice-notes folder, where the recorder leaves its files.
    folder = os.path.join(work, "voice_notes", DOCTOR_ID)
    os.makedirs(folder, mode=0o700)
    recording = os.path.join(folder, "voice_note_1700000000000.m4a")
    # The pipeline removes its recording once it is stored: each round gets
    # a fresh copy (made before its clock starts); curl reads the master.
    master = os.path.join(work, os.path.basename(recording))
    size = args.minutes * 60 * 96000 // 8
    write_tone(master, size)
    digest = sha256_of(master)
    transcript = "received %d bytes sha256 %s" % (size, digest)
    summary_body = os.path.join(work, "summary.json")
    with open(summary_body, "w", encoding="utf-8") as f:
        f.write(json.dumps({"model": SUMMARY_MODEL, "input": SUMMARY_PROMPT + transcript},
                           separators=(",", ":"), ensure_ascii=False))
    curl_out = os.path.join(work, "curl.out")

    print("cores %s, %s" % (args.cpus, bench_support.load_text()))
    standin = subprocess.Popen(bench_support.pinned([standin_program], args.cpus),
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env)
    app_s, curl_s, job_s, loading_s, setup_s, ending_s, start_call_s, growth, store_s = (
        [] for _ in range(9))
    ok = True

    def run_app():
        nonlocal ok
        fresh_copy(master, recording)
        launched = time.time()
        start = time.perf_counter()
        done = subprocess.run(bench_support.pinned([program, "run", origin, recording, digest],
                                                   args.cpus),
                              stdout=subprocess.PIPE, text=True, timeout=1200,
                              env=dict(env, VEXO_BENCH_LAUNCHED="%.6f" % launched))
        whole = time.perf_counter() - start
        ended = launched + whole
        app_s.append(whole)
        lines = done.stdout.strip().splitlines()
        for line in lines:
            if line.startswith(("job ", "error: ")):
                print("  " + line)
        result = json.loads(lines[-1]) if lines and lines[-1].startswith("{") else {}
        ok = ok and done.returncode == 0 and bool(result)
        job_s.append(result.get("seconds", float("nan")))
        start_call_s.append(result.get("start_call", float("nan")))
        loading_s.append(result.get("main_at", ended) - launched)
        setup_s.append(result.get("job_start", ended) - result.get("main_at", launched))
        ending_s.append(ended - result.get("job_end", ended))
        growth.append(result.get("growth", 0) / MIB)
        # The run's doctor folders (with its stored recording),
        # removed after the clock stopped.
        home = result.get("home", "")
        if home.startswith(work + os.sep):
            shutil.rmtree(home, ignore_errors=True)

    peer_source = os.path.join(work, "peer", os.path.basename(recording))
    os.makedirs(os.path.dirname(peer_source))

    def run_curl_and_store():
        nonlocal ok
        # A fresh copy to remove, and an empty record folder, as the app gets.
        fresh_copy(master, peer_source)
        staging = tempfile.mkdtemp(dir=work)
        dest = tempfile.mkdtemp(dir=work)
        start = time.perf_counter()
        run = subprocess.run(bench_support.pinned(curl_and_store_command(
            origin, peer_source, summary_body, staging, dest), args.cpus),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        store_s.append(time.perf_counter() - start)
        if run.returncode != 0:
            print("curl + store failed: " + run.stderr.strip(), file=sys.stderr)
            ok = False
        shutil.rmtree(staging, ignore_errors=True)
        shutil.rmtree(dest, ignore_errors=True)

    def run_curl():
        nonlocal ok
        start = time.perf_counter()
        run = subprocess.run(bench_support.pinned(curl_command(origin, master, summary_body,
                                                               curl_out), args.cpus),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        curl_s.append(time.perf_counter() - start)
        if run.returncode != 0:
            print("curl failed: " + run.stderr.strip(), file=sys.stderr)
            ok = False

    try:
        origin = "http://127.0.0.1:%d" % int(standin.stdout.readline().split()[1])
        for round_ in range(args.rounds):
            sides = (run_app, run_curl, run_curl_and_store)
            for side in (sides if round_ % 2 == 0 else sides[::-1]):
                side()
    finally:
        standin.stdin.close()
        standin.wait(timeout=30)
    shutil.rmtree(work, ignore_errors=True)

    print("recording %.1f MB (%d min at 96 kbit/s), %d interleaved rounds, whole process each:"
          % (size / 1e6, args.minutes, args.rounds))
    print("  app (pipeline, process start to exit)  %s" % spread(app_s))
    print("  curl (the same two requests)           %s" % spread(curl_s))
    print("  curl + the same files stored, durably  %s" % spread(store_s))
    print("  app: launch to main() (loading)        %s" % spread(loading_s))
    print("  app: main() to the job's start         %s" % spread(setup_s))
    print("  app: the job (in-process)              %s" % spread(job_s))
    print("  app: the job's end to exit             %s" % spread(ending_s))
    print("  app: the UI thread held by the start   %s" % spread(start_call_s))
    ratio = statistics.median(app_s) / statistics.median(curl_s)
    inner = statistics.median(job_s) / statistics.median(curl_s)
    print("ratio of medians: app %.2fx curl's time (%.0f%% of curl's speed); the job alone "
          "%.2fx curl's whole process" % (ratio, 100 / ratio, inner))
    print("like with like: app %.2fx curl's time with the app's three files stored durably and "
          "the recording removed (for scale)" % (statistics.median(app_s) / statistics.median(store_s)))
    print("after the runs: %s" % bench_support.load_text())
    goals = bench_support.Goals()
    goals.check("app's whole process at most %.2fx curl's (median ratio %.2fx)"
                % (args.goal, ratio), ratio <= args.goal)
    worst = max(growth)
    goals.check("app's peak memory growth < %.0f MiB (worst round %.1f MiB)"
                % (args.limit, worst), worst < args.limit)
    goals.check("every run completed intact", ok)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
