#!/usr/bin/env python3
"""Draws the sample artwork and writes it as a 320 x 200 PCX picture with 256 colours.

The logo is 206 x 54 pixels and stands at columns 57 to 262, rows 50 to 103 of the picture, so
that brakto cuts it out with the rectangle (57, 50)-(262, 103). It is drawn in the colours 0, 2,
3, 4, 5, 7, 9, 11, 12, 13, 14 and 15 only; the rest of the picture has a frame and a few stars in
colours 1, 8 and 10, which the logo never uses, so a rectangle cut in the wrong place shows at once.

Every palette value is a multiple of 4, so the colours survive the VGA colour table's 6 bits
unchanged (the value divided by 4). Entry 0 is black.

Usage: make_logo.py [OUTPUT]   (default: logo.pcx beside this script)
"""

import argparse
import math
import os
import struct
import sys

WIDTH, HEIGHT = 320, 200
LOGO_X, LOGO_Y = 57, 50
LOGO_W, LOGO_H = 206, 54

# Colour indices of the logo.
BLACK, GREEN, TEAL, RED, PURPLE, GREY = 0, 2, 3, 4, 5, 7
BLUE, CYAN, ORANGE, PINK, GOLD, WHITE = 9, 11, 12, 13, 14, 15
# Colours of the picture around the logo, never inside it.
NAVY, DARK_GREY, LIME = 1, 8, 10

LOGO_COLOURS = {BLACK, GREEN, TEAL, RED, PURPLE, GREY, BLUE, CYAN, ORANGE, PINK, GOLD, WHITE}


def palette():
    """256 entries of 8-bit red, green and blue, each a multiple of 4."""
    first16 = [
        (0, 0, 0),  # 0 black
        (0, 0, 128),  # 1 navy (frame)
        (40, 180, 72),  # 2 green
        (0, 148, 164),  # 3 teal
        (172, 24, 32),  # 4 deep red
        (112, 32, 148),  # 5 purple (shadows)
        (160, 96, 32),  # 6 brown (unused)
        (168, 168, 176),  # 7 grey
        (72, 72, 80),  # 8 dark grey (stars)
        (64, 100, 240),  # 9 blue
        (96, 236, 96),  # 10 lime (stars)
        (112, 232, 252),  # 11 light cyan
        (248, 104, 48),  # 12 orange
        (244, 112, 212),  # 13 pink
        (252, 212, 40),  # 14 gold
        (252, 252, 252),  # 15 white
    ]
    entries = list(first16)
    # 16..31: a grey ramp from black to white.
    for i in range(16):
        v = round(i * 63 / 15) * 4
        entries.append((v, v, v))
    # 32..255: seven hue wheels of 32 colours, from bright to dark.
    for shade in range(7):
        level = 1.0 - shade * 0.13
        for step in range(32):
            hue = step / 32.0
            rgb = []
            for offset in (0.0, 2.0 / 3.0, 1.0 / 3.0):
                c = 0.5 + 0.5 * math.cos(2.0 * math.pi * (hue + offset))
                rgb.append(round(c * level * 63) * 4)
            entries.append(tuple(rgb))
    assert len(entries) == 256
    for entry in entries:
        assert all(0 <= v <= 252 and v % 4 == 0 for v in entry)
    assert entries[0] == (0, 0, 0)
    return entries


class Canvas:
    def __init__(self, width, height, fill=0):
        self.width, self.height = width, height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the rectangle (x0, y0)-(x1, y1), both corners inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def rounded_frame(self, x0, y0, x1, y1, thickness, radius, colour):
        """The outline of a rectangle with rounded corners."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                if self._inside_rounded(x, y, x0, y0, x1, y1, radius) and not self._inside_rounded(
                    x, y, x0 + thickness, y0 + thickness, x1 - thickness, y1 - thickness,
                    max(radius - thickness, 0)
                ):
                    self.put(x, y, colour)

    @staticmethod
    def _inside_rounded(x, y, x0, y0, x1, y1, radius):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius + radius

    def disk(self, cx, cy, radius, colour):
        for y in range(cy - radius, cy + radius + 1):
            for x in range(cx - radius, cx + radius + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius + radius:
                    self.put(x, y, colour)

    def diamond(self, cx, cy, half, colour):
        for y in range(cy - half, cy + half + 1):
            for x in range(cx - half, cx + half + 1):
                if abs(x - cx) + abs(y - cy) <= half:
                    self.put(x, y, colour)

    def triangle_up(self, x0, x1, top, bottom, colour):
        """An upright triangle over the base (x0..x1, bottom) with its tip at row `top`."""
        middle = (x0 + x1) / 2.0
        for y in range(top, bottom + 1):
            half = (x1 - x0) / 2.0 * (y - top) / max(bottom - top, 1)
            for x in range(x0, x1 + 1):
                if abs(x - middle) <= half + 0.5:
                    self.put(x, y, colour)


# Block letters on a grid of 7 columns by 8 rows; each cell is drawn as 4 x 4 pixels.
LETTERS = {
    "V": [
        "XX...XX",
        "XX...XX",
        "XX...XX",
        "XX...XX",
        ".XX.XX.",
        ".XX.XX.",
        "..XXX..",
        "...X...",
    ],
    "G": [
        ".XXXXX.",
        "XX...XX",
        "XX.....",
        "XX.....",
        "XX..XXX",
        "XX...XX",
        "XX...XX",
        ".XXXXX.",
    ],
    "A": [
        "..XXX..",
        ".XX.XX.",
        "XX...XX",
        "XX...XX",
        "XXXXXXX",
        "XX...XX",
        "XX...XX",
        "XX...XX",
    ],
}
CELL = 4


def letter_cells(letter):
    for row, text in enumerate(LETTERS[letter]):
        for col, mark in enumerate(text):
            if mark == "X":
                yield col, row


def draw_letters(canvas, text, left, top):
    """The letters with a purple shadow, a white highlight and gold-orange-red bands."""
    bands = [GOLD] * 10 + [ORANGE] * 12 + [RED] * 10  # 32 rows from top to bottom
    for pass_ in ("shadow", "body"):
        x = left
        for letter in text:
            for col, row in letter_cells(letter):
                for dy in range(CELL):
                    for dx in range(CELL):
                        px, py = x + col * CELL + dx, top + row * CELL + dy
                        if pass_ == "shadow":
                            canvas.put(px + 2, py + 2, PURPLE)
                        else:
                            canvas.put(px, py, bands[row * CELL + dy])
            x += 7 * CELL + 4
    # A highlight along every top edge and left edge of the letters.
    x = left
    for letter in text:
        cells = set(letter_cells(letter))
        for col, row in cells:
            px, py = x + col * CELL, top + row * CELL
            if (col, row - 1) not in cells:
                for dx in range(CELL):
                    canvas.put(px + dx, py, WHITE)
            if (col - 1, row) not in cells:
                for dy in range(CELL):
                    canvas.put(px, py + dy, WHITE)
        x += 7 * CELL + 4


def draw_logo():
    logo = Canvas(LOGO_W, LOGO_H, BLACK)
    # The frame and its shadow; the shadow's lowest row is the logo's row 53.
    logo.rounded_frame(2, 2, 205, 53, 2, 6, PURPLE)
    logo.rect(4, 4, 201, 49, BLACK)
    logo.rounded_frame(0, 0, 203, 51, 2, 6, BLUE)
    logo.rounded_frame(4, 4, 199, 47, 1, 3, TEAL)
    # The letters, 32 rows high.
    draw_letters(logo, "VGA", 12, 10)
    # A ring, a diamond and a triangle.
    logo.disk(128, 25, 13, TEAL)
    logo.disk(128, 25, 10, CYAN)
    logo.disk(124, 21, 3, WHITE)
    logo.diamond(158, 25, 13, PURPLE)
    logo.diamond(158, 25, 10, PINK)
    logo.triangle_up(174, 196, 12, 38, GREEN)
    logo.triangle_up(180, 190, 24, 36, BLACK)
    # A row of grey squares under the shapes.
    for i in range(7):
        logo.rect(114 + i * 12, 42, 114 + i * 12 + 7, 44, GREY)
    used = {c for row in logo.pixels for c in row}
    assert used == LOGO_COLOURS, sorted(used)
    return logo


def draw_picture():
    picture = Canvas(WIDTH, HEIGHT, BLACK)
    picture.rounded_frame(0, 0, WIDTH - 1, HEIGHT - 1, 3, 8, NAVY)
    # Stars: a fixed pseudo-random scatter outside the logo's rectangle.
    seed = 12345
    for _ in range(90):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        x = 6 + seed % (WIDTH - 12)
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        y = 6 + seed % (HEIGHT - 12)
        if LOGO_X - 2 <= x <= LOGO_X + LOGO_W + 1 and LOGO_Y - 2 <= y <= LOGO_Y + LOGO_H + 1:
            continue
        picture.put(x, y, LIME if seed % 3 == 0 else DARK_GREY)
    logo = draw_logo()
    for y in range(LOGO_H):
        for x in range(LOGO_W):
            picture.put(LOGO_X + x, LOGO_Y + y, logo.pixels[y][x])
    return picture


def encode_line(line):
    """Run-length codes of one line: runs of up to 63, a lone byte below 192 stands for itself."""
    out = bytearray()
    i = 0
    while i < len(line):
        value = line[i]
        run = 1
        while i + run < len(line) and line[i + run] == value and run < 63:
            run += 1
        if run == 1 and value < 0xC0:
            out.append(value)
        else:
            out += bytes((0xC0 | run, value))
        i += run
    return bytes(out)


def encode_pcx(picture, colours):
    colour_map = b"".join(bytes(c) for c in colours[:16])
    header = struct.pack(
        "<BBBBhhhhhh48sBBhhhh54s",
        10,  # Manufacturer
        5,  # Version
        1,  # Encoding: run-length
        8,  # Bits_per_pixel
        0, 0, WIDTH - 1, HEIGHT - 1,  # Xmin, Ymin, Xmax, Ymax
        320, 200,  # Hdpi, Vdpi
        colour_map,
        0,  # Reserved
        1,  # Nplanes
        WIDTH,  # Bytes_per_line_per_plane
        1,  # PaletteInfo: colour
        0, 0,  # HscreenSize, VscreenSize
        bytes(54),
    )
    assert len(header) == 128
    data = b"".join(encode_line(row) for row in picture.pixels)
    trailer = bytes([12]) + b"".join(bytes(c) for c in colours)
    assert len(trailer) == 769
    return header + data + trailer


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default=os.path.join(here, "logo.pcx"),
                        help="the PCX file written (default: logo.pcx beside this script)")
    target = parser.parse_args().output
    with open(target, "wb") as out:
        out.write(encode_pcx(draw_picture(), palette()))


if __name__ == "__main__":
    main()
