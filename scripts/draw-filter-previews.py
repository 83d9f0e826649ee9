#!/usr/bin/env python3
"""Draws the preview pictures of the image-filter presets.

One small landscape (sky, sun, hills, water), drawn once and toned per preset,
written as PNG with the standard library only. Run from the repository root:

    python3 scripts/draw-filter-previews.py
"""

import math
from pathlib import Path

from png_writer import png

WIDTH, HEIGHT = 160, 90
OUT_DIR = Path("res2/data/image/picture/filter")


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def landscape(x, y):
    """The neutral scene, RGB floats 0..255."""
    horizon = HEIGHT * 0.62
    # Sky: deeper blue at the top, pale near the horizon.
    sky = mix((70, 130, 200), (200, 225, 240), min(1.0, y / horizon))
    colour = sky
    # Sun with a soft rim.
    d = math.hypot(x - WIDTH * 0.74, y - HEIGHT * 0.26)
    if d < 11:
        colour = (250, 215, 90)
    elif d < 15:
        colour = mix((250, 215, 90), sky, (d - 11) / 4)
    # Far hill, then near hill.
    far = HEIGHT * 0.50 + 8 * math.sin(x / 17.0 + 1.2)
    near = HEIGHT * 0.58 + 10 * math.sin(x / 23.0 + 3.5)
    if y > far:
        colour = mix((95, 140, 110), (70, 110, 85), (y - far) / 20)
    if y > near:
        colour = mix((80, 150, 70), (45, 105, 45), min(1.0, (y - near) / 25))
    # Water in the foreground, reflecting the sky.
    if y > horizon + 12:
        t = (y - horizon - 12) / (HEIGHT - horizon - 12)
        ripple = 6 * math.sin(x / 3.0 + y / 2.0)
        colour = mix((120, 170, 210), (50, 90, 140), t)
        colour = tuple(c + ripple for c in colour)
    return colour


def luma(c):
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]


def saturate(c, amount):
    y = luma(c)
    return tuple(y + (v - y) * amount for v in c)


def contrast(c, amount):
    return tuple(128 + (v - 128) * amount for v in c)


TONES = {
    "Default": lambda c: c,
    "Bright": lambda c: contrast(tuple(v + 35 for v in c), 1.1),
    "Nostalgia": lambda c: (
        0.393 * c[0] + 0.769 * c[1] + 0.189 * c[2],
        0.349 * c[0] + 0.686 * c[1] + 0.168 * c[2],
        0.272 * c[0] + 0.534 * c[1] + 0.131 * c[2],
    ),
    "Blues": lambda c: (c[0] * 0.75, c[1] * 0.9, c[2] * 1.15 + 20),
    "Cold": lambda c: contrast(saturate((c[0] * 0.85, c[1] * 1.0, c[2] * 1.1 + 10), 0.8), 0.85),
    "Vivid": lambda c: contrast(saturate(c, 1.6), 1.1),
}


def main():
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    scene = [[landscape(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]
    for name, tone in TONES.items():
        pixels = [[clamp(v) for c in row for v in tone(c)] for row in scene]
        (OUT_DIR / f"{name}.png").write_bytes(png(WIDTH, HEIGHT, pixels))


if __name__ == "__main__":
    main()
