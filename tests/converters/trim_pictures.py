# The pictures of the trimming tests, drawn by Pillow, and beside each case the boxes Pillow finds:
# for every piece its width, height, x and y within its rectangle or cell, then its bytes.
import argparse
import os
import random

from PIL import Image, ImageChops, ImageDraw

def palette(im):
    im.putpalette([(i * 7 + c * 90) % 256 for i in range(256) for c in range(3)])

def boxes_of_grid(im, w, h):
    return [(x, y, x + w - 1, y + h - 1) for y in range(0, im.height - h + 1, h)
            for x in range(0, im.width - w + 1, w)]

def expected(name, im, boxes, key=None):
    lines = []
    for (x1, y1, x2, y2) in boxes:
        piece = im.crop((x1, y1, x2 + 1, y2 + 1))
        background = key if key is not None else piece.getpixel((0, 0))
        grey = Image.frombytes("L", piece.size, piece.tobytes())
        box = ImageChops.difference(grey, Image.new("L", piece.size, background)).getbbox()
        if box is None:
            lines.append("0 0 0 0")
            continue
        drawn = piece.crop(box).tobytes()
        lines.append("%d %d %d %d" % (box[2] - box[0], box[3] - box[1], box[0], box[1]) +
                     "".join(" %02x" % b for b in drawn))
    open(name + ".expected", "w").write("\n".join(lines) + "\n")

parser = argparse.ArgumentParser(
    description="Draws the trimming tests' pictures into FOLDER, and beside them the boxes Pillow "
    "finds for each case.")
parser.add_argument("folder")
os.chdir(parser.parse_args().folder)
rng = random.Random(7)

def scribble(draw, x1, y1, x2, y2, colours):
    for _ in range(rng.randint(1, 3)):
        a, b = rng.randint(x1, x2), rng.randint(y1, y2)
        c, d = rng.randint(a, x2), rng.randint(b, y2)
        shape = rng.choice(["rectangle", "ellipse", "point"])
        colour = rng.choice(colours)
        if shape == "point":
            draw.point((a, b), fill=colour)
        elif shape == "ellipse" and c - a >= 2 and d - b >= 2:
            draw.ellipse((a, b, c, d), fill=colour)
        else:
            draw.rectangle((a, b, c, d), fill=colour)

# Sprites on a plain background: one touching the right edge, one the bottom row.
plain = Image.new("P", (120, 80), 3)
palette(plain)
d = ImageDraw.Draw(plain)
d.ellipse((20, 11, 41, 30), fill=40)
d.rectangle((60, 5, 119, 9), fill=41)
d.point((33, 79), fill=42)
d.rectangle((70, 40, 80, 60), fill=3)  # the background's own colour: nothing drawn
d.line((75, 44, 90, 52), fill=43)
plain.save("plain.png")
expected("plain-auto", plain, [(0, 0, 119, 79)])
rects = [(0, 0, 59, 39), (50, 0, 119, 39), (60, 35, 119, 79)]
expected("plain-rects", plain, rects)

# A sheet larger than the screen in cells of 20 x 25, each on a background of its own, some
# blank, some drawn to their edges.
cells = Image.new("P", (400, 250), 0)
palette(cells)
d = ImageDraw.Draw(cells)
for (x1, y1, x2, y2) in boxes_of_grid(cells, 20, 25):
    background = rng.randrange(256) if x1 + y1 > 0 else 3
    d.rectangle((x1, y1, x2, y2), fill=background)
    if x1 + y1 == 0 or rng.random() < 0.15:  # the first cell blank, and others
        continue
    colours = [c for c in range(256) if c != background]
    if rng.random() < 0.2:
        d.point((rng.choice([x1, x2]), rng.choice([y1, y2])), fill=rng.choice(colours))
    else:
        scribble(d, x1, y1, x2, y2, colours)
cells.save("cells.png")
expected("cells-grid", cells, boxes_of_grid(cells, 20, 25))

# The key names the background: the cells' top-left pixels are drawn.
keyed = Image.new("P", (64, 48), 0)
palette(keyed)
d = ImageDraw.Draw(keyed)
for (x1, y1, x2, y2) in boxes_of_grid(keyed, 16, 16):
    d.point((x1, y1), fill=200)
    scribble(d, x1, y1, x2, y2, range(1, 256))
keyed.save("keyed.png")
keyed.save("keyed-trns.png", transparency=0)  # the key from the file's tRNS
expected("keyed-grid", keyed, boxes_of_grid(keyed, 16, 16), key=0)

# 256-colour PCX: on the screen (the picture library's load), and a sheet beyond it.
screen = Image.new("P", (320, 200), 17)
palette(screen)
d = ImageDraw.Draw(screen)
for (x1, y1, x2, y2) in boxes_of_grid(screen, 40, 40):
    scribble(d, x1 + 3, y1 + 5, x2 - 2, y2, range(18, 256))
screen.save("screen.pcx")
expected("screen-rects", screen, [(0, 0, 79, 79), (100, 20, 219, 139), (240, 160, 319, 199)])
sheet = Image.new("P", (640, 480), 9)
palette(sheet)
d = ImageDraw.Draw(sheet)
for (x1, y1, x2, y2) in boxes_of_grid(sheet, 32, 32):
    if rng.random() < 0.8:
        scribble(d, x1, y1, x2, y2, range(10, 256))
sheet.save("sheet.pcx")
expected("sheet-grid", sheet, boxes_of_grid(sheet, 32, 32))

# A picture taller than the screen, drawn only below its 200th row: the whole of it is read for
# its box, not the rows the screen shows.
tall = Image.new("P", (100, 400), 5)
palette(tall)
d = ImageDraw.Draw(tall)
d.ellipse((10, 290, 41, 351), fill=60)
d.point((77, 399), fill=61)
tall.save("tall.png")
expected("tall-auto", tall, [(0, 0, 99, 399)])

# Nothing but the background.
blank = Image.new("P", (40, 40), 3)
palette(blank)
blank.save("blank.png")

# A screen whose drawing fits in the asm form's 24000 bytes, and the corners of its box.
wide = Image.new("P", (320, 200), 0)
palette(wide)
d = ImageDraw.Draw(wide)
d.ellipse((101, 37, 230, 120), fill=77)
d.point((150, 133), fill=78)
box = ImageChops.difference(Image.frombytes("L", wide.size, wide.tobytes()),
                            Image.new("L", wide.size, 0)).getbbox()
wide.save("wide.pcx")
open("wide.box", "w").write("%d,%d,%d,%d" % (box[0], box[1], box[2] - 1, box[3] - 1))
