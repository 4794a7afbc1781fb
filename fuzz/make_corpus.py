#!/usr/bin/env python3
"""Writes the seed pictures of fuzz_showpcx into fuzz/corpus/: small files for the decoder's
main paths and the damaged cases (run over a line's end, $C0, high literals, lines longer than the
line buffer, negative line lengths, a rejected header, short files, no trailer, a whole first block
that ends in a run code, passes over the last block out of step)."""
import argparse
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")


def header(xmin=0, xmax=319, ymax=199, planes=1, bytes_per_plane=320, manufacturer=10, encoding=1,
           bits=8):
    h = struct.pack("<BBBBhhhhhh", manufacturer, 5, encoding, bits, xmin, 0, xmax, 0, ymax & 0x7FFF,
                    200)
    h += bytes(48) + bytes([0, planes]) + struct.pack("<hhhh", bytes_per_plane, 1, 0, 0)
    return h + bytes(128 - len(h))


def encode_line(line):
    out = bytearray()
    i = 0
    while i < len(line):
        run = 1
        while i + run < len(line) and line[i + run] == line[i] and run < 63:
            run += 1
        if run == 1 and line[i] < 0xC0:
            out.append(line[i])
        else:
            out += bytes([0xC0 | run, line[i]])
        i += run
    return bytes(out)


def trailer():
    return bytes([12]) + bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) & 255))


def lines(width, count, value):
    return b"".join(encode_line(bytes(value(x, y) & 255 for x in range(width))) for y in range(count))


SEEDS = {
    "picture_320x4": header() + lines(320, 4, lambda x, y: (x // (1 + y)) * 37 + y) + trailer(),
    "narrow_16x16": header(xmax=15, bytes_per_plane=16) + lines(16, 16, lambda x, y: x ^ y) + trailer(),
    "run_over_line": header(xmax=3, bytes_per_plane=4) + bytes([0xC6, 7, 5, 1, 0xC0, 9, 0xC1, 200]),
    "carry_longer_than_line": header(xmax=1, bytes_per_plane=2) + bytes([0xFF, 5, 3, 4]) + trailer(),
    "line_longer_than_buffer": header(bytes_per_plane=3940) + bytes([0xC0 | 63, 1]) * 70,
    "negative_line": header(planes=2, bytes_per_plane=16384) + bytes([1, 2, 3]) + trailer(),
    "planes": header(xmax=7, planes=3, bytes_per_plane=8, bits=1) + bytes(range(48)),
    "rejected_header": header(manufacturer=11) + lines(320, 2, lambda x, y: x) + trailer(),
    "short_header": header()[:60],
    "no_trailer": header(xmax=99, bytes_per_plane=100) + lines(100, 8, lambda x, y: x + y),
    "wide_fields": header(xmin=-32768, xmax=32767) + lines(320, 2, lambda x, y: 255 - x),
    # Behind the end of the data the block buffer is handed out again and again; only a file that
    # fills the first block can put a run code at its last byte, where every later pass then ends.
    "block_ends_in_run_code": header(bytes_per_plane=32767) + bytes(i % 191 for i in range(4095))
    + bytes([0xC5]),
    # Runs behind a literal, their values codes too, and one byte of a second block: the passes
    # behind the end of the data then begin at the buffer's first byte and at its second, and
    # their codes never meet (each reads the other's values as counts), so a line may end in
    # either.
    "passes_out_of_step": header(bytes_per_plane=32767) + bytes([7])
    + b"".join(bytes([0xC1 + i % 63, 0xC1 + i * 7 % 63]) for i in range(2048)),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(OUT, name + ".pcx"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter).parse_args()
    main()
