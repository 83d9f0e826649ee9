#!/usr/bin/env python3
"""Draws the raster pictures of the script assistant's pages (res2/data):
the backgrounds and card illustrations, the sparkle and the star, the
selected-tab and back icons, the waiting page's animations, the platform
option icons and the brand gradient picture. The assistant's line icons are
hand-written SVG files beside them. Platform icons are neutral drawings:
initials in a shape. Needs python3-pil. Run from the repository root:

    python3 scripts/draw-creativity-pictures.py
"""

import math
from pathlib import Path

from PIL import Image, ImageDraw, ImageFont

from picture_tools import SCALE, save, save_animation, smooth

ROOT = Path("res2/data/image")

# The brand gradient: position, colour (the AI gradient of the theme).
BRAND_STOPS = [
    (0.00, (0xBE, 0xB2, 0xFF)),
    (0.26, (0xB8, 0x6A, 0xFF)),
    (0.47, (0x2D, 0x77, 0xFF)),
    (0.55, (0x00, 0x89, 0xFF)),
    (0.63, (0x10, 0x9F, 0xFF)),
    (0.75, (0x01, 0xF2, 0xFF)),
    (1.00, (0x01, 0xF2, 0xFF)),
]

# The gradient's dark-theme twin: every stop a third of the way to white, so
# that gradient text stays readable on the dark pages (the blue stops alone
# reach only about 4:1 there).
DARK_STOPS = [(p, tuple(round(c + (255 - c) / 3) for c in colour)) for p, colour in BRAND_STOPS]


def mix(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(len(a)))


def stop_colour(stops, t):
    t = min(max(t, 0.0), 1.0)
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, 0.0 if p1 == p0 else (t - p0) / (p1 - p0))
    return stops[-1][1]


def diagonal(size, stops, alpha=255):
    """A linear gradient from the top-left to the bottom-right corner."""
    w, h = size
    picture = Image.new("RGBA", size)
    pixels = picture.load()
    span = float(w * w + h * h)
    for y in range(h):
        for x in range(w):
            pixels[x, y] = stop_colour(stops, (x * w + y * h) / span) + (alpha,)
    return picture


def font(size):
    """DejaVu Sans Bold (fonts-dejavu-core), found among the system's fonts."""
    try:
        return ImageFont.truetype("DejaVuSans-Bold.ttf", size)
    except OSError:
        return ImageFont.load_default()


def star_points(cx, cy, outer, inner, points=4, turn=0.0):
    out = []
    for i in range(points * 2):
        radius = outer if i % 2 == 0 else inner
        angle = turn + math.pi * i / points - math.pi / 2
        out.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return out


def sparkle(size, colour, inner=0.22):
    def draw(d, s):
        c = size * s / 2
        d.polygon(star_points(c, c, c * 0.98, c * inner), fill=colour + (255,))
    return smooth((size, size), draw)


def gradient_through(mask, stops):
    """The brand gradient seen through the alpha of `mask`."""
    picture = diagonal(mask.size, stops)
    picture.putalpha(mask.getchannel("A"))
    return picture


def soft_background(size, top_left, bottom_right, blobs):
    """A pale two-colour wash with a few blurred colour blobs."""
    w, h = size
    picture = diagonal(size, [(0.0, top_left), (1.0, bottom_right)])
    glow = Image.new("RGBA", size, (0, 0, 0, 0))
    d = ImageDraw.Draw(glow)
    for (fx, fy, fr, colour) in blobs:
        r = fr * min(w, h)
        for step in range(12, 0, -1):
            k = step / 12
            a = round(10 * (1 - k) + 4)
            d.ellipse([fx * w - r * k, fy * h - r * k, fx * w + r * k, fy * h + r * k], fill=colour + (a,))
    return Image.alpha_composite(picture, glow)


def illustration(size, accent, muted=False):
    """A script page with a pen and two sparkles."""
    w, h = size

    def draw(d, s):
        paper = (255, 255, 255, 235) if not muted else (246, 247, 250, 235)
        line = (206, 210, 222, 255)
        d.rounded_rectangle([w * 0.14 * s, h * 0.12 * s, w * 0.78 * s, h * 0.92 * s], radius=12 * s,
                            fill=paper, outline=accent + (255,), width=3 * s)
        for i in range(5):
            y = (h * 0.28 + i * h * 0.11) * s
            d.rounded_rectangle([w * 0.24 * s, y, (w * 0.68 - (i % 2) * w * 0.14) * s, y + 5 * s],
                                radius=3 * s, fill=line)
        # A pen across the lower right corner.
        d.line([(w * 0.60 * s, h * 0.86 * s), (w * 0.90 * s, h * 0.50 * s)], fill=accent + (255,), width=10 * s)
        d.polygon([(w * 0.57 * s, h * 0.92 * s), (w * 0.58 * s, h * 0.83 * s), (w * 0.64 * s, h * 0.88 * s)],
                  fill=(60, 60, 80, 255))
        if not muted:
            d.polygon(star_points(w * 0.86 * s, h * 0.18 * s, 14 * s, 3.5 * s), fill=(255, 255, 255, 255))
            d.polygon(star_points(w * 0.08 * s, h * 0.52 * s, 9 * s, 2.5 * s), fill=accent + (255,))
    return smooth(size, draw)


def loading_sparkle(path, ground, frames=12, size=150):
    """Four-pointed sparkles that grow and fade in turn around a centre one.
    GIF transparency is all or nothing: the edges are smoothed towards the
    ground of the theme (light or dark) and the ground itself is transparent,
    so that no square shows where the page behind differs from it."""
    pictures = []
    centre = size / 2
    for frame in range(frames):
        big = Image.new("RGB", (size * SCALE, size * SCALE), ground)
        d = ImageDraw.Draw(big)
        pulse = 0.5 + 0.5 * math.sin(2 * math.pi * frame / frames)
        main = (0.30 + 0.06 * pulse) * size * SCALE
        colour = stop_colour(BRAND_STOPS, 0.2 + 0.5 * frame / frames)
        d.polygon(star_points(centre * SCALE, centre * SCALE, main, main * 0.22), fill=colour)
        for i in range(3):
            phase = (frame / frames + i / 3) % 1.0
            r = (0.05 + 0.07 * math.sin(math.pi * phase)) * size * SCALE
            angle = 2 * math.pi * i / 3 - math.pi / 4
            x = (centre + size * 0.36 * math.cos(angle)) * SCALE
            y = (centre + size * 0.36 * math.sin(angle)) * SCALE
            d.polygon(star_points(x, y, r, r * 0.25), fill=stop_colour(BRAND_STOPS, 0.3 + 0.2 * i))
        pictures.append(ground_first(big.resize((size, size), Image.LANCZOS).quantize(colors=64), ground))
    save_animation(path, pictures, 90)


def ground_first(picture, ground):
    """The palette picture with the ground's colour moved to entry 0, the
    entry that save_animation makes transparent."""
    palette = picture.getpalette()[:256 * 3]
    colours = [tuple(palette[i:i + 3]) for i in range(0, len(palette), 3)]
    index = min(range(len(colours)), key=lambda i: sum((colours[i][k] - ground[k]) ** 2 for k in range(3)))
    order = list(range(len(colours)))
    order[0], order[index] = index, 0
    return picture.remap_palette(order)


def loading_dots(path, frames=6, size=(50, 10)):
    """Three dots that take turns being large, on a transparent ground."""
    w, h = size
    pictures = []
    for frame in range(frames):
        picture = Image.new("P", size, 0)
        palette = [255, 255, 255]
        for i in range(3):
            palette += list(stop_colour(BRAND_STOPS, 0.25 + 0.25 * i))
        picture.putpalette(palette + [0, 0, 0] * (256 - 4))
        d = ImageDraw.Draw(picture)
        lead = frame * 3 / frames
        for i in range(3):
            near = 1.0 - min(abs(lead - i), 3 - abs(lead - i)) / 1.5
            r = 2 + 2.5 * max(near, 0.0)
            x = w * (0.2 + 0.3 * i)
            d.ellipse([x - r, h / 2 - r, x + r, h / 2 + r], fill=i + 1)
        pictures.append(picture)
    save_animation(path, pictures, 160)


def ai_selected_icon(path):
    def draw(d, s):
        d.polygon(star_points(9 * s, 9 * s, 8.5 * s, 2.2 * s), fill=(255, 255, 255, 255))
        d.polygon(star_points(22 * s, 21 * s, 5.5 * s, 1.6 * s), fill=(255, 255, 255, 255))
    save(gradient_through(smooth((28, 28), draw), BRAND_STOPS), path)


def back_icon(path):
    """A black chevron; the pages recolour it."""
    def draw(d, s):
        d.line([(20 * s, 6 * s), (10 * s, 16 * s), (20 * s, 26 * s)], fill=(0, 0, 0, 255), width=3 * s,
               joint="curve")
        for x, y in ((20, 6), (10, 16), (20, 26)):
            d.ellipse([(x - 1.5) * s, (y - 1.5) * s, (x + 1.5) * s, (y + 1.5) * s], fill=(0, 0, 0, 255))
    save(smooth((32, 32), draw), path)


def platform_icon(path, initials, colour, shape, size=40):
    """Initials in white on a coloured shape: a neutral mark, no logo."""
    def draw(d, s):
        box = [1 * s, 1 * s, (size - 1) * s, (size - 1) * s]
        if shape == "circle":
            d.ellipse(box, fill=colour + (255,))
        elif shape == "square":
            d.rounded_rectangle(box, radius=9 * s, fill=colour + (255,))
        else:  # a hexagon
            c = size * s / 2
            r = (size / 2 - 1) * s
            d.polygon([(c + r * math.cos(math.pi / 3 * i), c + r * math.sin(math.pi / 3 * i)) for i in range(6)],
                      fill=colour + (255,))
        letters = font(int((15 if len(initials) > 1 else 20) * s))
        d.text((size * s / 2, size * s / 2), initials, font=letters, fill=(255, 255, 255, 255), anchor="mm")
    save(smooth((size, size), draw), path)


def main():
    # The brand gradient every gradient fill, border and text shows.
    save(diagonal((128, 128), BRAND_STOPS), ROOT / "icon/device_page/video_output/ColorfulGradientColors.png")
    save(diagonal((128, 128), DARK_STOPS), ROOT / "icon/device_page/video_output/ColorfulGradientColors_dark.png")

    save(soft_background((640, 400), (244, 241, 255), (231, 247, 255),
                         [(0.15, 0.1, 0.5, (190, 178, 255)), (0.9, 0.85, 0.55, (1, 242, 255)),
                          (0.75, 0.15, 0.35, (45, 119, 255))]),
         ROOT / "background/bg_inspiration_scene.png")
    # The dark page: the same wash, deep and faint, so that the half
    # transparent panel over it stays dark.
    save(soft_background((640, 400), (22, 21, 30), (16, 24, 30),
                         [(0.15, 0.1, 0.5, (60, 50, 110)), (0.9, 0.85, 0.55, (0, 70, 80)),
                          (0.75, 0.15, 0.35, (20, 45, 100))]),
         ROOT / "background/bg_inspiration_scene_dark.png")

    main_page = ROOT / "picture/creativity/mainpage"
    save(soft_background((320, 180), (236, 232, 255), (222, 244, 255),
                         [(0.2, 0.2, 0.6, (184, 106, 255)), (0.85, 0.8, 0.6, (16, 159, 255))]),
         main_page / "script_gen_bg.png")
    save(illustration((142, 160), (120, 110, 240)), main_page / "script_gen_illus.png")
    save(soft_background((320, 184), (240, 241, 245), (230, 233, 240),
                         [(0.3, 0.3, 0.5, (200, 204, 214)), (0.8, 0.7, 0.5, (214, 218, 228))]),
         main_page / "script_gen_bg_alt.png")
    save(illustration((142, 160), (150, 156, 172), muted=True), main_page / "script_gen_illus_alt.png")
    save(gradient_through(sparkle(32, (255, 255, 255)), BRAND_STOPS), main_page / "creativity_sparkle.png")
    save(gradient_through(sparkle(20, (255, 255, 255), inner=0.3), BRAND_STOPS[3:]), main_page / "creativity_star.png")

    scene = ROOT / "icon/creativity/scene"
    ai_selected_icon(scene / "icon_AI_selected.png")
    back_icon(scene / "icon_back.png")

    waiting = ROOT / "picture/creativity/inspiration"
    loading_sparkle(waiting / "script_gen_loading_sparkle.gif", (250, 250, 252))
    loading_sparkle(waiting / "script_gen_loading_sparkle_dark.gif", (32, 33, 36))
    loading_dots(waiting / "script_gen_loading_dots.gif")

    platforms = ROOT / "icon/creativity/platform"
    platform_icon(platforms / "icon_douyin_20.png", "D", (40, 40, 48), "square")
    platform_icon(platforms / "icon_tiktok_20.png", "T", (64, 64, 72), "circle")
    platform_icon(platforms / "icon_youtube_20.png", "Y", (214, 64, 64), "square")
    platform_icon(platforms / "icon_xiaohongshu_20.png", "R", (226, 70, 90), "circle")
    platform_icon(platforms / "icon_bilibili_20.png", "B", (60, 160, 220), "square")
    platform_icon(platforms / "icon_shipinhao_20.png", "W", (240, 160, 40), "hexagon")
    platform_icon(ROOT / "icon/live/kuaishou.png", "K", (250, 110, 40), "hexagon", size=48)


if __name__ == "__main__":
    main()
