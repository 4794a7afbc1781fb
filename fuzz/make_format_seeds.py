#!/usr/bin/python3
"""Writes seeds of fuzz_convert for the other picture formats into fuzz/corpus_convert/: small
pictures made by real encoders (Pillow, netpbm, ImageMagick), each behind a rectangle and the
choice byte (see fuzz_convert.cpp): indexed PNG of 1, 2, 4 and 8 bits, an interlaced one, a
truecolour PNG onto its own palette (refused: it has none) and onto an indexed PNG's, PCX of 1, 2
and 4 bits and of 2, 3 and 4 planes, a 24-bit PCX; and small files whose headers declare huge
sizes."""
import io
import argparse
import os
import struct
import subprocess
import tempfile
import zlib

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


def chunk(kind, data, bad_crc=False):
    crc = zlib.crc32(kind + data) ^ (1 if bad_crc else 0)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def declared_png(width, height, interlace=0, rows=2, bad_crc=False):
    """An indexed PNG whose header declares any size while its data hold a few rows: small seeds
    that reach the size bound, the allocation for a large picture and the data that end early."""
    data = zlib.compress((bytes([0]) + bytes(x % 4 for x in range(min(width, 64)))) * rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 3, 0, 0, interlace))
            + chunk(b"PLTE", bytes(range(12))) + chunk(b"IDAT", data, bad_crc)
            + chunk(b"IEND", b""))


def declared_pcx(width, height, bits, planes, bytes_per_line):
    """A PCX header declaring any size, behind it a few runs of data."""
    head = bytearray(128)
    head[0:4] = bytes([10, 5, 1, bits])
    struct.pack_into("<HHHH", head, 4, 0, 0, width - 1, height - 1)
    head[65] = planes
    struct.pack_into("<H", head, 66, bytes_per_line)
    return bytes(head) + bytes([0xC0 | 63, 0x55]) * 16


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
        # Without the date chunks ImageMagick would stamp in, the seed is the same at every run.
        subprocess.run(["/usr/bin/convert", os.path.join(d, "src.ppm"),
                        "-define", "png:exclude-chunk=date,time", "png24:" + path], check=True)
        seed("png-truecolour", open(path, "rb").read(), choice=64 | 128 | 3)
    seed("pcx-1bit", netpbm(["ppmtopcx", "-packed"], 2))
    seed("pcx-2bit", netpbm(["ppmtopcx", "-packed"], 4), choice=3)
    seed("pcx-4bit", netpbm(["ppmtopcx", "-packed"], 16), choice=3)
    seed("pcx-2planes", netpbm(["ppmtopcx", "-planes", "2"], 4))
    seed("pcx-3planes", netpbm(["ppmtopcx", "-planes", "3"], 8), choice=3)
    seed("pcx-4planes-grid", netpbm(["ppmtopcx", "-planes", "4"], 16), choice=8 | 3)
    seed("pcx-24bit-onto-itself", netpbm(["ppmtopcx", "-24bit"], 30), choice=64 | 128 | 3)
    # Huge sizes declared by small files: at the bound, beyond it, interlaced, and a checksum
    # wrong in the image data behind the rows.
    seed("png-declares-16384x16384", declared_png(16384, 16384))
    seed("png-declares-20000x1", declared_png(20000, 1, rows=1))
    seed("png-interlaced-declares-1x16384", declared_png(1, 16384, interlace=1))
    seed("png-wrong-checksum-behind-rows", declared_png(16, 2, bad_crc=True))
    seed("pcx-4bit-declares-16384x16384", declared_pcx(16384, 16384, 4, 1, 8192), choice=3)
    seed("pcx-1bit-4planes-declares-40000x2", declared_pcx(40000, 2, 1, 4, 5000))



if __name__ == "__main__":
    argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    main()
