#!/usr/bin/env python3
"""Draws the raster pictures of the component library (res/data): the two
loading animations, the blue add icon, the default avatar and the two
product pictures. The library's icons are hand-written SVG files beside
them. Needs python3-pil. Run from the repository root:

    python3 scripts/draw-library-pictures.py
"""

import math
from pathlib import Path

from PIL import Image, ImageDraw

from picture_tools import save, save_animation, smooth

ROOT = Path("res/data/image")

BRAND = (0, 156, 252)
GREY = (158, 163, 175)
OUTLINE = (78, 79, 81)
BODY = (238, 239, 243)
LENS = (34, 35, 38)

def loading_animation(path, colour, size=80, frames=8, dots=8):
    """A ring of dots whose sizes fall off behind the leading dot; the ring
    turns one dot a frame. GIF transparency is all or nothing, so the dots
    differ in size, not in opacity, and stay clean on any background."""
    pictures = []
    centre = size / 2
    ring = size * 0.36
    for frame in range(frames):
        picture = Image.new("P", (size, size), 0)
        picture.putpalette([255, 255, 255] + list(colour) + [0, 0, 0] * 254)
        draw = ImageDraw.Draw(picture)
        lead = frame * dots / frames
        for dot in range(dots):
            angle = 2 * math.pi * dot / dots - math.pi / 2
            behind = (lead - dot) % dots
            radius = size * 0.085 * (1.0 - 0.75 * behind / dots)
            x = centre + ring * math.cos(angle)
            y = centre + ring * math.sin(angle)
            draw.ellipse([x - radius, y - radius, x + radius, y + radius], fill=1)
        pictures.append(picture)
    save_animation(path, pictures, 100)


def add_icon(path):
    def draw(d, s):
        w = 3 * s
        d.rounded_rectangle([15 * s - w // 2 + s, 7 * s, 15 * s + w // 2 + s, 25 * s], radius=w // 2, fill=BRAND + (255,))
        d.rounded_rectangle([7 * s, 15 * s - w // 2 + s, 25 * s, 15 * s + w // 2 + s], radius=w // 2, fill=BRAND + (255,))
    save(smooth((32, 32), draw), path)


def avatar(path):
    def draw(d, s):
        d.ellipse([0, 0, 96 * s - 1, 96 * s - 1], fill=(219, 221, 224, 255))
        d.ellipse([33 * s, 20 * s, 63 * s, 50 * s], fill=(255, 255, 255, 255))
        d.ellipse([18 * s, 56 * s, 78 * s, 116 * s], fill=(255, 255, 255, 255))
    picture = smooth((96, 96), draw)
    # Keep the shoulders inside the disc.
    mask = smooth((96, 96), lambda d, s: d.ellipse([0, 0, 96 * s - 1, 96 * s - 1], fill=(0, 0, 0, 255)))
    picture.putalpha(mask.getchannel("A"))
    save(picture, path)


def camera(path):
    def draw(d, s):
        line = 3 * s
        d.rounded_rectangle([40 * s, 55 * s, 200 * s, 115 * s], radius=28 * s, fill=BODY + (255,),
                            outline=OUTLINE + (255,), width=line)
        d.ellipse([96 * s, 61 * s, 144 * s, 109 * s], fill=LENS + (255,), outline=BRAND + (255,), width=line)
        d.ellipse([110 * s, 72 * s, 120 * s, 82 * s], fill=(235, 240, 250, 255))
        d.ellipse([168 * s, 80 * s, 176 * s, 88 * s], fill=BRAND + (255,))
        d.rectangle([108 * s, 115 * s, 132 * s, 135 * s], fill=OUTLINE + (255,))
        d.rounded_rectangle([80 * s, 135 * s, 160 * s, 145 * s], radius=5 * s, fill=OUTLINE + (255,))
    save(smooth((240, 180), draw), path)


def microphone(path):
    def draw(d, s):
        line = 3 * s
        d.rounded_rectangle([96 * s, 20 * s, 144 * s, 105 * s], radius=24 * s, fill=BODY + (255,),
                            outline=OUTLINE + (255,), width=line)
        for y in range(40, 96, 10):
            d.line([(106 * s, y * s), (134 * s, y * s)], fill=GREY + (255,), width=2 * s)
        d.arc([80 * s, 60 * s, 160 * s, 130 * s], start=0, end=180, fill=OUTLINE + (255,), width=line)
        d.rectangle([118 * s, 130 * s, 122 * s, 150 * s], fill=OUTLINE + (255,))
        d.rounded_rectangle([90 * s, 150 * s, 150 * s, 158 * s], radius=4 * s, fill=OUTLINE + (255,))
    save(smooth((240, 180), draw), path)


def main():
    loading_animation(ROOT / "gif/loading.gif", BRAND)
    loading_animation(ROOT / "gif/loading_gray.gif", GREY)
    add_icon(ROOT / "icon/add/blue.png")
    avatar(ROOT / "icon/avatar/default.png")
    camera(ROOT / "picture/product/camera.png")
    microphone(ROOT / "picture/product/microphone.png")


if __name__ == "__main__":
    main()
