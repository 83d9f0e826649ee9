#!/usr/bin/env python3
"""Draws the media-engine tests' pictures: a 64 x 64 PNG of four coloured
quarters and an 80 x 80 animated GIF that alternates red and blue. Standard
library only; run from the repository root."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_writer import png  # noqa: E402
from gif_writer import lzw, sub_blocks  # noqa: E402

OUT = os.path.join("tests", "engine", "fixtures")

RED = (255, 0, 0)
GREEN = (0, 255, 0)
BLUE = (0, 0, 255)
WHITE = (255, 255, 255)


def quarters(size=64):
    half = size // 2
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            if y < half:
                row.extend(RED if x < half else GREEN)
            else:
                row.extend(BLUE if x < half else WHITE)
        rows.append(row)
    return png(size, size, rows)


def animated(size=80, frames=((RED, 10), (BLUE, 10))):
    palette = [RED, BLUE, GREEN, WHITE]
    out = bytearray(b"GIF89a")
    # Global colour table of 4 entries (size field 1 -> 2^(1+1)).
    out += struct.pack("<HHBBB", size, size, 0x80 | 0x01, 0, 0)
    for colour in palette:
        out += bytes(colour)
    # Loop forever.
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    for colour, delay in frames:
        out += b"\x21\xf9\x04" + struct.pack("<BHBB", 0x04, delay, 0, 0)
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, size, size, 0)
        index = palette.index(colour)
        out += b"\x02" + sub_blocks(lzw(2, [index] * (size * size)))
    out += b"\x3b"
    return bytes(out)


def main():
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, "quarters.png"), "wb") as f:
        f.write(quarters())
    with open(os.path.join(OUT, "red-blue.gif"), "wb") as f:
        f.write(animated())


if __name__ == "__main__":
    main()
