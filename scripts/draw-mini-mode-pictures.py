#!/usr/bin/env python3
"""Draws the raster picture of the mini-mode bar's live popup: the animated
sound-level badge of a playing row, three white bars swinging on a red
rounded square, drawn at twice the 16 x 16 it is shown at. The bar's icons
and the popup's empty-state picture are hand-written SVG files. Standard
library only. Run from the repository root:

    python3 scripts/draw-mini-mode-pictures.py
"""

import math
from pathlib import Path

from gif_writer import write_gif
from raster_shapes import rounded_rect

OUT = Path("res2/data/image/icon/mini_mode")

DANGER = (255, 51, 51)
WHITE = (255, 255, 255)


def sound_level_badge(path):
    size, frames_count = 32, 12
    ground = rounded_rect(0, 0, size, size, 6)
    # Each bar swings between 4 and 16 px at its own pace and phase.
    bars = [(9, 0.0, 1), (16, 1.9, 2), (23, 3.7, 1)]
    frames = []
    for f in range(frames_count):
        indices = [0] * (size * size)
        for y in range(size):
            for x in range(size):
                if ground(x + 0.5, y + 0.5) <= 0:
                    indices[y * size + x] = 1
        for centre, phase, speed in bars:
            swing = 0.5 + 0.5 * math.sin(2 * math.pi * speed * f / frames_count + phase)
            height = round(4 + 12 * swing)
            bar = rounded_rect(centre - 2, 24 - height, centre + 2, 24, 2)
            for y in range(24 - height, 24):
                for x in range(centre - 2, centre + 2):
                    if bar(x + 0.5, y + 0.5) <= 0:
                        indices[y * size + x] = 2
        frames.append(indices)
    write_gif(path, size, size, [(255, 255, 255), DANGER, WHITE], frames, 8)


def main():
    sound_level_badge(OUT / "sound_level.gif")


if __name__ == "__main__":
    main()
