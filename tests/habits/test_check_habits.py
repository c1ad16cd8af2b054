#!/usr/bin/env python3
"""The habits check finds what it is for, and passes a tree that keeps them."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "tools", "check_habits.py")

FORMATTED = "int answer() { return 42; }\n"


class CheckHabitsTest(unittest.TestCase):
    def run_on(self, files):
        with tempfile.TemporaryDirectory() as tree:
            shutil.copy(os.path.join(ROOT, ".clang-format"), tree)
            for path, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(tree, path)), exist_ok=True)
                with open(os.path.join(tree, path), "w") as f:
                    f.write(text)
            run = subprocess.run([sys.executable, CHECK, tree], capture_output=True, text=True)
            return run.returncode, run.stdout

    def test_offences(self):
        cases = [
            # (what, files, offences expected: path:line prefixes)
            ("a kept tree", {"app/a.cpp": FORMATTED,
                             "tests/t.cpp": "void t() {\n  QTRY_VERIFY(done);\n  QTest::qWaitFor(ready);\n}\n"},
             []),
            ("an unformatted file", {"app/a.cpp": "int answer(){return 42;}\n"}, ["app/a.cpp:1"]),
            ("a fixed wait in a test", {"tests/t.cpp": "void t() {\n  QTest::qWait(100);\n  check();\n}\n"},  # UNAVOIDABLE: fixture text, nothing waits
             ["tests/t.cpp:2"]),
            ("a fixed wait by a named time", {"tests/t.cpp": "void t() {\n  QTest::qWait(kSettleMs);\n"
                                                             "  QTest::qWait(2 * delay);\n}\n"},  # UNAVOIDABLE: fixture text, nothing waits
             ["tests/t.cpp:2", "tests/t.cpp:3"]),
            ("sleeps in a test", {"tests/t.cpp": "void t() {\n  std::this_thread::sleep_for(ms);\n"
                                                "  QThread::msleep(5);\n  usleep(10);\n}\n"},  # UNAVOIDABLE: fixture text, nothing sleeps
             ["tests/t.cpp:2", "tests/t.cpp:3", "tests/t.cpp:4"]),
            ("a sleep that says why", {"tests/t.cpp": "void t() {\n  // UNAVOIDABLE: a slow peer\n"
                                                      "  usleep(10);\n  usleep(10);  // UNAVOIDABLE: again\n"
                                                      "  // UNAVOIDABLE: a poll,\n  // bounded\n"
                                                      "  for (int i = 0; i < 9 && busy(); ++i) usleep(10);\n}\n"},  # UNAVOIDABLE: fixture text, nothing sleeps
             []),
            ("a sleep outside the tests", {"app/a.cpp": "void t() { usleep(10); }\n"}, []),  # UNAVOIDABLE: fixture text, nothing sleeps
            ("build output is no source", {"app/build-x/a.cpp": "int answer(){return 42;}\n",
                                           "app/a.cpp": FORMATTED}, []),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                code, out = self.run_on(files)
                found = [line.split(": ", 1)[0] for line in out.splitlines() if ": " in line
                         and not line.endswith("offences")]
                self.assertEqual(sorted(found), sorted(expected), out)
                self.assertEqual(code, 1 if expected else 0, out)


if __name__ == "__main__":
    unittest.main()
