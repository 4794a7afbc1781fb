#!/usr/bin/python3
"""A build of many pictures: both converters against `xxd -i` under one Makefile.

  batch.py make DIR [N]        N pictures (default 1000) drawn with Pillow, their raw data and the
                               Makefile, into DIR
  batch.py time DIR [options]  `make -jJ` of the converters' outputs and of xxd's, alternately,
                               ROUNDS rounds each, for every J given; medians and ratios
  batch.py counts DIR          page faults and system calls of one run of each program

Each picture gets two outputs, as a build of a program's pictures and palettes makes them: brakto
cuts a 120 x 200 rectangle (24000 bytes) into `pNNNN.pic.pas`, trimbel writes the palette into
`pNNNN.pal.pas`. The same Makefile makes `pNNNN.pic.h` and `pNNNN.pal.h` with `xxd -i` from the
very same bytes as raw files (`pNNNN.pic.raw`: the rectangle's pixels, `pNNNN.pal.raw`: the 768
six-bit colour values), so the two pipelines differ only in the program each rule runs. Neither
rule goes through a shell: `xxd -i IN OUT` writes its own file.

Before each timed make, the outputs of the last one are removed (not timed): every round is a clean
build, each file made anew. `--rebuild` keeps them instead, so each round writes over existing
files.
"""

import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import time

RECT = (0, 0, 119, 199)  # X1, Y1, X2, Y2: 120 x 200 = 24000 bytes


def stem(i):
    return "p%04d" % i


def draw(i):
    """Picture i: bands, a disc and noise in a palette of its own, 320 x 200, 256 colours."""
    from PIL import Image, ImageDraw

    rng = random.Random(i)
    img = Image.new("P", (320, 200))
    palette = [rng.randrange(256) for _ in range(768)]
    img.putpalette(palette)
    d = ImageDraw.Draw(img)
    for y in range(0, 200, 8):
        d.rectangle([0, y, 319, y + 7], fill=rng.randrange(256))
    cx, cy, r = rng.randrange(320), rng.randrange(200), rng.randrange(20, 90)
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=rng.randrange(256))
    px = img.load()
    for _ in range(3000):
        px[rng.randrange(320), rng.randrange(200)] = rng.randrange(256)
    return img


def make(args):
    os.makedirs(args.dir, exist_ok=True)
    stems = [stem(i) for i in range(args.n)]
    x1, y1, x2, y2 = RECT
    for i, s in enumerate(stems):
        img = draw(i)
        img.save(os.path.join(args.dir, s + ".pcx"))
        pixels = img.crop((x1, y1, x2 + 1, y2 + 1)).tobytes()
        palette = bytes(v >> 2 for v in img.getpalette()[:768])
        with open(os.path.join(args.dir, s + ".pic.raw"), "wb") as f:
            f.write(pixels)
        with open(os.path.join(args.dir, s + ".pal.raw"), "wb") as f:
            f.write(palette)
    rect = "%d,%d,%d,%d" % RECT
    with open(os.path.join(args.dir, "Makefile"), "w") as f:
        f.write("# Made by bench/batch/batch.py: %d pictures, both converters, or xxd -i.\n" % args.n)
        f.write("BRAKTO ?= brakto\nTRIMBEL ?= trimbel\nXXD ?= xxd\n")
        f.write("STEMS := " + " ".join(stems) + "\n")
        f.write("ours: $(STEMS:%=%.pic.pas) $(STEMS:%=%.pal.pas)\n")
        f.write("xxd: $(STEMS:%=%.pic.h) $(STEMS:%=%.pal.h)\n")
        f.write("%.pic.pas: %.pcx\n\t$(BRAKTO) -o $@ -n Picture -r " + rect + " $<\n")
        f.write("%.pal.pas: %.pcx\n\t$(TRIMBEL) -o $@ -n Palette $<\n")
        f.write("%.pic.h: %.pic.raw\n\t$(XXD) -i $< $@\n")
        f.write("%.pal.h: %.pal.raw\n\t$(XXD) -i $< $@\n")
        f.write(".PHONY: ours xxd\n")


def outputs(d, target):
    ends = (".pic.pas", ".pal.pas") if target == "ours" else (".pic.h", ".pal.h")
    return [os.path.join(d, n) for n in os.listdir(d) if n.endswith(ends)]


def values_of(text):
    """The values of a generated file's Db lines, in file order."""
    values = []
    for line in text.splitlines():
        line = line.strip()
        if line.startswith("Db "):
            values.extend(int(v) for v in line[3:].rstrip(";").split(","))
    return values


def run_make(args, target, jobs, env):
    if not args.rebuild:
        for path in outputs(args.dir, target):
            os.unlink(path)
    cmd = ["make", "-s", "-C", args.dir, "-j%d" % jobs, target] + (["-B"] if args.rebuild else [])
    start = time.perf_counter()
    subprocess.run(cmd, env=env, check=True, stdin=subprocess.DEVNULL)
    return time.perf_counter() - start


def quiet_env(args):
    """No display, no colour terminal: the programs as a build runs them."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["TERM"] = "dumb"
    env["BRAKTO"] = os.path.abspath(os.path.join(args.bin, "brakto"))
    env["TRIMBEL"] = os.path.abspath(os.path.join(args.bin, "trimbel"))
    env["XXD"] = shutil.which("xxd")
    return env


def check_outputs(d):
    """Both pipelines wrote the same values for the first picture."""
    s = stem(0)
    for kind in ("pic", "pal"):
        with open(os.path.join(d, s + "." + kind + ".pas")) as f:
            ours = values_of(f.read())
        with open(os.path.join(d, s + "." + kind + ".raw"), "rb") as f:
            raw = list(f.read())
        if ours != raw:
            sys.exit("batch.py: %s.%s.pas does not hold the values of %s.%s.raw" % (s, kind, s, kind))


def time_batch(args):
    env = quiet_env(args)
    for target in ("ours", "xxd"):  # warms the page cache; checks that both pipelines work
        run_make(argparse.Namespace(**{**vars(args), "rebuild": False}), target, max(args.jobs), env)
    check_outputs(args.dir)
    times = {(t, j): [] for t in ("ours", "xxd") for j in args.jobs}
    for r in range(args.rounds):
        for j in args.jobs:
            # Which runs first alternates from round to round.
            order = ("ours", "xxd") if r % 2 == 0 else ("xxd", "ours")
            for target in order:
                times[(target, j)].append(run_make(args, target, j, env))
    n = len([p for p in os.listdir(args.dir) if p.endswith(".pcx")])
    print("%d pictures, %d outputs a build, %d rounds, %s" %
          (n, 2 * n, args.rounds, "over existing files" if args.rebuild else "clean builds"))
    print("%-8s %14s %14s %16s %20s" % ("make", "ours (s)", "xxd (s)", "xxd / ours", "rounds' range"))
    for j in args.jobs:
        ours, xxd = times[("ours", j)], times[("xxd", j)]
        ratios = [x / o for o, x in zip(ours, xxd)]
        print("%-8s %14.3f %14.3f %16.3f %11.3f - %.3f" %
              ("-j%d" % j, statistics.median(ours), statistics.median(xxd),
               statistics.median(xxd) / statistics.median(ours), min(ratios), max(ratios)))


def counts(args):
    """Page faults (perf stat) and system calls (strace -c) of one run of each program, medians."""
    env = quiet_env(args)
    s = stem(0)
    d = os.path.abspath(args.dir)
    rect = "%d,%d,%d,%d" % RECT
    runs = [  # name, output, command
        ("brakto", s + ".pic.pas",
         [env["BRAKTO"], "-o", s + ".pic.pas", "-n", "Picture", "-r", rect, s + ".pcx"]),
        ("trimbel", s + ".pal.pas", [env["TRIMBEL"], "-o", s + ".pal.pas", "-n", "Palette", s + ".pcx"]),
        ("xxd -i 24000", s + ".pic.h", [env["XXD"], "-i", s + ".pic.raw", s + ".pic.h"]),
        ("xxd -i 768", s + ".pal.h", [env["XXD"], "-i", s + ".pal.raw", s + ".pal.h"]),
    ]

    def run(output, cmd):
        if not args.rebuild and os.path.exists(os.path.join(d, output)):
            os.unlink(os.path.join(d, output))
        return subprocess.run(cmd, cwd=d, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, check=True).stderr.splitlines()

    print("%-14s %12s %14s" % ("run", "page faults", "system calls"))
    for name, output, cmd in runs:
        faults, calls = [], []
        for _ in range(args.rounds):
            lines = run(output, ["perf", "stat", "-x,", "-e", "page-faults", "--"] + cmd)
            faults.append(int(next(l for l in lines if "page-faults" in l).split(",")[0]))
            lines = run(output, ["strace", "-f", "-c", "-o", "/dev/stderr", "--"] + cmd)
            calls.append(int(next(l for l in lines if l.rstrip().endswith("total")).split()[3]))
        print("%-14s %12d %14d" % (name, statistics.median(faults), statistics.median(calls)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = p.add_subparsers(dest="what", required=True)
    m = sub.add_parser("make", help="pictures, raw data and the Makefile")
    m.add_argument("dir")
    m.add_argument("n", type=int, nargs="?", default=1000)
    for name in ("time", "counts"):
        t = sub.add_parser(name)
        t.add_argument("dir")
        t.add_argument("--bin", default=os.path.join(here, "..", "..", "build", "bin"),
                       help="the folder of brakto and trimbel (default: build/bin)")
        t.add_argument("--rounds", type=int, default=5 if name == "time" else 3)
        t.add_argument("--rebuild", action="store_true", help="write over existing outputs")
    sub.choices["time"].add_argument("--jobs", type=int, nargs="+", default=[os.cpu_count(), 1],
                                     help="the make -j values (default: the processors, and 1)")
    args = p.parse_args()
    {"make": make, "time": time_batch, "counts": counts}[args.what](args)


if __name__ == "__main__":
    main()
