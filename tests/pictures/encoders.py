#!/usr/bin/python3
"""The real encoders and decoders the picture tests compare against.

  encoders.py source OUT.ppm WIDTH HEIGHT COLOURS SEED   a picture of COLOURS distinct colours
  encoders.py pillow-save IN OUT FORMAT [key=value ...]  Pillow writes IN as FORMAT ("png", "pcx")
                                                         after mode=P|1|L|LA|RGB|RGBA|grey16, shuffle=SEED
  encoders.py pillow-rgb IN OUT.ppm                      Pillow's colours of IN, 8 bits (16-bit
                                                         channels >> 8)
  encoders.py pillow-indices IN OUT                      Pillow's indices (one byte a pixel),
                                                         then its palette (768 bytes)
"""
import argparse
import random

from PIL import Image


def source(out, width, height, colours, seed):
    rng = random.Random(seed)
    palette = set()
    while len(palette) < colours:
        palette.add((rng.randrange(256), rng.randrange(256), rng.randrange(256)))
    palette = sorted(palette)
    im = Image.new("RGB", (width, height))
    px = im.load()
    for y in range(height):
        for x in range(width):
            # Runs and single pixels.
            px[x, y] = palette[((x // 3) * 7 + y * 5 + (x * y) // 11) % colours]
    im.save(out, "PPM")


def pillow_save(src, out, fmt, options):
    im = Image.open(src)
    save = {}
    for option in options:
        key, value = option.split("=", 1)
        if key == "mode" and value == "P":
            im = im.quantize(len(im.getcolors(1 << 16)))
        elif key == "mode" and value == "1":
            im = im.convert("1", dither=Image.Dither.NONE)
        elif key == "mode" and value == "grey16":
            im = im.convert("L").convert("I").point(lambda v: v * 256 + 200)
        elif key == "mode" and value == "LA":
            grey = im.convert("L")
            im = Image.merge("LA", (grey, grey.point(lambda v: 255 - v)))
        elif key == "mode":
            im = im.convert(value)
        elif key == "shuffle":
            # The same picture with its palette in another order.
            im = im.quantize(len(im.getcolors(1 << 16))) if im.mode != "P" else im
            count = len(im.getcolors(256))
            order = list(range(count))
            random.Random(int(value)).shuffle(order)
            old = im.getpalette()[: 3 * count]
            new = [0] * (3 * count)
            for i, j in enumerate(order):
                new[3 * j : 3 * j + 3] = old[3 * i : 3 * i + 3]
            im = im.point(lambda i: order[i] if i < count else i)
            im.putpalette(new)
        else:
            save[key] = int(value)
    im.save(out, fmt.upper(), **save)


def pillow_rgb(src, out):
    im = Image.open(src)
    if im.mode in ("I", "I;16"):
        # Each 16-bit grey value's high byte, as the converters see the channel at 8 bits.
        im = im.convert("I")
        im = Image.frombytes("L", im.size, im.tobytes("raw", "I")[1::4])
    im.convert("RGB").save(out, "PPM")


def pillow_indices(src, out):
    im = Image.open(src)
    assert im.mode == "P", im.mode
    palette = (im.getpalette() or []) + [0] * 768
    with open(out, "wb") as f:
        f.write(im.tobytes())
        f.write(bytes(palette[:768]))



if __name__ == "__main__":
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["source", "pillow-save", "pillow-rgb", "pillow-indices"])
    parser.add_argument("args", nargs=argparse.REMAINDER)
    given = parser.parse_args()
    command, args = given.command, given.args
    if command == "source":
        source(args[0], int(args[1]), int(args[2]), int(args[3]), int(args[4]))
    elif command == "pillow-save":
        pillow_save(args[0], args[1], args[2], args[3:])
    elif command == "pillow-rgb":
        pillow_rgb(args[0], args[1])
    elif command == "pillow-indices":
        pillow_indices(args[0], args[1])
