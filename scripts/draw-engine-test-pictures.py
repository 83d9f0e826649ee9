#!/usr/bin/env python3
"""Draws the media-engine tests' pictures: a 64 x 64 PNG of four coloured
quarters and an 80 x 80 animated GIF that alternates red and blue. Standard
library only; run from the repository root."""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_writer import png  # noqa: E402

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


def lzw(min_code_size, indices):
    """GIF's variable-length LZW, least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, size = reset()
    emit(clear, size)
    word = (indices[0],)
    for index in indices[1:]:
        extended = word + (index,)
        if extended in table:
            word = extended
            continue
        emit(table[word], size)
        if next_code < 4095:
            table[extended] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, next_code, size = reset()
        word = (index,)
    emit(table[word], size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    chunks = [data[i:i + 255] for i in range(0, len(data), 255)]
    return b"".join(bytes([len(c)]) + c for c in chunks) + b"\x00"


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
