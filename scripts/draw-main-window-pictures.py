#!/usr/bin/env python3
"""Draws the main window's pictures: the decorative background of the main
layout in the light theme (soft light washes, small, since the layout
stretches it over the window) and the application icon, the program's logo
in an ICO file of PNG images at the sizes desktops ask for. The menu icons
beside them are hand-written SVG files. Standard library only. Run from the
repository root:

    python3 scripts/draw-main-window-pictures.py
"""

import math
import struct
from pathlib import Path

from png_writer import RGB, RGBA, png
from raster_shapes import Canvas, circle, rounded_rect, segment, stroke

BACKGROUND = Path("res2/data/image/background/main_layout_bg_light.png")
ICON = Path("res2/data/image/icon/TAVRO_STUDIO.ico")

WINDOW_BG = (247, 248, 250)
# Washes: centre as fractions of the width and height, radius as a
# fraction of the width, colour, strength.
WASHES = [
    ((0.92, -0.05), 0.38, (0, 156, 252), 0.10),
    ((0.62, 0.10), 0.22, (1, 242, 255), 0.06),
    ((0.05, 1.05), 0.34, (150, 120, 255), 0.06),
]


def background(width=480, height=254):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            colour = list(WINDOW_BG)
            for (cx, cy), radius, tint, strength in WASHES:
                d = math.hypot(x / width - cx, (y - cy * height) / width)
                weight = strength * math.exp(-(d / radius) ** 2)
                colour = [c + (t - c) * weight for c, t in zip(colour, tint)]
            row.extend(round(c) for c in colour)
        rows.append(row)
    BACKGROUND.parent.mkdir(parents=True, exist_ok=True)
    BACKGROUND.write_bytes(png(width, height, rows, RGB))


def logo_png(size):
    """The logo of res2/data/image/picture/logo/app_logo.svg (52 units
    square) at `size` pixels."""
    s = size / 52
    canvas = Canvas(size, size)
    canvas.paint(rounded_rect(0, 0, size, size, 12 * s), (34, 35, 38), (0, 0, size, size))
    canvas.paint(stroke(circle(26 * s, 26 * s, 14 * s), 4 * s), (0, 156, 252), (10 * s, 10 * s, 42 * s, 42 * s))
    canvas.paint(circle(26 * s, 26 * s, 5 * s), (255, 255, 255), (21 * s, 21 * s, 31 * s, 31 * s))
    canvas.paint(segment(14 * s, 12 * s, 38 * s, 12 * s, 3 * s), (255, 255, 255), (12 * s, 10 * s, 40 * s, 14 * s))
    rows = [sum((canvas.pixels[y * size + x] for x in range(size)), []) for y in range(size)]
    return png(size, size, rows, RGBA)


def icon(sizes=(16, 24, 32, 48, 64, 128, 256)):
    images = [logo_png(size) for size in sizes]
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for size, data in zip(sizes, images):
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    ICON.parent.mkdir(parents=True, exist_ok=True)
    ICON.write_bytes(header + entries + b"".join(images))


if __name__ == "__main__":
    background()
    icon()
