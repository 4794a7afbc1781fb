#!/usr/bin/env python3
"""The check for modules that include each other, over small trees made for each case."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).with_name("mutual_includes.py")


def run_check(files, args):
    """Writes `files` (path -> text) into a fresh tree and runs the check over it with `args`."""
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(SCRIPT), root, *args],
                              capture_output=True, text=True, check=False)
        return done.returncode, done.stdout, done.stderr


class MutualIncludes(unittest.TestCase):

    def test_cases(self):
        # (name, files, arguments, exit status, the modules of each pair printed)
        cases = [
            ("a header and the other's source file",
             {"lib/a.h": '#include "lib/b.h"\n', "lib/a.cpp": '#include "lib/a.h"\n',
              "lib/b.h": "", "lib/b.cpp": '#include "lib/b.h"\n#include "lib/a.h"\n'},
             ["lib"], 1, [("lib/a", "lib/b")]),
            ("both through their source files",
             {"lib/a.cpp": '#include "lib/b.h"\n', "lib/b.h": "",
              "lib/b.cpp": '#include "lib/a.h"\n', "lib/a.h": ""},
             ["lib"], 1, [("lib/a", "lib/b")]),
            ("a name beside the file",
             {"lib/a.h": '#include "b.h"\n', "lib/b.cpp": '#include "lib/a.h"\n', "lib/b.h": ""},
             ["lib"], 1, [("lib/a", "lib/b")]),
            ("a chain one way, each module's header included by its own source",
             {"lib/a.h": '#include "lib/b.h"\n', "lib/a.cpp": '#include "lib/a.h"\n'
              '#include "lib/b.h"\n#include "lib/c.h"\n',
              "lib/b.h": '#include "lib/c.h"\n', "lib/b.cpp": '#include "lib/b.h"\n',
              "lib/c.h": "", "lib/c.cpp": '#include "lib/c.h"\n'},
             ["lib"], 0, []),
            ("includes in comments and system headers left out",
             {"lib/a.h": '#include <lib/b.h>\n', "lib/a.cpp": '// #include "lib/b.h"\n'
              '/* one\n#include "lib/b.h"\n*/\n', "lib/b.cpp": '#include "lib/a.h"\n',
              "lib/b.h": ""},
             ["lib"], 0, []),
            ("a pair across two checked folders",
             {"low/a.h": '#include "high/b.h"\n', "high/b.cpp": '#include "low/a.h"\n',
              "high/b.h": ""},
             ["low", "high"], 1, [("high/b", "low/a")]),
            ("a pair of a folder only reported",
             {"low/a.h": "", "high/b.h": '#include "high/c.h"\n', "high/c.h": "",
              "high/c.cpp": '#include "high/b.h"\n'},
             ["low", "--report", "high"], 0, [("high/b", "high/c")]),
            ("a checked folder's module paired with a reported one",
             {"low/a.cpp": '#include "high/b.h"\n', "low/a.h": "", "high/b.h": "",
              "high/b.cpp": '#include "low/a.h"\n'},
             ["low", "--report", "high"], 1, [("high/b", "low/a")]),
            ("a folder not looked at",
             {"low/a.cpp": '#include "high/b.h"\n', "low/a.h": "", "high/b.h": "",
              "high/b.cpp": '#include "low/a.h"\n'},
             ["low"], 0, []),
        ]
        for name, files, args, status, pairs in cases:
            with self.subTest(name):
                code, out, err = run_check(files, args)
                self.assertEqual(code, status, out + err)
                printed = [line for line in out.splitlines() if "include each other" in line]
                self.assertEqual(len(printed), len(pairs), out)
                for line, (a, b) in zip(printed, pairs):
                    self.assertTrue(line.startswith(f"{'error' if status else 'note'}: {a} and {b} "),
                                    line)

    def test_the_files_that_include_are_named(self):
        code, out, _ = run_check({"lib/a.h": "", "lib/a.cpp": '#include "lib/b.h"\n',
                                  "lib/b.h": '#include "lib/a.h"\n'}, ["lib"])
        self.assertEqual(code, 1)
        self.assertIn("lib/a.cpp includes lib/b.h", out)
        self.assertIn("lib/b.h includes lib/a.h", out)

    def test_a_folder_without_sources_is_an_error(self):
        # A folder misspelt in the test's registration would otherwise pass for ever.
        code, _, err = run_check({"lib/a.h": ""}, ["lib", "libs"])
        self.assertEqual(code, 2)
        self.assertIn("libs", err)


if __name__ == "__main__":
    unittest.main()
