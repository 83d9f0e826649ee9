#!/usr/bin/env python3
"""Draws the raster pictures of the device page's welcome screen: the page
background in a light and a dark variant (PNG, 1280 x 720, shown across the
page's width), the wired card's picture of a camera on a USB-C cable (PNG,
drawn at twice the 120 x 60 it is shown at) and the Wi-Fi icon of the
wireless set-up button (PNG, drawn at twice its 24 px, white: the button
recolours it). Standard library only. Run from the repository root:

    python3 scripts/draw-device-page-pictures.py
"""

import math
from pathlib import Path

from png_writer import RGB, png
from raster_shapes import Canvas, arc, circle, frame, rounded_rect, segment, stroke

PICTURE_DIR = Path("res2/data/image/picture/device_page")
ICON_DIR = Path("res2/data/image/icon/device_page/connected_type")

BRAND = (0, 156, 252)
OUTLINE = (58, 63, 71)
BODY = (232, 234, 237)
WHITE = (255, 255, 255)
LENS = (32, 36, 40)


def background(path, top, bottom, glows, width=1280, height=720):
    """A vertical gradient under soft round glows, each (x, y, radius,
    colour, strength) in picture pixels, and a faint sweeping band."""
    rows = []
    for y in range(height):
        t = y / (height - 1)
        base = [top[c] + (bottom[c] - top[c]) * t for c in range(3)]
        row = bytearray(width * 3)
        for x in range(width):
            colour = list(base)
            for gx, gy, radius, glow, strength in glows:
                d2 = ((x - gx) ** 2 + (y - gy) ** 2) / (radius * radius)
                if d2 < 9.0:
                    k = strength * math.exp(-d2)
                    for c in range(3):
                        colour[c] += (glow[c] - colour[c]) * k
            # A wide, soft band sweeping from the lower left.
            wave = y - (height * 0.72 - 90 * math.sin(x / width * math.pi * 1.2))
            k = 0.10 * math.exp(-(wave / 70.0) ** 2)
            for c in range(3):
                colour[c] += (glows[0][3][c] - colour[c]) * k
            row[x * 3:x * 3 + 3] = bytes(max(0, min(255, round(v))) for v in colour)
        rows.append(row)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(png(width, height, rows, RGB))


def usb_used(path):
    """A camera on its stand, its USB-C cable running to a plug on the left."""
    s = 2
    c = Canvas(120 * s, 60 * s)

    def box(*v):
        return [n * s for n in v]

    # The cable with its plug.
    c.paint(segment(*box(14, 44, 58, 44), 3 * s), OUTLINE, box(12, 41, 60, 47))
    c.paint(segment(*box(58, 44, 66, 36), 3 * s), OUTLINE, box(56, 34, 68, 47))
    c.paint(rounded_rect(*box(4, 39, 18, 49), 3 * s), BRAND, box(4, 39, 18, 49))
    c.paint(rounded_rect(*box(7, 42, 15, 46), 1 * s), WHITE, box(7, 42, 15, 46))
    # The camera body and lens.
    c.paint(rounded_rect(*box(52, 10, 108, 34), 12 * s), BODY, box(52, 10, 108, 34))
    c.paint(frame(*box(52, 10, 108, 34), 12 * s, 2 * s), OUTLINE, box(52, 10, 108, 34))
    c.paint(circle(*box(80, 22), 8 * s), LENS, box(72, 14, 88, 30))
    c.paint(stroke(circle(*box(80, 22), 8 * s), 2 * s), BRAND, box(70, 12, 90, 32))
    c.paint(circle(*box(77, 19), 2 * s), WHITE, box(75, 17, 79, 21))
    # The stand.
    c.paint(segment(*box(80, 34, 80, 46), 4 * s), OUTLINE, box(77, 33, 83, 47))
    c.paint(rounded_rect(*box(64, 46, 96, 52), 3 * s), OUTLINE, box(64, 46, 96, 52))
    c.save(path)


def line_wifi(path):
    """Three arcs over a dot, white on transparent."""
    s = 2
    c = Canvas(24 * s, 24 * s)
    for r in (4.5, 9, 13.5):
        c.paint(arc(12 * s, 19 * s, r * s, -135, -45, 1.8 * s), WHITE, (0, 0, 24 * s, 24 * s))
    c.paint(circle(12 * s, 19 * s, 1.6 * s), WHITE, (8 * s, 15 * s, 16 * s, 23 * s))
    c.save(path)


def main():
    background(PICTURE_DIR / "no_device_bg3.png", (245, 248, 252), (226, 233, 242),
               [(300, 560, 340, (190, 224, 255), 0.75), (1040, 200, 380, (222, 214, 255), 0.6),
                (700, 380, 260, (255, 255, 255), 0.5)])
    background(PICTURE_DIR / "no_device_bg3_dark.png", (33, 36, 41), (21, 23, 27),
               [(300, 560, 340, (14, 58, 96), 0.75), (1040, 200, 380, (52, 40, 92), 0.6),
                (700, 380, 260, (46, 50, 58), 0.5)])
    usb_used(ICON_DIR / "usb_used.png")
    line_wifi(ICON_DIR / "line_wifi.png")


if __name__ == "__main__":
    main()
