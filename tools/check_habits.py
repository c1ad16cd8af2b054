#!/usr/bin/env python3
"""The tree's habits, checked: every C and C++ file is formatted with the
project's clang-format style, and no test waits a fixed time for an outcome.

    tools/check_habits.py [SOURCE-DIR] [--clang-format PROGRAM]

Prints one line per offence and exits 1 when there is any.

A test waits for the event it expects (QTRY_*, QSignalSpy::wait, qWaitFor), never
for a set time. A sleep that is no wait for an outcome (a stand-in that plays a
slow peer, a gate that slows a copy down, a bounded poll where nothing signals)
says why in a comment that starts with "UNAVOIDABLE:", on its line or in the
comment just above its statement.
"""
import argparse
import os
import re
import subprocess
import sys

SOURCE_DIRS = ("app", "engine", "host", "plugins", "tests", "tools")
SOURCE_ENDINGS = (".c", ".cpp", ".h")
# What sits in the source folders but is not ours to format: build output.
SKIPPED_DIRS = {"CMakeFiles", "__pycache__"}

FIXED_WAIT = re.compile(
    r"\bqWait\s*\(|"                              # QTest::qWait(100), qWait(kSettle)
    r"\bsleep_for\s*\(|\bsleep_until\s*\(|"        # std::this_thread
    r"\bQThread::(?:sleep|msleep|usleep)\s*\(|"    # Qt's sleeps
    r"(?<![\w:.>])(?:sleep|usleep|nanosleep|Sleep)\s*\(")  # C and Win32
EXCUSE = re.compile(r"//\s*UNAVOIDABLE:\s*\S")


def sources(root):
    for top in SOURCE_DIRS:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_DIRS and not d.startswith("build"))
            for name in sorted(files):
                if name.endswith(SOURCE_ENDINGS):
                    yield os.path.join(folder, name)


def unformatted(root, clang_format, files):
    offences = []
    for start in range(0, len(files), 200):
        batch = files[start:start + 200]
        run = subprocess.run([clang_format, "--dry-run", "--Werror", "--style=file"] + batch,
                             cwd=root, capture_output=True, text=True)
        for line in run.stderr.splitlines():
            match = re.match(r"(.+?):(\d+):\d+: error: code should be clang-formatted", line)
            if match:
                offences.append(f"{os.path.relpath(match.group(1), root)}:{match.group(2)}: "
                                "not formatted (clang-format -i the file)")
        if run.returncode != 0 and not offences:
            offences.append("clang-format failed: " + run.stderr.strip()[:500])
    # One line per file is enough to act on.
    seen, firsts = set(), []
    for offence in offences:
        path = offence.split(":", 1)[0]
        if path not in seen:
            seen.add(path)
            firsts.append(offence)
    return firsts


def excused_above(lines, index):
    """The comment just above the statement that holds lines[index]: the lines
    above it up to the end of the statement before (a loop's head belongs to
    the statement; a comment may run over several lines)."""
    for above in range(index - 1, max(index - 6, -1), -1):
        text = lines[above].strip()
        if EXCUSE.search(text):
            return True
        if text.endswith((";", "{", "}")) or not text:
            return False
    return False


def fixed_waits(root, files):
    offences = []
    for path in files:
        rel = os.path.relpath(path, root)
        if not rel.startswith("tests" + os.sep):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, 1):
            code = line.split("//", 1)[0]
            if not FIXED_WAIT.search(code):
                continue
            if EXCUSE.search(line) or excused_above(lines, number - 1):
                continue
            offences.append(f"{rel}:{number}: a fixed-time wait in a test (wait for the event; "
                            "a sleep that is no wait says \"// UNAVOIDABLE: why\")")
    return offences


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--clang-format", default="clang-format")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    files = list(sources(root))
    if not files:
        print(f"no sources under {root}")
        return 1
    offences = unformatted(root, args.clang_format, files) + fixed_waits(root, files)
    for offence in offences:
        print(offence)
    print(f"{len(files)} files read, {len(offences)} offences")
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
