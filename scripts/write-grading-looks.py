#!/usr/bin/env python3
"""Writes the colour-grading looks a camera can be given: one 32 x 32 x 32
.cube table per look, and a thumbnail per look made by running one picture,
drawn here, through that very table (the untouched picture is the "Origin"
thumbnail). Standard library only; the output is the same on every run.
Run from the repository root:

    python3 scripts/write-grading-looks.py
"""

import math
from pathlib import Path

from png_writer import png

SIZE = 32
LUT_DIR = Path("res2/data/lut")
THUMB_DIR = Path("res2/data/image/picture/filter")
WIDTH, HEIGHT = 160, 90


def clamp01(v):
    return 0.0 if v < 0.0 else 1.0 if v > 1.0 else v


def mix(a, b, t):
    return a + (b - a) * t


def luma(r, g, b):
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def s_curve(v, strength):
    """Contrast around mid grey that keeps 0 and 1 in place."""
    v = clamp01(v)
    smooth = v * v * (3.0 - 2.0 * v)
    return mix(v, smooth, strength)


def saturate(rgb, amount):
    y = luma(*rgb)
    return tuple(y + (c - y) * amount for c in rgb)


def lift_gain(v, lift, gain):
    return lift + v * (gain - lift)


# -- the looks: each maps linear-ish display RGB in 0..1 to graded RGB.

def positive_film(r, g, b):
    # Dense, saturated slide film: firm contrast, warm highlights, a touch of
    # cool in the shadows.
    r, g, b = saturate((r, g, b), 1.18)
    r, g, b = (s_curve(r, 0.45), s_curve(g, 0.42), s_curve(b, 0.40))
    y = luma(r, g, b)
    warm = max(0.0, y - 0.5) * 0.10
    cool = max(0.0, 0.35 - y) * 0.08
    return r + warm - cool * 0.5, g + warm * 0.4, b - warm * 0.6 + cool


def muted_chrome(r, g, b):
    # Quiet colour, soft contrast, slightly raised blacks, greens drawn
    # towards teal and reds held back.
    r, g, b = saturate((r, g, b), 0.78)
    g2 = g * 0.96 + b * 0.04
    b2 = b * 0.95 + g * 0.05
    r2 = r * 0.97
    r2, g2, b2 = (lift_gain(s_curve(c, 0.2), 0.035, 0.97) for c in (r2, g2, b2))
    y = luma(r2, g2, b2)
    shade = max(0.0, 0.4 - y) * 0.06
    return r2 - shade, g2 + shade * 0.3, b2 + shade


def negative_stock(r, g, b):
    # Scanned colour negative: lifted, slightly green-cyan shadows, warm
    # mid-tones, gently rolled-off highlights, restrained saturation.
    r, g, b = saturate((r, g, b), 0.9)
    out = []
    for c in (r, g, b):
        c = lift_gain(c, 0.05, 1.0)
        # Highlight shoulder.
        c = c if c < 0.75 else 0.75 + (1.0 - math.exp(-(c - 0.75) * 3.0)) * 0.22
        out.append(c)
    r, g, b = out
    y = luma(r, g, b)
    mid = math.exp(-((y - 0.5) ** 2) / 0.05)
    shadow = max(0.0, 0.35 - y)
    return (r + mid * 0.03 - shadow * 0.05,
            g + shadow * 0.04 + mid * 0.01,
            b + shadow * 0.03 - mid * 0.03)


def bleach_bypass(r, g, b):
    # The silver kept in the print: a contrasty black-and-white layer laid
    # over the colour, which loses most of its saturation.
    y = s_curve(luma(r, g, b), 0.8)
    out = []
    for c in (r, g, b):
        overlay = 2 * c * y if y < 0.5 else 1 - 2 * (1 - c) * (1 - y)
        out.append(mix(c, overlay, 0.7))
    r, g, b = saturate(out, 0.45)
    return r, g, b


def silver_gelatin(r, g, b):
    # Black and white through a light yellow filter, deep blacks, a faint
    # cool tone in the paper's shadows.
    y = 0.34 * r + 0.56 * g + 0.10 * b
    y = s_curve(lift_gain(y, -0.02, 1.03), 0.5)
    tone = max(0.0, 0.5 - y) * 0.02
    return y - tone, y - tone * 0.3, y + tone


LOOKS = [
    ("posi", "Posi", positive_film),
    ("nega", "Nega", muted_chrome),
    ("jfilm", "JFilm", negative_stock),
    ("bleach", "BleachBypass", bleach_bypass),
    ("mono", "MonoBW", silver_gelatin),
]


def build_lattice(look):
    """SIZE^3 output triples, red index fastest, clamped to 0..1."""
    lattice = []
    step = 1.0 / (SIZE - 1)
    for bi in range(SIZE):
        for gi in range(SIZE):
            for ri in range(SIZE):
                lattice.append(tuple(clamp01(c) for c in look(ri * step, gi * step, bi * step)))
    return lattice


def cube_text(title, lattice):
    lines = [
        f"# {title} look for camera colour grading",
        "# 32 x 32 x 32 lattice, red index varying fastest",
        f"LUT_3D_SIZE {SIZE}",
        "DOMAIN_MIN 0.0 0.0 0.0",
        "DOMAIN_MAX 1.0 1.0 1.0",
    ]
    lines += [f"{r:.6f} {g:.6f} {b:.6f}" for r, g, b in lattice]
    return "\r\n".join(lines) + "\r\n"


def sample(lattice, rgb):
    """Trilinear lookup of a 0..1 colour in the lattice."""
    pos = [clamp01(c) * (SIZE - 1) for c in rgb]
    base = [min(int(p), SIZE - 2) for p in pos]
    frac = [p - i for p, i in zip(pos, base)]
    out = [0.0, 0.0, 0.0]
    for dr in (0, 1):
        wr = frac[0] if dr else 1 - frac[0]
        for dg in (0, 1):
            wg = frac[1] if dg else 1 - frac[1]
            for db in (0, 1):
                wb = frac[2] if db else 1 - frac[2]
                w = wr * wg * wb
                if w == 0.0:
                    continue
                entry = lattice[(base[0] + dr) + SIZE * ((base[1] + dg) + SIZE * (base[2] + db))]
                for k in range(3):
                    out[k] += w * entry[k]
    return out


def picture(x, y):
    """The thumbnail scene, RGB 0..1: an evening sky over a field, a red
    barn, a face-toned disc, and a grey step wedge along the bottom."""
    u, v = x / (WIDTH - 1), y / (HEIGHT - 1)
    if v > 0.86:
        level = math.floor(u * 8) / 7
        return (level, level, level)
    sky = (mix(0.98, 0.35, v / 0.55), mix(0.62, 0.55, v / 0.55), mix(0.38, 0.85, v / 0.55))
    colour = sky
    if v > 0.55 + 0.05 * math.sin(u * 9.0):
        t = (v - 0.55) / 0.31
        colour = (mix(0.45, 0.18, t), mix(0.62, 0.38, t), mix(0.20, 0.10, t))
    # Barn with a dark door.
    if 0.10 < u < 0.30 and 0.38 < v < 0.70:
        colour = (0.72, 0.12, 0.10)
        if 0.17 < u < 0.23 and v > 0.52:
            colour = (0.20, 0.08, 0.06)
    # Face-toned disc with a blue scarf band beneath it.
    d = math.hypot((u - 0.68) * WIDTH, (v - 0.42) * HEIGHT)
    if d < 16:
        shade = 1.0 - d / 40
        colour = (0.93 * shade, 0.72 * shade, 0.60 * shade)
    elif 0.58 < u < 0.78 and 0.62 < v < 0.70:
        colour = (0.10, 0.30, 0.75)
    # Yellow flowers in the field.
    if v > 0.72 and (int(u * 37) + int(v * 23)) % 7 == 0:
        colour = (0.95, 0.85, 0.15)
    return colour


def to_bytes(rgb):
    return [max(0, min(255, int(round(c * 255)))) for c in rgb]


def main():
    LUT_DIR.mkdir(parents=True, exist_ok=True)
    THUMB_DIR.mkdir(parents=True, exist_ok=True)
    scene = [[picture(x, y) for x in range(WIDTH)] for y in range(HEIGHT)]

    def write_thumb(name, grade):
        rows = [[byte for rgb in row for byte in to_bytes(grade(rgb))] for row in scene]
        (THUMB_DIR / f"{name}.png").write_bytes(png(WIDTH, HEIGHT, rows))

    write_thumb("Origin", lambda rgb: rgb)
    for stem, thumb, look in LOOKS:
        lattice = build_lattice(look)
        # Binary mode keeps the CRLF line ends on every platform.
        (LUT_DIR / f"{stem}.cube").write_bytes(cube_text(thumb, lattice).encode("ascii"))
        write_thumb(thumb, lambda rgb, lattice=lattice: sample(lattice, rgb))


if __name__ == "__main__":
    main()
