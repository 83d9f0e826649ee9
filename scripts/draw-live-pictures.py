#!/usr/bin/env python3
"""Draws the raster pictures of the output panel (res2/data/image): the
live platforms' icons of the chooser (icon/live/intel and icon/live/cn), the
RTMP form's icon picker with its selected variants, the two loading spinners
and the picker's arrows, and the virtual-camera tab's status and
explanation pictures. The panel's line icons are hand-written SVG files
beside them. Platform icons are neutral drawings, letters on a coloured
shape; no platform's mark. Needs python3-pil. Run from the repository root:

    python3 scripts/draw-live-pictures.py
"""

import math
from pathlib import Path

from PIL import ImageFont

from picture_tools import save, smooth

ROOT = Path("res2/data/image")
LIVE = ROOT / "icon/live"

BRAND = (0, 156, 252)
DANGER = (255, 51, 51)
GREY = (117, 123, 140)
PALE = (229, 230, 237)
WHITE = (255, 255, 255)
INK = (34, 35, 38)

# The chooser's platforms: file stem -> (letters, colour, shape).
INTERNATIONAL = {
    "RTMP": ("RTMP", (78, 79, 81), "square"),
    "YouTube": ("YT", (205, 60, 60), "square"),
    "Twitch": ("TW", (120, 90, 200), "square"),
    "FacebookLive": ("FB", (60, 100, 190), "circle"),
    "TikTok": ("TT", (40, 40, 48), "circle"),
    "AmazonLive": ("AL", (40, 150, 150), "square"),
    "Instagram": ("IG", (200, 80, 140), "square"),
    "X": ("X", (20, 20, 24), "square"),
    "Kick": ("K", (70, 170, 70), "square"),
    "Trovo": ("TR", (40, 170, 120), "hexagon"),
    "Rumble": ("R", (110, 160, 40), "circle"),
    "GameChanger": ("GC", (30, 90, 150), "hexagon"),
    "OnlyFans": ("OF", (40, 140, 210), "circle"),
    "Nonolive": ("NL", (230, 120, 60), "circle"),
    "Steam": ("S", (40, 60, 90), "circle"),
}
DOMESTIC = {
    "RTMP": INTERNATIONAL["RTMP"],
    "bilibili": ("B", (60, 160, 220), "square"),
    "douyin": ("DY", (40, 40, 48), "square"),
    "huya": ("HY", (240, 170, 30), "circle"),
    "douyu": ("DU", (240, 110, 40), "circle"),
    "kuaishou": ("KS", (250, 110, 40), "hexagon"),
    "zhanqi": ("ZQ", (50, 120, 200), "hexagon"),
    "Nonolive": INTERNATIONAL["Nonolive"],
    "YY": ("YY", (230, 190, 20), "square"),
    "Steam": INTERNATIONAL["Steam"],
}
# The RTMP form's picker, in its order: name -> (letters or a symbol, colour,
# shape). "kuaishou" keeps the picture of the assistant's platform options.
PICKER = {
    "customized": ("@link", (0, 156, 252), "circle"),
    "PClogo": ("@screen", (78, 79, 81), "square"),
    "TAVROlogo": ("T", (0, 156, 252), "square"),
    "RTMP": INTERNATIONAL["RTMP"],
    "YouTube": INTERNATIONAL["YouTube"],
    "Facebook": INTERNATIONAL["FacebookLive"],
    "Twitch": INTERNATIONAL["Twitch"],
    "TikTok": INTERNATIONAL["TikTok"],
    "bilibili": DOMESTIC["bilibili"],
    "douyin": DOMESTIC["douyin"],
    "kuaishou": ("K", (250, 110, 40), "hexagon"),
    "OnlyFans": INTERNATIONAL["OnlyFans"],
    "YY": DOMESTIC["YY"],
    "Steam": INTERNATIONAL["Steam"],
    "Trovo": INTERNATIONAL["Trovo"],
    "douyu": DOMESTIC["douyu"],
    "huya": DOMESTIC["huya"],
    "maomaotou": ("@cat", (240, 150, 60), "circle"),
    "gougoutou": ("@dog", (170, 120, 80), "circle"),
}
PICKER_SIZE = 48


def bold(size):
    try:
        return ImageFont.truetype("DejaVuSans-Bold.ttf", size)
    except OSError:
        return ImageFont.load_default()


def shape(d, box, colour, kind, s):
    x0, y0, x1, y1 = box
    if kind == "circle":
        d.ellipse(box, fill=colour + (255,))
    elif kind == "square":
        d.rounded_rectangle(box, radius=(x1 - x0) * 0.24, fill=colour + (255,))
    else:
        cx, cy, r = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2
        d.polygon([(cx + r * math.cos(math.pi / 3 * i + math.pi / 6), cy + r * math.sin(math.pi / 3 * i + math.pi / 6))
                   for i in range(6)], fill=colour + (255,))


def symbol(d, name, cx, cy, r, s):
    """The picker's few drawn symbols, white, within radius r of the centre."""
    w = max(1, round(r * 0.16))
    if name == "@link":
        # A broadcast mark: a dot and two arcs on each side.
        d.ellipse([cx - r * 0.16, cy - r * 0.16, cx + r * 0.16, cy + r * 0.16], fill=WHITE + (255,))
        for k in (0.45, 0.8):
            box = [cx - r * k, cy - r * k, cx + r * k, cy + r * k]
            d.arc(box, 140, 220, fill=WHITE + (255,), width=w)
            d.arc(box, -40, 40, fill=WHITE + (255,), width=w)
    elif name == "@screen":
        d.rounded_rectangle([cx - r * 0.7, cy - r * 0.55, cx + r * 0.7, cy + r * 0.3], radius=r * 0.08,
                            outline=WHITE + (255,), width=w)
        d.line([cx, cy + r * 0.3, cx, cy + r * 0.55], fill=WHITE + (255,), width=w)
        d.line([cx - r * 0.35, cy + r * 0.6, cx + r * 0.35, cy + r * 0.6], fill=WHITE + (255,), width=w)
    elif name in ("@cat", "@dog"):
        face = [cx - r * 0.55, cy - r * 0.4, cx + r * 0.55, cy + r * 0.6]
        if name == "@cat":
            for side in (-1, 1):
                d.polygon([(cx + side * r * 0.55, cy - r * 0.05), (cx + side * r * 0.5, cy - r * 0.75),
                           (cx + side * r * 0.12, cy - r * 0.35)], fill=WHITE + (255,))
        else:
            for side in (-1, 1):
                d.ellipse([cx + side * r * 0.62 - r * 0.2, cy - r * 0.5, cx + side * r * 0.62 + r * 0.2,
                           cy + r * 0.25], fill=WHITE + (255,))
        d.ellipse(face, fill=WHITE + (255,))
        for side in (-1, 1):
            d.ellipse([cx + side * r * 0.22 - r * 0.07, cy + r * 0.02, cx + side * r * 0.22 + r * 0.07,
                       cy + r * 0.16], fill=INK + (255,))
        d.ellipse([cx - r * 0.09, cy + r * 0.26, cx + r * 0.09, cy + r * 0.38], fill=INK + (255,))


def badge(size, letters, colour, kind, selected=False):
    """Letters (or a symbol) in white on the coloured shape; a selected one
    sits inside a brand ring."""
    def draw(d, s):
        inset = (5 if selected else 1) * size / 48 * s
        box = [inset, inset, size * s - inset, size * s - inset]
        if selected:
            d.ellipse([s, s, (size - 1) * s, (size - 1) * s], outline=BRAND + (255,), width=round(2.5 * size / 48 * s))
            kind_ = "circle"
        else:
            kind_ = kind
        shape(d, box, colour, kind_, s)
        cx = cy = size * s / 2
        r = (box[2] - box[0]) / 2
        if letters.startswith("@"):
            symbol(d, letters, cx, cy, r, s)
            return
        scale = {1: 0.9, 2: 0.72, 3: 0.5}.get(len(letters), 0.4)
        d.text((cx, cy), letters, font=bold(int(r * scale)), fill=WHITE + (255,), anchor="mm")
    return smooth((size, size), draw)


def spinner(size, colour, width):
    """Three quarters of a ring, fading towards its tail; the view turns it."""
    def draw(d, s):
        steps = 36
        for i in range(steps):
            start = -90 + i * 270 / steps
            alpha = round(255 * (0.15 + 0.85 * i / (steps - 1)))
            pad = width * s / 2 + s
            d.arc([pad, pad, size * s - pad, size * s - pad], start, start + 270 / steps + 1, fill=colour + (alpha,),
                  width=round(width * s))
    return smooth((size, size), draw)


def chevron(size, colour, pointing):
    def draw(d, s):
        k = 1 if pointing == "right" else -1
        cx, cy = size * s / 2, size * s / 2
        points = [(cx - k * size * s * 0.12, cy - size * s * 0.25), (cx + k * size * s * 0.13, cy),
                  (cx - k * size * s * 0.12, cy + size * s * 0.25)]
        d.line(points, fill=colour + (255,), width=round(size * s * 0.09), joint="curve")
    return smooth((size, size), draw)


def camera(d, cx, cy, r, colour):
    """A video camera: a body and a lens cone."""
    d.rounded_rectangle([cx - r, cy - r * 0.6, cx + r * 0.45, cy + r * 0.6], radius=r * 0.2, fill=colour + (255,))
    d.polygon([(cx + r * 0.5, cy - r * 0.05), (cx + r, cy - r * 0.5), (cx + r, cy + r * 0.5),
               (cx + r * 0.5, cy + r * 0.05)], fill=colour + (255,))


def vcam_status(size, running):
    """The tab's status picture: a camera in a disc; the running one is white
    on transparent ground, for the red disc the view draws under it."""
    def draw(d, s):
        c = size * s / 2
        if not running:
            d.ellipse([s, s, (size - 1) * s, (size - 1) * s], fill=PALE + (255,))
        camera(d, c, c, size * s * 0.26, WHITE if running else GREY)
        if not running:
            w = size * s * 0.05
            d.line([c - size * s * 0.28, c - size * s * 0.28, c + size * s * 0.28, c + size * s * 0.28],
                   fill=PALE + (255,), width=round(w * 2.4))
            d.line([c - size * s * 0.28, c - size * s * 0.28, c + size * s * 0.28, c + size * s * 0.28],
                   fill=GREY + (255,), width=round(w))
    return smooth((size, size), draw)


def explanation(stage):
    """The explanation dialog's three steps: the program with its picture,
    the picture turned into a camera, another program that shows it."""
    w, h = 160, 100

    def draw(d, s):
        d.rounded_rectangle([s, s, (w - 1) * s, (h - 1) * s], radius=10 * s, fill=(242, 243, 245, 255))
        if stage == 0:
            d.rounded_rectangle([16 * s, 14 * s, 144 * s, 86 * s], radius=6 * s, fill=WHITE + (255,),
                                outline=PALE + (255,), width=2 * s)
            d.rectangle([16 * s, 14 * s, 144 * s, 26 * s], fill=PALE + (255,))
            d.rounded_rectangle([44 * s, 34 * s, 116 * s, 78 * s], radius=4 * s, fill=(60, 70, 90, 255))
            d.ellipse([70 * s, 42 * s, 90 * s, 62 * s], fill=(240, 200, 160, 255))
            d.pieslice([62 * s, 60 * s, 98 * s, 92 * s], 180, 360, fill=(0, 156, 252, 255))
        elif stage == 1:
            camera(d, 80 * s, 50 * s, 30 * s, BRAND)
            for k in (1, 2):
                d.arc([(80 - 36 - 10 * k) * s, (50 - 36 - 10 * k) * s, (80 + 36 + 10 * k) * s,
                       (50 + 36 + 10 * k) * s], -30, 30, fill=BRAND + (255,), width=3 * s)
        else:
            d.rounded_rectangle([16 * s, 14 * s, 144 * s, 86 * s], radius=6 * s, fill=(34, 35, 38, 255))
            for i, x in enumerate((22, 84)):
                for j, y in enumerate((20, 54)):
                    tone = (60, 70, 90) if (i, j) != (0, 0) else (0, 156, 252)
                    d.rounded_rectangle([x * s, y * s, (x + 54) * s, (y + 28) * s], radius=3 * s, fill=tone + (255,))
            d.ellipse([42 * s, 24 * s, 56 * s, 38 * s], fill=(240, 200, 160, 255))
    return smooth((w, h), draw)


def main():
    for folder, platforms in (("intel", INTERNATIONAL), ("cn", DOMESTIC)):
        for stem, (letters, colour, kind) in platforms.items():
            save(badge(160, letters, colour, kind), LIVE / folder / f"{stem}.png")
    for name, (letters, colour, kind) in PICKER.items():
        # The assistant's script draws this one's unselected picture.
        if name != "kuaishou":
            save(badge(PICKER_SIZE, letters, colour, kind), LIVE / f"{name}.png")
        save(badge(PICKER_SIZE, letters, colour, kind, selected=True), LIVE / f"{name}_select.png")
    save(spinner(32, DANGER, 3), LIVE / "iconRedLoading.png")
    save(spinner(64, BRAND, 5), LIVE / "iconLineLoading.png")
    save(chevron(32, GREY, "left"), LIVE / "left_dir.png")
    save(chevron(32, GREY, "right"), LIVE / "right_dir.png")

    vcam = ROOT / "picture/vcam"
    save(vcam_status(96, False), vcam / "vcam_stopped.png")
    save(vcam_status(96, True), vcam / "vcam_started.png")
    for stage in range(3):
        save(explanation(stage), vcam / f"vcam_what_is_{stage + 1}.png")


if __name__ == "__main__":
    main()
