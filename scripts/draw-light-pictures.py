#!/usr/bin/env python3
"""Draws the pictures of the device lights: per light state the camera
outline with its light bar lit in that colour (or dark), and the round
colour cards of the light settings, plain and selected. PNG is written with
the standard library only. Run from the repository root:

    python3 scripts/draw-light-pictures.py
"""

import importlib.util
from pathlib import Path

from png_writer import RGBA, png
from raster_shapes import circle, rounded_rect, stroke

_spec = importlib.util.spec_from_file_location("device_pictures", Path(__file__).with_name("draw-device-pictures.py"))
device_pictures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(device_pictures)

PICTURE_ROOT = Path("res2/data/image/picture")

COLOURS = {
    "cool": (214, 232, 255, 255),
    "warm": (255, 196, 110, 255),
    "mixed": (255, 226, 180, 255),
    "blue": (64, 128, 255, 255),
    "green": (64, 200, 110, 255),
    "red": (240, 70, 70, 255),
    "yellow": (250, 210, 60, 255),
    "purple": (150, 90, 230, 255),
    "pink": (245, 120, 190, 255),
    "orange": (255, 140, 50, 255),
    "cyan": (70, 210, 220, 255),
}
DARK = (120, 124, 130, 255)
RING = (58, 63, 71, 255)
ICON = 40


def lit_camera(colour, mix=False):
    """The webcam outline with its light bar above it."""
    cx, cy = device_pictures.WIDTH / 2, 90
    layers = []
    bar = rounded_rect(cx - 60, cy - 56, cx + 60, cy - 40, 8)
    if colour is not None:
        glow = rounded_rect(cx - 72, cy - 66, cx + 72, cy - 30, 18)
        layers.append((glow, colour[:3] + (90,)))
    if mix:
        # A rainbow bar: segments of the ambient colours.
        names = ["red", "orange", "yellow", "green", "cyan", "blue", "purple"]
        step = 120 / len(names)
        for i, name in enumerate(names):
            x0 = cx - 60 + i * step
            layers.append((rounded_rect(x0, cy - 56, x0 + step, cy - 40, 2), COLOURS[name]))
    else:
        layers.append((bar, colour if colour is not None else DARK))
    layers.append((stroke(bar, 2.0), RING))
    layers += device_pictures.camera("webcam", False, cx, cy)
    return png(device_pictures.WIDTH, device_pictures.HEIGHT, device_pictures.render(layers), RGBA)


def card_icon(colour, selected, mix=False):
    c = ICON / 2
    layers = []
    if mix:
        names = ["red", "yellow", "green", "blue", "purple"]
        for i, name in enumerate(names):
            layers.append((circle(c + (i - 2) * 3.5, c, 12 - i), COLOURS[name]))
    else:
        layers.append((circle(c, c, 13), colour))
    if selected:
        layers.append((stroke(circle(c, c, 17), 2.5), RING))
    return render_icon(layers)


def render_icon(layers):
    rows = []
    for y in range(ICON):
        line = []
        for x in range(ICON):
            r = g = b = a = 0.0
            for shape, colour in layers:
                cover = min(1.0, max(0.0, 0.5 - shape(x + 0.5, y + 0.5)))
                if cover <= 0:
                    continue
                ca = cover * colour[3] / 255.0
                r, g, b = (colour[0] * ca + r * (1 - ca), colour[1] * ca + g * (1 - ca),
                           colour[2] * ca + b * (1 - ca))
                a = ca + a * (1 - ca)
            line += [round(r / a), round(g / a), round(b / a), round(a * 255)] if a > 0 else [0, 0, 0, 0]
        rows.append(line)
    return png(ICON, ICON, rows, RGBA)


# folder -> [(file stem, colour name; None: dark, "mix": rainbow)], for the
# camera pictures ("<stem>_device.png") and the cards ("<stem>.png",
# "<stem>_sel.png").
DEVICES = {
    "z27t_light": [("cool", "cool"), ("warm", "warm"), ("mixed", "mixed")],
    "w310_light": [("no_light", None), ("cool_white_light", "cool"), ("warm_yellow_light", "warm"),
                   ("mixed_light", "mixed"), ("blue_light", "blue"), ("ambient_purple_light", "purple"),
                   ("ambient_mix_light", "mix"), ("ambient_blue_light", "blue"), ("ambient_pink_light", "pink"),
                   ("ambient_orange_light", "orange"), ("ambient_yellow_light", "yellow"),
                   ("ambient_cyan_light", "cyan")],
    "z27t_4k_dual_light": [("blue_light", "blue"), ("green_light", "green"), ("red_light", "red")],
    "kelo_4k_dual_light": [("yellow_light", "yellow"), ("blue_light", "blue"), ("green_light", "green"),
                           ("red_light", "red")],
}
CARDS = {
    "z27t_light": [("cool", "cool"), ("warm", "warm"), ("mixed", "mixed")],
    "w310_light": [("cool_white_light", "cool"), ("warm_yellow_light", "warm"), ("mixed_light", "mixed"),
                   ("blue_light", "blue"), ("ambient_light", "mix")],
    "w310qt_light": [("cool_white_light", "cool"), ("warm_yellow_light", "warm"), ("mixed_light", "mixed"),
                     ("ambient_light", "mix")],
    "z27t_4k_dual_light": [("blue_light", "blue"), ("green_light", "green"), ("red_light", "red")],
    "kelo_4k_dual_light": [("yellow_light", "yellow"), ("blue_light", "blue"), ("green_light", "green"),
                           ("red_light", "red")],
}
# Cards without a selected form.
PLAIN_CARDS = {"w310_light": [("ambient_mix_light", "mix")]}


def main():
    for folder, rows in DEVICES.items():
        directory = PICTURE_ROOT / folder
        directory.mkdir(parents=True, exist_ok=True)
        for stem, name in rows:
            colour = COLOURS.get(name) if name not in (None, "mix") else None
            (directory / f"{stem}_device.png").write_bytes(lit_camera(colour, mix=name == "mix"))
    for folder, rows in CARDS.items():
        directory = PICTURE_ROOT / folder
        directory.mkdir(parents=True, exist_ok=True)
        for stem, name in rows:
            colour = COLOURS.get(name, DARK)
            (directory / f"{stem}.png").write_bytes(card_icon(colour, False, mix=name == "mix"))
            (directory / f"{stem}_sel.png").write_bytes(card_icon(colour, True, mix=name == "mix"))
    for folder, rows in PLAIN_CARDS.items():
        for stem, name in rows:
            (PICTURE_ROOT / folder / f"{stem}.png").write_bytes(card_icon(DARK, False, mix=True))


if __name__ == "__main__":
    main()
