#!/usr/bin/python3
"""A one-hour voice note through the audio pipeline against the AI stand-in.

Builds the benchmark program (in --build-dir, build-test by default), starts
the AI stand-in as a process of its own, writes a recording of --minutes at
96 kbit/s (a tone as raw samples: the stand-in does not decode it) into the
app's audio temporary folder under a private TMPDIR, then runs the pipeline:
the recording stored on the device, streamed to the transcription endpoint,
summarised, the transcript and summary stored beside it. Prints the time
and the peak resident memory growth, and exits non-zero when the job did not
complete intact or the growth reaches --limit MiB (32 by default).

    tools/bench_audio_pipeline.py [--minutes 60] [--limit 32] [--build-dir build-test]
"""
import argparse
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1024 * 1024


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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--minutes", type=int, default=60)
    parser.add_argument("--limit", type=float, default=32.0, help="MiB of peak growth allowed")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-test"))
    args = parser.parse_args()

    build = args.build_dir
    subprocess.run(["ninja", "-C", build, "-j", "4", "audio_pipeline_bench"], check=True,
                   stdout=subprocess.DEVNULL)
    program = os.path.join(build, "tools", "manual", "audio_pipeline_bench")

    work = tempfile.mkdtemp(prefix="vexo-audio-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", TMPDIR=work,
               XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_DATA_HOME=os.path.join(work, "data"),
               # A sanitizer build keeps freed memory aside for a while; that
               # is not the pipeline's own growth.
               ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0")
    folder = os.path.join(work, f"vexo-audio-{os.getuid()}")
    os.makedirs(folder, mode=0o700)
    recording = os.path.join(folder, "voice_note_1700000000000.m4a")
    size = args.minutes * 60 * 96000 // 8
    write_tone(recording, size)

    standin = subprocess.Popen([program, "standin"], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True, env=env)
    try:
        port = int(standin.stdout.readline().split()[1])
        done = subprocess.run([program, "run", f"http://127.0.0.1:{port}", recording],
                              stdout=subprocess.PIPE, text=True, env=env, timeout=1200)
    finally:
        standin.stdin.close()
        standin.wait(timeout=30)
    lines = done.stdout.strip().splitlines()
    for line in lines[:-1]:
        print(line)
    result = json.loads(lines[-1])
    growth = result["growth"] / MIB
    print(f"recording {result['bytes'] / 1e6:.1f} MB ({args.minutes} min at 96 kbit/s): "
          f"{result['seconds']:.2f} s, peak memory growth {growth:.1f} MiB "
          f"(limit {args.limit:.0f} MiB), RSS before {result['rss_before'] / MIB:.1f} MiB")
    shutil.rmtree(work, ignore_errors=True)
    ok = done.returncode == 0 and growth < args.limit
    print("OK" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
