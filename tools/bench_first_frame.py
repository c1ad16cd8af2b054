#!/usr/bin/python3
"""Start-up to the first pixels on the screen: the Vexo program beside a bare
Qt Widgets window (tools/bench/bare_qt.cpp) that draws a first screen of the
same size, the logo and a line of text.

Both are whole processes, timed the same way and pinned to the same cores
(--cpus): from just before the script starts the program to the first pixels
it pushes to a viewable window of the X server, as noted by one hook
preloaded into both (tools/bench/first_pixels_hook.c, which also counts the
shared objects mapped at that moment and then ends the process). The runs
alternate (ours, bare, ours, bare...) on a private Xvfb and session bus that
the script starts (both sides share them, as programs on a desktop do), after
one unmeasured run of each. Prints both sides' min/median/max, the ratio of
the medians against the goal, the shared objects mapped at the first pixels,
and the CPU time each process used until then (all threads; steadier than
the time on a loaded machine).

Then the start to ready without a window: both programs on the offscreen
platform, from the start to the line each prints once its first frame is
drawn (the program's "[host] first frame"), alternating in the same way; what
a program that starts Vexo's code without a screen pays before its work.

    tools/bench_first_frame.py [--runs 10] [--cpus 0,1] [--build-dir build-bench]
                               [--display N] [--list-objects] [--no-build]
                               [--bare-text TEXT]

--display N uses the X server already on :N instead of a private one;
--list-objects prints the shared objects that only Vexo has mapped;
--no-build runs what the build directory holds (e.g. a copy of an older build);
--bare-text the bare window's line of text ("" for the logo alone).
Exits 1 when a goal is missed.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_support  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOAL = 1.3


def start_xvfb():
    """A private Xvfb on a free display number; returns (process, ":N")."""
    read_fd, write_fd = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
                             "-nolisten", "tcp"], pass_fds=(write_fd,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        proc.kill()
        raise RuntimeError("Xvfb did not start")
    return proc, ":" + number


def start_session_bus():
    """A private D-Bus session bus, as a desktop session has one (without it,
    each program would launch a bus of its own); returns (process, address)."""
    proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    address = proc.stdout.readline().strip()
    if not address:
        proc.kill()
        raise RuntimeError("dbus-daemon did not start")
    return proc, address


def first_pixels(cmd, env, cwd, maps_file=None):
    """Runs `cmd` with the hook; returns (ms from the start to its first
    pixels, CPU ms the process used until then, shared objects mapped then)."""
    fd, stamp = tempfile.mkstemp(prefix="vexo-first-pixels-")
    os.close(fd)
    os.unlink(stamp)
    run_env = dict(env, VEXO_FIRST_PIXELS_FILE=stamp)
    if maps_file:
        run_env["VEXO_FIRST_PIXELS_MAPS"] = maps_file
    start = time.monotonic_ns()  # the hook's clock: CLOCK_MONOTONIC
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            env=run_env, cwd=cwd)
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    err = proc.stderr.read()
    # The hook ends the process at its first pixels: its CPU time is the
    # start-up's, on every thread, whatever else loads the machine.
    _, status, usage = os.wait4(proc.pid, 0)
    watchdog.cancel()
    proc.returncode = os.waitstatus_to_exitcode(status)
    try:
        with open(stamp) as f:
            fields = f.read().split()
        os.unlink(stamp)
    except FileNotFoundError:
        sys.stderr.write(err.decode(errors="replace")[-3000:])
        raise RuntimeError(f"{cmd[-1]} put no pixels on the screen (exit {proc.returncode})")
    cpu = (usage.ru_utime + usage.ru_stime) * 1000.0
    return (int(fields[0]) - start) / 1e6, cpu, int(fields[1])


def ready(cmd, env, cwd, marker):
    """Runs `cmd` without a window system; returns (ms from the start to the
    line that holds `marker`, CPU ms of the whole process to its end)."""
    start = time.monotonic_ns()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, cwd=cwd)
    watchdog = threading.Timer(60, proc.kill)
    watchdog.start()
    at = None
    for text in proc.stdout:
        if at is None and marker.encode() in text:
            at = time.monotonic_ns()
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    watchdog.cancel()
    if at is None:
        sys.stderr.write(err.decode(errors="replace")[-3000:])
        raise RuntimeError(f"{cmd[-1]} never printed {marker!r} "
                           f"(exit {os.waitstatus_to_exitcode(status)})")
    return (at - start) / 1e6, (usage.ru_utime + usage.ru_stime) * 1000.0


def line(name, values, unit):
    return f"{name:5} {bench_support.spread(values, unit)}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build-bench"))
    parser.add_argument("--display", help="use the X server on this display number")
    parser.add_argument("--list-objects", action="store_true")
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--bare-text", default="VEXO - Case Vault",
                        help="the bare window's line of text (\"\" for none)")
    bench_support.add_cpus_argument(parser)
    args = parser.parse_args()

    build = os.path.abspath(args.build_dir)
    if not args.no_build:
        bench_support.build_program(build, "vexo", folder="",
                                    also=("app", "bundle_data", "bench_bare_qt",
                                          "bench_first_pixels_hook"))

    xvfb = None
    if args.display:
        display = ":" + args.display.lstrip(":")
    else:
        xvfb, display = start_xvfb()
    bus, bus_address = start_session_bus()
    home = tempfile.mkdtemp(prefix="vexo-bench-")
    goals = bench_support.Goals()
    try:
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("VEXO_", "QT_", "LD_PRELOAD", "WAYLAND", "DBUS_"))}
        env.update({
            "DISPLAY": display, "QT_QPA_PLATFORM": "xcb",
            "DBUS_SESSION_BUS_ADDRESS": bus_address,
            "XDG_CONFIG_HOME": home + "/config", "XDG_DATA_HOME": home + "/data",
            "XDG_CACHE_HOME": home + "/cache",
            # nothing listens here: start-up must not wait on a service
            "VEXO_BACKEND_BASE_URL": "http://127.0.0.1:9",
            "VEXO_IDENTITY_ORIGIN": "http://127.0.0.1:9",
            "VEXO_TOKEN_ORIGIN": "http://127.0.0.1:9"})
        hooked = dict(env, VEXO_FIRST_PIXELS_EXIT="1",
                      LD_PRELOAD=os.path.join(build, "tools", "libbench_first_pixels_hook.so"))
        bundle = os.path.join(build, "bundle")
        logo = os.path.join(bundle, "data/ui_assets/asstes/icons/vexologo.png")
        sides = {"vexo": [os.path.join(bundle, "vexo")],
                 "bare": [os.path.join(build, "tools/bench_bare_qt"), logo,
                          "--text", args.bare_text]}
        sides = {name: bench_support.pinned(cmd, args.cpus) for name, cmd in sides.items()}
        maps = {name: os.path.join(home, name + ".maps") for name in sides}
        print(f"{bench_support.load_text()} before; both sides on cores {args.cpus}")
        for name, cmd in sides.items():  # unmeasured: the files into the page cache
            first_pixels(cmd, hooked, bundle, maps[name])
        times = {name: [] for name in sides}
        cpu = {name: [] for name in sides}
        objects = {name: [] for name in sides}
        for _ in range(args.runs):
            for name, cmd in sides.items():
                ms, cpu_ms, count = first_pixels(cmd, hooked, bundle)
                times[name].append(ms)
                cpu[name].append(cpu_ms)
                objects[name].append(count)

        print(f"start -> first pixels on the screen, {args.runs} interleaved runs each, "
              f"display {display}")
        for name in sides:
            print(line(name, times[name], "ms") +
                  f"   shared objects mapped: {statistics.median(objects[name]):.0f}")
        ratio = statistics.median(times["vexo"]) / statistics.median(times["bare"])
        print(f"ratio of medians: {ratio:.2f}")
        goals.check(f"first pixels at most {GOAL}x the bare window's (median {ratio:.2f}x)",
                    ratio <= GOAL)
        for name in sides:
            print(line(name, cpu[name], "ms of CPU until the first pixels"))
        cpu_ratio = statistics.median(cpu["vexo"]) / statistics.median(cpu["bare"])
        print(f"CPU ratio of medians: {cpu_ratio:.2f}")
        if args.list_objects:
            with open(maps["bare"]) as f:
                bare = {os.path.basename(entry.strip()) for entry in f}
            with open(maps["vexo"]) as f:
                extra = sorted({os.path.basename(entry.strip()) for entry in f} - bare)
            print(f"mapped by vexo only ({len(extra)}): {' '.join(extra)}")

        # Without a window system: to the first frame drawn, as a program that
        # starts the app's code without a screen waits for it.
        offscreen = dict(env, QT_QPA_PLATFORM="offscreen", VEXO_HOST_TRACE="1",
                         VEXO_EXIT_AFTER_FIRST_FRAME="1")
        markers = {"vexo": "[host] first frame", "bare": "first frame"}
        for name, cmd in sides.items():  # unmeasured, as above
            ready(cmd, offscreen, bundle, markers[name])
        ready_ms = {name: [] for name in sides}
        ready_cpu = {name: [] for name in sides}
        for _ in range(args.runs):
            for name, cmd in sides.items():
                ms, cpu_ms = ready(cmd, offscreen, bundle, markers[name])
                ready_ms[name].append(ms)
                ready_cpu[name].append(cpu_ms)
        print(f"start -> ready without a window (offscreen, first frame drawn), "
              f"{args.runs} interleaved runs each")
        for name in sides:
            print(line(name, ready_ms[name], "ms"))
        print("ratio of medians: %.2f" %
              (statistics.median(ready_ms["vexo"]) / statistics.median(ready_ms["bare"])))
        for name in sides:
            print(line(name, ready_cpu[name], "ms of CPU, whole process"))
        print(f"{bench_support.load_text()} after")
    finally:
        bus.terminate()
        bus.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)
    return goals.exit_code()


if __name__ == "__main__":
    sys.exit(main())
