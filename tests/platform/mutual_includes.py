#!/usr/bin/env python3
"""Finds modules of the source tree that include each other.

A module is a header and its source file taken together (platform/display.h and
platform/display.cpp are the module platform/display). Module A includes module B when A's
header or source file has `#include "B.h"` (a path from the tree's root, or one beside the file),
B being another module of the folders looked at. A pair of modules that include each other is a
layering fault: the lower one should offer a hook or a small interface that the upper one fills
in, or the piece both need should move into a module of its own.

    mutual_includes.py ROOT FOLDER... [--report FOLDER]...

Every FOLDER (under ROOT) is checked: a pair with a module in one of them fails the check.
Folders given with --report are looked at too, and their pairs printed, but they do not fail it.
Exit status: 0 no failing pair, 1 a failing pair, 2 a folder that holds no sources.
"""

import argparse
import pathlib
import re
import sys

SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.MULTILINE)
BLOCK_COMMENT = re.compile(r"/\*.*?\*/", re.DOTALL)
LINE_COMMENT = re.compile(r"//[^\n]*")


def includes_of(path):
    """The quoted includes of a file, comments left out."""
    text = path.read_text(encoding="utf-8", errors="replace")
    text = BLOCK_COMMENT.sub(" ", text)
    text = LINE_COMMENT.sub("", text)
    return INCLUDE.findall(text)


def module_of(root, path):
    """The module a file belongs to: its path from the root without the suffix."""
    return path.relative_to(root).with_suffix("").as_posix()


def sources(root, folder):
    base = root / folder
    return sorted(p for p in base.rglob("*") if p.suffix in SUFFIXES and p.is_file())


def include_graph(root, folders):
    """For each module of the folders, the other modules it includes, each with the first file of
    the module that includes one of the other's and the file it includes, both from the root."""
    files = {}
    for folder in folders:
        found = sources(root, folder)
        if not found:
            raise FileNotFoundError(f"{folder}: no {' or '.join(SUFFIXES)} files under {root}")
        for path in found:
            files[path.resolve()] = module_of(root, path)
    graph = {module: {} for module in files.values()}
    for path, module in files.items():
        for name in includes_of(path):
            for candidate in (root / name, path.parent / name):
                included = candidate.resolve()
                target = files.get(included)
                if target is not None:
                    break
            if target is None or target == module:
                continue
            graph[module].setdefault(target, (path.relative_to(root).as_posix(),
                                              included.relative_to(root).as_posix()))
    return graph


def mutual_pairs(graph):
    """Each pair (a, b, how a includes b, how b includes a), a before b."""
    pairs = []
    for a in sorted(graph):
        for b, via in sorted(graph[a].items()):
            if a < b and a in graph.get(b, {}):
                pairs.append((a, b, via, graph[b][a]))
    return pairs


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", type=pathlib.Path)
    parser.add_argument("folders", nargs="+", help="folders checked: a pair in them fails")
    parser.add_argument("--report", action="append", default=[], metavar="FOLDER",
                        help="a folder whose pairs are printed but do not fail the check")
    args = parser.parse_args(argv)
    checked = [folder.strip("/") for folder in args.folders]
    try:
        graph = include_graph(args.root.resolve(), list(dict.fromkeys(args.folders + args.report)))
    except FileNotFoundError as missing:
        print(f"mutual_includes: {missing}", file=sys.stderr)
        return 2
    failed = False
    for a, b, (a_file, b_header), (b_file, a_header) in mutual_pairs(graph):
        fails = any(m.startswith(f"{folder}/") for m in (a, b) for folder in checked)
        failed = failed or fails
        verdict = "error" if fails else "note"
        print(f"{verdict}: {a} and {b} include each other ({a_file} includes {b_header}, "
              f"{b_file} includes {a_header})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
