#!/usr/bin/env python3
"""Draws the device pictures and the Wi-Fi level icons.

Each device picture is a plain camera outline of the model's family with the
model name below it; the turned pictures show the camera head alone, centred,
so that it can be turned about its middle. PNG is written with the standard
library only. Run from the repository root:

    python3 scripts/draw-device-pictures.py
"""

import math
from pathlib import Path

from png_writer import RGBA, png
from raster_shapes import circle, rounded_rect, stroke

PICTURE_DIR = Path("res2/data/image/picture/device")
TURNED_DIR = Path("res2/data/image/picture/device_rotate")
WIFI_DIR = Path("res2/data/image/icon/wifi")

WIDTH, HEIGHT = 240, 180

OUTLINE = (58, 63, 71, 255)
BODY = (232, 234, 237, 255)
LENS = (32, 36, 40, 255)
LENS_RING = (91, 141, 239, 255)
GLINT = (235, 240, 250, 255)
TEXT = (58, 63, 71, 255)

# Picture file -> (family, label). Families: "webcam" (a wide bar on a clip),
# "box" (a rounded cube on a foot), "ptz" (a round head on a base).
PICTURES = {
    "W520": ("webcam", "W520"),
    "Z27T4K": ("webcam", "Z27T 4K"),
    "Orbi": ("ptz", "ORBI"),
    "Zeff_Plus": ("box", "ZEFF+"),
    "Zeff": ("box", "ZEFF"),
    "G9403": ("ptz", "G9403"),
    "Z27T_4K_Dual": ("webcam", "Z27T 4K DUAL"),
    "Z915_AF": ("webcam", "Z915 AF"),
    "W310": ("webcam", "W310"),
    "Kelo": ("webcam", "KELO"),
    "Z915_2K": ("webcam", "Z915 2K"),
    "W310_Light": ("webcam", "W310 LIGHT"),
    "Z915_Ultra": ("webcam", "Z915 ULTRA"),
    "G5821": ("box", "VARLO"),
    "Kelo_4K_Dual": ("webcam", "KELO 4K DUAL"),
    "Zeff_Dual": ("box", "ZEFF DUAL"),
    "Z915_Ultra_WH": ("webcam", "Z915 ULTRA HELLO"),
    "W340": ("webcam", "W340"),
    "Orbi_Pro": ("ptz", "ORBI PRO"),
    "Orbi2k": ("ptz", "ORBI 2K"),
    "Z27T_Light": ("webcam", "Z27T 4K LIGHT"),
    "G5822": ("box", "VARLO SE"),
    "Z915_UX": ("webcam", "Z915 ULTRAX"),
}

TURNED = ["Orbi", "G9403", "Orbi_Pro", "Orbi2k"]

# 5 x 7 capitals, digits and the plus sign.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    "+": [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}


# -- the cameras' parts, as layers of shapes and colours

def filled_and_outlined(shape, fill, width=3.0):
    return [(shape, fill), (stroke(shape, width), OUTLINE)]


def lens(cx, cy, r):
    return [
        (circle(cx, cy, r), LENS),
        (stroke(circle(cx, cy, r * 0.62), 2.0), LENS_RING),
        (circle(cx - r * 0.3, cy - r * 0.3, r * 0.16), GLINT),
    ]


def lenses(cx, cy, r, count):
    if count == 1:
        return lens(cx, cy, r)
    gap = r * 1.25
    return lens(cx - gap, cy, r) + lens(cx + gap, cy, r)


def camera(family, dual, cx, cy, with_stand=True):
    count = 2 if dual else 1
    layers = []
    if family == "webcam":
        if with_stand:
            layers += filled_and_outlined(rounded_rect(cx - 16, cy + 10, cx + 16, cy + 38, 4), BODY)
        layers += filled_and_outlined(rounded_rect(cx - 70, cy - 24, cx + 70, cy + 20, 20), BODY)
        layers += lenses(cx, cy - 2, 14, count)
    elif family == "box":
        if with_stand:
            layers += filled_and_outlined(rounded_rect(cx - 30, cy + 30, cx + 30, cy + 40, 4), BODY)
            layers += filled_and_outlined(rounded_rect(cx - 6, cy + 20, cx + 6, cy + 32, 2), BODY)
        width = 58 if dual else 40
        layers += filled_and_outlined(rounded_rect(cx - width, cy - 38, cx + width, cy + 24, 14), BODY)
        layers += lenses(cx, cy - 7, 17, count)
    else:  # ptz
        if with_stand:
            layers += filled_and_outlined(rounded_rect(cx - 34, cy + 24, cx + 34, cy + 42, 6), BODY)
        layers += filled_and_outlined(circle(cx, cy - 6, 38), BODY)
        layers += lenses(cx, cy - 6, 16 if dual else 19, count)
    return layers


def render(layers, text=None):
    pixels = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            px, py = x + 0.5, y + 0.5
            r = g = b = a = 0.0
            for shape, colour in layers:
                cover = min(1.0, max(0.0, 0.5 - shape(px, py)))
                if cover <= 0.0:
                    continue
                ca = cover * colour[3] / 255.0
                # "over" onto what is already there (premultiplied)
                r = colour[0] * ca + r * (1 - ca)
                g = colour[1] * ca + g * (1 - ca)
                b = colour[2] * ca + b * (1 - ca)
                a = ca + a * (1 - ca)
            row.append((r, g, b, a))
        pixels.append(row)
    if text:
        draw_text(pixels, text, HEIGHT - 26)
    out = []
    for row in pixels:
        line = []
        for r, g, b, a in row:
            if a > 0:
                line += [round(r / a), round(g / a), round(b / a), round(a * 255)]
            else:
                line += [0, 0, 0, 0]
        out.append(line)
    return out


def draw_text(pixels, text, top, scale=2):
    advance = 6 * scale
    left = (WIDTH - (len(text) * advance - scale)) // 2
    for i, ch in enumerate(text):
        glyph = GLYPHS[ch]
        for gy, bits in enumerate(glyph):
            for gx, bit in enumerate(bits):
                if bit != "#":
                    continue
                for dy in range(scale):
                    for dx in range(scale):
                        x = left + i * advance + gx * scale + dx
                        y = top + gy * scale + dy
                        pixels[y][x] = (TEXT[0], TEXT[1], TEXT[2], 1.0)


# -- Wi-Fi level icons: a dot and three arcs, the first `level` arcs dark

WIFI_ON = "#3a3f47"
# Faint enough to read as the light grey of an unlit bar on a light ground.
WIFI_OFF_OPACITY = "0.3"


def wifi_svg(level):
    """Unlit parts are the lit colour made faint, not a second colour, so
    that the level still shows when a view tints the icon."""
    def paint(lit, attribute):
        return f'{attribute}="{WIFI_ON}"' + ("" if lit else f' {attribute}-opacity="{WIFI_OFF_OPACITY}"')

    arcs = []
    for i, radius in enumerate((7, 12, 17), start=1):
        dx = radius * math.sin(math.radians(45))
        dy = radius * math.cos(math.radians(45))
        arcs.append(
            f'  <path d="M {12 - dx:.2f} {20 - dy:.2f} A {radius} {radius} 0 0 1 '
            f'{12 + dx:.2f} {20 - dy:.2f}" fill="none" {paint(i <= level, "stroke")} '
            f'stroke-width="2.5" stroke-linecap="round"/>')
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">\n'
            + f'  <circle cx="12" cy="20" r="2" {paint(level > 0, "fill")}/>\n'
            + "\n".join(arcs) + "\n</svg>\n")


def main():
    for directory in (PICTURE_DIR, TURNED_DIR, WIFI_DIR):
        directory.mkdir(parents=True, exist_ok=True)
    for stem, (family, label) in PICTURES.items():
        assert all(ch in GLYPHS for ch in label), label
        layers = camera(family, "DUAL" in label, WIDTH / 2, 72)
        (PICTURE_DIR / f"{stem}.png").write_bytes(png(WIDTH, HEIGHT, render(layers, label), RGBA))
    for stem in TURNED:
        family, label = PICTURES[stem]
        layers = camera(family, "DUAL" in label, WIDTH / 2, HEIGHT / 2 + 6, with_stand=False)
        (TURNED_DIR / f"{stem}.png").write_bytes(png(WIDTH, HEIGHT, render(layers), RGBA))
    for level, name in enumerate(("gray", "wifi_1", "wifi_2", "wifi_3")):
        (WIFI_DIR / f"{name}.svg").write_text(wifi_svg(level))


if __name__ == "__main__":
    main()
