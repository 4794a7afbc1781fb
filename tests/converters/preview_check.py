#!/usr/bin/env python3
"""Checks brakto's --preview picture against the picture it was cut from, as Pillow decodes both.

Each pixel of a piece written is the picture's colour (its palette entry, at the VGA's 6 bits and
back to 8), each pixel on a piece's edge green, a cell left out red on its edge and tinted red
inside, a pixel of a piece written whose index is the --key the grey squares of transparency
(4 x 4 pixels, 204 and 153), every other pixel the colour darkened to a quarter. Exit status 0 when every pixel is so,
1 naming the first that is not.
"""
import argparse
import sys

from PIL import Image


def eight(v):
    six = v >> 2
    return (six << 2) | (six >> 4)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("picture")
    parser.add_argument("preview")
    parser.add_argument("--grid", nargs=4, type=int, metavar=("W", "H", "X", "Y"))
    parser.add_argument("--skip-blank", action="store_true")
    parser.add_argument("--key", type=int, default=-1)
    parser.add_argument("--rect", nargs=4, type=int, action="append", default=[],
                        metavar=("X1", "Y1", "X2", "Y2"))
    args = parser.parse_args()
    picture = Image.open(args.picture)
    assert picture.mode == "P", picture.mode
    palette = picture.getpalette()
    preview = Image.open(args.preview)
    if preview.mode != "RGB" or preview.size != picture.size:
        sys.exit("preview is %s %s, picture %s" % (preview.mode, preview.size, picture.size))
    width, height = picture.size
    index = picture.load()
    shown = preview.load()
    cuts = []  # (x1, y1, x2, y2, left_out)
    if args.grid:
        w, h, left, top = args.grid
        for y in range(top, height - h + 1, h):
            for x in range(left, width - w + 1, w):
                cell = {index[i, j] for j in range(y, y + h) for i in range(x, x + w)}
                cuts.append((x, y, x + w - 1, y + h - 1, args.skip_blank and len(cell) == 1))
    cuts += [(x1, y1, x2, y2, False) for x1, y1, x2, y2 in args.rect]
    kind = [[0] * width for _ in range(height)]
    for x1, y1, x2, y2, out in cuts:
        for y in range(y1, y2 + 1):
            for x in range(x1, x2 + 1):
                k = (2 if out else 1) + (2 if x in (x1, x2) or y in (y1, y2) else 0)
                if k > kind[y][x] or (kind[y][x] == 2 and k == 1):
                    kind[y][x] = k
    seen = set()
    for y in range(height):
        for x in range(width):
            r, g, b = (eight(v) for v in palette[3 * index[x, y]:3 * index[x, y] + 3])
            k = kind[y][x]
            if k == 1 and index[x, y] == args.key:
                k = 5
            seen.add(k)
            grey = 204 if (x // 4 + y // 4) % 2 == 0 else 153
            expected = [(r // 4, g // 4, b // 4), (r, g, b), (128 + r // 4, g // 4, b // 4),
                        (0, 255, 0), (255, 0, 0), (grey, grey, grey)][k]
            if shown[x, y] != expected:
                print("pixel (%d, %d) is %s, not %s" % (x, y, shown[x, y], expected))
                sys.exit(1)
    print(" ".join(str(k) for k in sorted(seen)))


if __name__ == "__main__":
    main()
