#!/usr/bin/python3
"""Writes seeds of fuzz_convert for the other picture formats into fuzz/corpus_convert/: small
pictures made by real encoders (Pillow, netpbm, ImageMagick), each behind a rectangle and the
choice byte (see fuzz_convert.cpp): indexed PNG of 1, 2, 4 and 8 bits, an interlaced one, a
truecolour PNG onto its own palette (refused: it has none) and onto an indexed PNG's, PCX of 1, 2
and 4 bits and of 2, 3 and 4 planes, a 24-bit PCX."""
import io
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus_convert")


def source(colours, width=24, height=10):
    im = Image.new("RGB", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            i = (x // 3 + y * 5) % colours
            px[x, y] = ((i * 67) & 255, (i * 131) & 255, (255 - i * 29) & 255)
    return im


def ppm(im):
    f = io.BytesIO()
    im.save(f, "PPM")
    return f.getvalue()


def netpbm(args, colours):
    return subprocess.run(args, input=ppm(source(colours)), capture_output=True, check=True).stdout


def pillow_png(colours, **options):
    f = io.BytesIO()
    source(colours).quantize(colours).save(f, "PNG", **options)
    return f.getvalue()


def seed(name, picture, choice=0, rect=(0, 0, 15, 7)):
    with open(os.path.join(OUT, name + ".bin"), "wb") as f:
        f.write(struct.pack("<hhhh", *rect) + bytes([choice]) + picture)


def main():
    seed("png-1bit", pillow_png(2, bits=1))
    seed("png-2bit-const", pillow_png(4, bits=2), choice=1)
    seed("png-4bit-bin", pillow_png(16, bits=4), choice=3)
    seed("png-8bit-onto-itself", pillow_png(40), choice=64 | 3)
    seed("png-interlaced", netpbm(["pnmtopng", "-interlace"], 4))
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "rgb.png")
        source(30).save(os.path.join(d, "src.ppm"))
        subprocess.run(["/usr/bin/convert", os.path.join(d, "src.ppm"), "png24:" + path],
                       check=True)
        seed("png-truecolour", open(path, "rb").read(), choice=64 | 128 | 3)
    seed("pcx-1bit", netpbm(["ppmtopcx", "-packed"], 2))
    seed("pcx-2bit", netpbm(["ppmtopcx", "-packed"], 4), choice=3)
    seed("pcx-4bit", netpbm(["ppmtopcx", "-packed"], 16), choice=3)
    seed("pcx-2planes", netpbm(["ppmtopcx", "-planes", "2"], 4))
    seed("pcx-3planes", netpbm(["ppmtopcx", "-planes", "3"], 8), choice=3)
    seed("pcx-4planes-grid", netpbm(["ppmtopcx", "-planes", "4"], 16), choice=8 | 3)
    seed("pcx-24bit-onto-itself", netpbm(["ppmtopcx", "-24bit"], 30), choice=64 | 128 | 3)


def answer_help(usage, takes_arguments):
    """-h or --help: `usage` and this script's description on the standard output, then exit 0.
    A script that takes no arguments refuses any (exit 2), so that nothing is written by mistake."""
    args = sys.argv[1:]
    if args and args[0] in ("-h", "--help"):
        print("usage: " + usage + "\n\n" + __doc__.strip())
        sys.exit(0)
    if args and not takes_arguments:
        print(usage.split()[0] + ": takes no arguments (try --help)", file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    answer_help("make_format_seeds.py [-h]", False)
    main()
