#!/usr/bin/python3
"""The sprite sheets the drawn tests convert, and what each must look like drawn.

  make_sheets.py [--gimp] DIR

writes into DIR, from one 24 x 16 sheet of 8 x 8 cells (the fifth cell all transparent, row 3
all transparent, the rest a pattern of transparent and drawn pixels):
  idx.png     Pillow: indexed, tRNS making index 0 transparent
  rgba.png    ImageMagick: RGBA, transparent pixels of alpha 0 or 127 (drawn ones 255 or 128),
              with game.gpl, the GIMP palette it is mapped onto (index 0 unused, the key)
  im.pcx      ImageMagick: 256-colour PCX, transparent pixels magenta; im.key its index as
              Pillow reads the file
  gimp.png    with --gimp, GIMP (gimp-console, where it is installed): idx.png loaded and saved again as GIMP
              writes an indexed PNG with its transparent index
  pcx16.pcx   netpbm's ppmtopcx: 16-colour PCX (1 bit, 4 planes) of the sheet in 15 colours and
              magenta where transparent; pcx16.key magenta's index as Pillow reads the file
rgba.png.plain: its pixels as Pillow reads them, one index each (the key 0 where transparent),
alt.png: 200 x 100, every other pixel index 0,
and for each picture PICTURE.expected: the 320 x 200 screen of background.bytes with cell n drawn
at (5 + 37 n, 9 + 23 n), composited by Pillow from the picture as Pillow reads it, and
cells.txt: the cells --skip-blank keeps ("1" kept, "0" left out), in order.
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

W, H, CELL = 24, 16, 8
MAGENTA = (255, 0, 255)
COLOURS = [((i * 37) % 250, (i * 91 + 7) % 250, (i * 53 + 11) % 250) for i in range(1, 40)]


def transparent(x, y):
    if 8 <= x < 16 and 8 <= y < 16:  # the fifth cell
        return True
    return y == 3 or (x * x + 3 * y + x * y) % 5 == 0


def colour_index(x, y):  # 1 .. 39
    return 1 + (x * 7 + y * 3) % 39


def main(out, gimp):
    os.chdir(out)
    # Indexed, tRNS on index 0.
    im = Image.new("P", (W, H))
    im.putdata([0 if transparent(x, y) else colour_index(x, y)
                for y in range(H) for x in range(W)])
    im.putpalette(list(MAGENTA) + [c for rgb in COLOURS for c in rgb])
    im.save("idx.png", transparency=0)

    # The same sheet as GIMP saves it: its own palette order and its own tRNS.
    if gimp and shutil.which("gimp-console"):
        script = ('(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "idx.png" "idx.png")))'
                  ' (drawable (car (gimp-image-get-active-layer image))))'
                  ' (file-png-save RUN-NONINTERACTIVE image drawable "gimp.png" "gimp.png"'
                  ' 0 9 0 0 0 0 0))')
        env = dict(os.environ, GIMP2_DIRECTORY=os.path.abspath("gimp-profile"))
        subprocess.run(["gimp-console", "-i", "-f", "-d", "-n", "-b", script, "-b", "(gimp-quit 0)"],
                       env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120,
                       check=True)

    # RGBA through ImageMagick: the colours, and an alpha that puts some pixels at the threshold.
    rgb = Image.new("RGB", (W, H))
    alpha = Image.new("L", (W, H))
    for y in range(H):
        for x in range(W):
            if transparent(x, y):
                rgb.putpixel((x, y), (10, 20, 30))
                alpha.putpixel((x, y), 127 if (x + y) % 2 else 0)
            else:
                rgb.putpixel((x, y), COLOURS[colour_index(x, y) - 1])
                alpha.putpixel((x, y), 128 if (x + y) % 2 else 255)
    rgb.save("rgb.ppm")
    alpha.save("alpha.pgm")
    subprocess.run(["convert", "rgb.ppm", "alpha.pgm", "-alpha", "off", "-compose",
                    "CopyOpacity", "-composite", "PNG32:rgba.png"], check=True)
    with open("game.gpl", "w") as f:
        f.write("GIMP Palette\nName: game\n#\n")
        for r, g, b in [(1, 2, 3)] + COLOURS:
            f.write("%3d %3d %3d\tc\n" % (r, g, b))

    # The sheet with magenta where transparent, as ImageMagick writes a PCX of it.
    flat = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            flat.putpixel((x, y), MAGENTA if transparent(x, y) else COLOURS[colour_index(x, y) - 1])
    flat.save("flat.ppm")
    subprocess.run(["convert", "flat.ppm", "-type", "palette", "PCX:im.pcx"], check=True)

    # 15 colours and magenta, as netpbm writes a 16-colour PCX of them.
    sixteen = Image.new("RGB", (W, H))
    for y in range(H):
        for x in range(W):
            sixteen.putpixel((x, y), MAGENTA if transparent(x, y)
                             else COLOURS[colour_index(x, y) % 15])
    sixteen.save("sixteen.ppm")
    with open("pcx16.pcx", "wb") as f:
        subprocess.run(["ppmtopcx", "sixteen.ppm"], stdout=f, stderr=subprocess.DEVNULL, check=True)

    # 200 x 100, every other pixel the key 0: its runs are half as large again as its pixels.
    alt = Image.new("P", (200, 100))
    alt.putdata([(x % 2) * (1 + (x + y) % 9) for y in range(100) for x in range(200)])
    alt.putpalette([i % 256 for i in range(768)])
    alt.save("alt.png")

    background = bytes((i * 7 + (i // 320) * 3) % 256 for i in range(64000))
    open("background.bytes", "wb").write(background)

    # The pictures as Pillow reads them: each pixel's index, or None where transparent.
    gpl = {rgb: i for i, rgb in enumerate([(1, 2, 3)] + COLOURS)}
    read = {}
    p = Image.open("idx.png")
    key = p.info["transparency"]
    read["idx.png"] = [[None if p.getpixel((x, y)) == key else p.getpixel((x, y))
                        for x in range(W)] for y in range(H)]
    if os.path.exists("gimp.png"):
        g = Image.open("gimp.png")
        alpha = g.info["transparency"]
        clear = ({alpha} if isinstance(alpha, int)
                 else {i for i, a in enumerate(alpha) if a == 0})
        read["gimp.png"] = [[None if g.getpixel((x, y)) in clear else g.getpixel((x, y))
                             for x in range(W)] for y in range(H)]
    q = Image.open("rgba.png").convert("RGBA")
    read["rgba.png"] = [[None if q.getpixel((x, y))[3] < 128 else gpl[q.getpixel((x, y))[:3]]
                         for x in range(W)] for y in range(H)]
    c = Image.open("im.pcx")
    pal = c.getpalette()
    pcx_key = [tuple(pal[i * 3:i * 3 + 3]) for i in range(len(pal) // 3)].index(MAGENTA)
    open("im.key", "w").write(str(pcx_key))
    read["im.pcx"] = [[None if c.getpixel((x, y)) == pcx_key else c.getpixel((x, y))
                       for x in range(W)] for y in range(H)]

    open("rgba.png.plain", "wb").write(bytes(0 if v is None else v
                                             for row in read["rgba.png"] for v in row))

    d = Image.open("pcx16.pcx")
    pal = d.getpalette()
    key16 = [tuple(pal[i * 3:i * 3 + 3]) for i in range(len(pal) // 3)].index(MAGENTA)
    open("pcx16.key", "w").write(str(key16))
    read["pcx16.pcx"] = [[None if d.getpixel((x, y)) == key16 else d.getpixel((x, y))
                          for x in range(W)] for y in range(H)]

    kept = []
    for name, pixels in read.items():
        screen = bytearray(background)
        n = 0
        for top in range(0, H, CELL):
            for left in range(0, W, CELL):
                cell = [pixels[top + y][left + x] for y in range(CELL) for x in range(CELL)]
                if name == "idx.png":
                    kept.append("0" if all(v is None for v in cell) else "1")
                for y in range(CELL):
                    for x in range(CELL):
                        v = pixels[top + y][left + x]
                        if v is not None:
                            screen[(9 + 23 * n + y) * 320 + 5 + 37 * n + x] = v
                n += 1
        open(name + ".expected", "wb").write(bytes(screen))
    open("cells.txt", "w").write(" ".join(kept) + "\n")



if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
    print("usage: make_sheets.py [--gimp] DIR\n\n" + __doc__.strip())
    sys.exit(0)
with_gimp = len(sys.argv) > 1 and sys.argv[1] == "--gimp"
if len(sys.argv) != 2 + with_gimp:
    sys.exit("usage: make_sheets.py [--gimp] DIR (try --help)")
main(sys.argv[-1], with_gimp)
