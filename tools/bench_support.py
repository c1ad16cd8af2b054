"""What the benchmark scripts share: building a program of tools/manual in a
release build directory, and running it with a private home and the
offscreen platform, its progress lines echoed and its last JSON line read."""
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def default_build_dir():
    return os.path.join(ROOT, "build-bench")


def build_program(build, target, folder=os.path.join("tools", "manual"), also=()):
    """Builds `target` and the targets `also` (release, no sanitizers; a
    build directory that is already configured is used as it is) and
    returns the program's path below `folder` of the build."""
    if not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release", "-DVEXO_SANITIZE=OFF"],
                       check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["ninja", "-C", build, target, *also], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(build, folder, target)


def spread(values, unit="ms", width=8, decimals=1, scale=1.0):
    """"min … median … max …" of `values` times `scale`, each `width` wide
    with `decimals` places, then the unit (None: no unit)."""
    number = "%{}.{}f".format(width, decimals)
    text = "min {}  median {}  max {}".format(
        *(number % (v * scale) for v in (min(values), statistics.median(values), max(values))))
    return text if unit is None else text + " " + unit


def run_program(build, program, args, echo_prefixes):
    """Runs the program; echoes the lines that begin with one of
    `echo_prefixes`; returns its last JSON line as a dict, or None (after
    printing the ends of its output) when it failed or gave none."""
    home = tempfile.mkdtemp(prefix="vexo-bench-")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_LOGGING_RULES="qt.qpa.*=false",
               VEXO_SOURCE_DIR=ROOT, VEXO_BUNDLE_DIR=os.path.join(build, "bundle"),
               ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    out = subprocess.run([program] + [str(a) for a in args], env=env,
                         capture_output=True, text=True)
    lines = out.stdout.splitlines()
    for line in lines:
        if line.startswith(tuple(echo_prefixes)):
            print(line)
    result = [l for l in lines if l.startswith("{")]
    if out.returncode != 0 or not result:
        print(out.stdout[-2000:], out.stderr[-2000:], file=sys.stderr)
        return None
    return json.loads(result[-1])


def add_cpus_argument(parser, default="0,1"):
    """--cpus: the cores both sides of a comparison are pinned to (a list as
    taskset takes it, e.g. "0,1" or "2-3"); the same cores for both."""
    parser.add_argument("--cpus", default=default,
                        help="cores to pin both sides to, as taskset -c takes them "
                             "(default %(default)s)")


def pinned(cmd, cpus):
    """`cmd` run on the cores `cpus` (see add_cpus_argument); a child the
    program starts inherits them (the app's PDF worker, the stand-in's
    threads)."""
    return ["taskset", "-c", str(cpus)] + [str(c) for c in cmd]


def load_text():
    """The machine's load averages, for the printed figures."""
    one, five, fifteen = os.getloadavg()
    return "load %.1f %.1f %.1f" % (one, five, fifteen)


class Goals:
    """Every goal a script prints, each checked: `check` prints
    "goal: <name>: PASS" or "MISSED" and remembers it; `exit_code` is 1
    when any goal was missed."""

    def __init__(self):
        self.missed = []

    def check(self, name, ok):
        print("goal: %s: %s" % (name, "PASS" if ok else "MISSED"))
        if not ok:
            self.missed.append(name)
        return ok

    def exit_code(self):
        return 1 if self.missed else 0
