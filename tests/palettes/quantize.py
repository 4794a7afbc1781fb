#!/usr/bin/python3
"""Nearest palette entries as Pillow finds them: quantize(palette=..., dither=NONE).

  quantize.py nearest PALETTE COLOURS RESERVED   the index for each colour of COLOURS
  quantize.py shade N PALETTE RESERVED           N tables: each entry scaled by (N - k) / N
  quantize.py remap FROM ONTO RESERVED           each entry of FROM onto ONTO

PALETTE, COLOURS, FROM and ONTO are files of 6-bit colours, one "r g b" a line; RESERVED is a
file of indices left out, one a line (it may be empty). Pillow is given every value times 4, so
that its distances are the 6-bit ones times 16; given the values as the VGA shows them at 8 bits
(v << 2 | v >> 4, no fixed multiple of v) near ties would fall otherwise. Prints one line of
indices a table.
"""
import sys

from PIL import Image


def read_colours(path):
    with open(path) as f:
        return [tuple(int(v) for v in line.split()) for line in f if line.strip()]


def read_indices(path):
    with open(path) as f:
        return {int(line) for line in f if line.strip()}


def quantize(colours, palette, reserved):
    kept = [i for i in range(len(palette)) if i not in reserved]
    entries = [palette[i] for i in kept]
    # Behind the entries kept, the first one again: a tie goes to the lowest index, never there.
    entries += [entries[0]] * (256 - len(entries))
    target = Image.new("P", (1, 1))
    target.putpalette([v * 4 for c in entries for v in c])
    picture = Image.new("RGB", (len(colours), 1))
    picture.putdata([tuple(v * 4 for v in c) for c in colours])
    mapped = picture.quantize(palette=target, dither=Image.Dither.NONE)
    return [kept[i] for i in mapped.getdata()]


def scaled(c, k, n):
    # Halves up: (c * (n - k) + n / 2) / n in whole numbers.
    return tuple((v * (n - k) + n // 2) // n for v in c)


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print("usage: quantize.py nearest|shade|remap ARGS...\n\n" + __doc__.strip())
        sys.exit(0)
    if len(sys.argv) < 2:
        sys.exit("usage: quantize.py nearest|shade|remap ARGS... (try --help)")
    mode = sys.argv[1]
    if mode == "nearest":
        tables = [quantize(read_colours(sys.argv[3]), read_colours(sys.argv[2]),
                           read_indices(sys.argv[4]))]
    elif mode == "shade":
        n = int(sys.argv[2])
        palette = read_colours(sys.argv[3])
        reserved = read_indices(sys.argv[4])
        tables = [quantize([scaled(c, k, n) for c in palette], palette, reserved)
                  for k in range(n)]
    elif mode == "remap":
        tables = [quantize(read_colours(sys.argv[2]), read_colours(sys.argv[3]),
                           read_indices(sys.argv[4]))]
    else:
        sys.exit("unknown mode " + mode)
    for table in tables:
        print(" ".join(str(i) for i in table))


main()
