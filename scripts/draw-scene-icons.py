#!/usr/bin/env python3
"""Draws the scene assistant's card icons: one simple symbol per scene on a
transparent ground, in the scene's accent colour. PNG is written with the
standard library only. Run from the repository root:

    python3 scripts/draw-scene-icons.py
"""

import math
from pathlib import Path

from png_writer import RGBA, png

ICON_DIR = Path("res2/data/image/icon/creativity/scene")
SIZE = 48
SAMPLES = 4  # per axis, for smooth edges

# icon word -> (colour, symbol)
ICONS = {
    "random": ((146, 98, 236), "star"),
    "pet": ((236, 162, 40), "paw"),
    "workplace": ((70, 122, 230), "case"),
    "travel": ((40, 150, 220), "pin"),
    "campus": ((76, 180, 60), "book"),
    "brand": ((228, 86, 86), "heart"),
    "mystery": ((120, 96, 150), "eye"),
    "family": ((230, 90, 140), "house"),
    "tech": ((30, 170, 160), "chip"),
    "charity": ((200, 170, 20), "hands"),
    "custom": ((230, 100, 200), "pen"),
}


def in_star(x, y):
    angle = math.atan2(y, x)
    radius = math.hypot(x, y)
    points = 5
    phase = (angle + math.pi / 2) % (2 * math.pi / points) / (2 * math.pi / points)
    limit = 0.42 - 0.22 * abs(phase - 0.5) * 2
    return radius < 0.2 + limit * (1 - abs(phase - 0.5) * 2) + 0.02


def inside(symbol, x, y):
    """x, y in -0.5..0.5, y down."""
    if symbol == "star":
        return in_star(x, y)
    if symbol == "paw":
        toes = [(-0.2, -0.18), (-0.07, -0.3), (0.07, -0.3), (0.2, -0.18)]
        return math.hypot(x, y - 0.1) < 0.2 or any(math.hypot(x - a, y - b) < 0.08 for a, b in toes)
    if symbol == "case":
        handle = abs(x) < 0.14 and -0.32 < y < -0.2 and not (abs(x) < 0.08 and y > -0.26)
        return (abs(x) < 0.36 and -0.2 < y < 0.3) or handle
    if symbol == "pin":
        return math.hypot(x, y + 0.1) < 0.26 and math.hypot(x, y + 0.1) > 0.1 or (abs(x) < 0.26 * (0.4 - y) / 0.5 and 0.0 < y < 0.4)
    if symbol == "book":
        return abs(x) < 0.36 and -0.28 < y < 0.28 and abs(x) > 0.03
    if symbol == "heart":
        return (math.hypot(x + 0.14, y + 0.08) < 0.17 or math.hypot(x - 0.14, y + 0.08) < 0.17
                or (y > -0.08 and abs(x) < 0.3 * (0.34 - y) / 0.42))
    if symbol == "eye":
        outer = (x / 0.4) ** 2 + (y / 0.22) ** 2 < 1
        return outer and not (0.1 < math.hypot(x, y) < 0.14)
    if symbol == "house":
        return (abs(x) < 0.26 and 0.0 < y < 0.32) or (-0.34 < y <= 0.0 and abs(x) < 0.36 * (y + 0.34) / 0.34)
    if symbol == "chip":
        pins = abs(x) < 0.36 and abs(y) < 0.36 and (round(x * 10) % 2 == 0 or round(y * 10) % 2 == 0)
        return (abs(x) < 0.24 and abs(y) < 0.24) or (pins and (abs(x) > 0.28 or abs(y) > 0.28))
    if symbol == "hands":
        return math.hypot(x, y + 0.12) < 0.14 or ((x / 0.38) ** 2 + ((y - 0.2) / 0.16) ** 2 < 1)
    if symbol == "pen":
        u, v = (x + y) / math.sqrt(2), (y - x) / math.sqrt(2)
        return abs(v) < 0.08 and -0.38 < u < 0.3 or (0.3 <= u < 0.42 and abs(v) < 0.08 * (0.42 - u) / 0.12)
    raise ValueError(symbol)


def icon(colour, symbol):
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / SIZE - 0.5
                    y = (py + (sy + 0.5) / SAMPLES) / SIZE - 0.5
                    hits += inside(symbol, x, y)
            row += [*colour, round(255 * hits / SAMPLES ** 2)]
        rows.append(row)
    return png(SIZE, SIZE, rows, RGBA)


def main():
    ICON_DIR.mkdir(parents=True, exist_ok=True)
    for word, (colour, symbol) in ICONS.items():
        (ICON_DIR / f"icon_{word}.png").write_bytes(icon(colour, symbol))


if __name__ == "__main__":
    main()
