#!/usr/bin/env python3
"""Draws the preview's pictures: the icons of the more menu, the layout's
toolbar, the masks, the picture-in-picture and the separate-window
placeholder (SVG), the privacy picture in a light and a dark
variant (PNG, 240 x 170) and the animated crop-area guide (GIF, 496 x 220).
Needs python3-pil. Run from the repository root:

    python3 scripts/draw-preview-pictures.py
"""

import math
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

from PIL import Image, ImageDraw  # noqa: E402

from picture_tools import SCALE, save, save_animation, smooth  # noqa: E402

ICON_DIR = Path("res2/data/image/icon/preview")
PICTURE_DIR = Path("res2/data/image/picture/preview")

GREY = "#757B8C"
BRAND = (0, 156, 252)


def svg(size, body, view=16):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
            f'viewBox="0 0 {view} {view}">{body}</svg>\n')


def line_icon(body):
    """A 16 px line icon in the neutral grey the menus recolour."""
    return svg(16, f'<g fill="none" stroke="{GREY}" stroke-width="1.2" stroke-linecap="round" '
                   f'stroke-linejoin="round">{body}</g>')


EYE = 'M1.5 8s2.4-4.5 6.5-4.5S14.5 8 14.5 8 12.1 12.5 8 12.5 1.5 8 1.5 8z'

ICONS = {
    "eye_open.svg": line_icon(f'<path d="{EYE}"/><circle cx="8" cy="8" r="2"/>'),
    # Preview switched off by the user: the eye with its lid half down.
    "eye_hidden.svg": line_icon(f'<path d="{EYE}" stroke-dasharray="2 1.6"/><path d="M4 8.5h8"/>'),
    "eye_closed.svg": line_icon('<path d="M1.5 6.5s2.4 4 6.5 4 6.5-4 6.5-4"/>'
                                '<path d="M4 9.3l-1.2 1.6M8 10.5v2M12 9.3l1.2 1.6"/>'),
    "rotate.svg": line_icon('<path d="M13 8a5 5 0 1 1-1.5-3.6"/><path d="M11.8 1.8v2.8H9"/>'),
    "vflip.svg": line_icon('<path d="M2 8h12" stroke-dasharray="1.5 1.5"/>'
                           '<path d="M4.5 6L8 2.5 11.5 6z"/><path d="M4.5 10L8 13.5 11.5 10z"/>'),
    "hflip.svg": line_icon('<path d="M8 2v12" stroke-dasharray="1.5 1.5"/>'
                           '<path d="M6 4.5L2.5 8 6 11.5z"/><path d="M10 4.5L13.5 8 10 11.5z"/>'),
    "zoom.svg": line_icon('<circle cx="7" cy="7" r="4.5"/><path d="M10.3 10.3L14 14M5 7h4M7 5v4"/>'),
    "exit.svg": line_icon('<path d="M9.5 3H3.5v10h6"/><path d="M7 8h7M11.5 5.5L14 8l-2.5 2.5"/>'),
    "cancel.svg": line_icon('<path d="M4.5 4.5l7 7M11.5 4.5l-7 7"/>'),
    "confirm.svg": svg(16, '<path d="M3.5 8.5l3 3 6-6.5" fill="none" stroke="#FFFFFF" stroke-width="1.6" '
                           'stroke-linecap="round" stroke-linejoin="round"/>'),
    # The eyedropper with its tip at the lower left corner, where the
    # colour picker samples.
    "picker.svg": svg(16, '<path d="M1 15l1.2-3.6 6.9-6.9 2.4 2.4-6.9 6.9z" fill="#FFFFFF" stroke="#222326" '
                          'stroke-width="1" stroke-linejoin="round"/>'
                          '<path d="M9.1 4.5l2-2a1.7 1.7 0 0 1 2.4 2.4l-2 2z" fill="#222326"/>'),
    # The 88 px mask icons.
    "mask_used.svg": svg(88, '<rect x="14" y="24" width="44" height="40" rx="8" fill="#C2C4C7"/>'
                             '<path d="M58 36l16-9v34l-16-9z" fill="#C2C4C7"/>'
                             '<circle cx="62" cy="62" r="14" fill="#FF711F"/>'
                             '<path d="M62 54v9" stroke="#FFFFFF" stroke-width="3" stroke-linecap="round"/>'
                             '<circle cx="62" cy="69" r="1.8" fill="#FFFFFF"/>', 88),
    "mask_preview_off.svg": svg(88, '<path d="M10 44s13-22 34-22 34 22 34 22-13 22-34 22S10 44 10 44z" '
                                    'fill="none" stroke="#C2C4C7" stroke-width="5" stroke-linejoin="round"/>'
                                    '<circle cx="44" cy="44" r="9" fill="#C2C4C7"/>'
                                    '<path d="M18 72l52-56" stroke="#C2C4C7" stroke-width="5" '
                                    'stroke-linecap="round"/>', 88),
    "mask_disconnected.svg": svg(88, '<rect x="12" y="22" width="48" height="44" rx="8" fill="none" '
                                     'stroke="#C2C4C7" stroke-width="5"/>'
                                     '<path d="M60 38l16-9v30l-16-9" fill="none" stroke="#C2C4C7" '
                                     'stroke-width="5" stroke-linejoin="round"/>'
                                     '<path d="M14 74l60-60" stroke="#C2C4C7" stroke-width="5" '
                                     'stroke-linecap="round"/>', 88),
    # The preview layout's toolbar: the canvas aspect, the crop area of a
    # whiteboard and the dual-camera badge of the zoom pill.
    "aspect.svg": line_icon('<rect x="2" y="4" width="12" height="8" rx="1.5"/>'
                            '<path d="M4.5 6.5v-0.5h1.5M11.5 9.5v0.5H10"/>'),
    "crop_area.svg": line_icon('<rect x="4" y="4.5" width="8" height="6" rx="0.6"/>'
                               '<path d="M6.5 13.5h3M8 10.5v3"/>'
                               '<path d="M1.5 4V1.5H4M12 1.5h2.5V4M14.5 12v2.5H12M4 14.5H1.5V12"/>'),
    "dual_badge.svg": svg(16, '<rect x="0.5" y="3" width="15" height="10" rx="3" fill="#009CFC"/>'
                              '<circle cx="5.5" cy="8" r="2.2" fill="none" stroke="#FFFFFF" stroke-width="1.2"/>'
                              '<circle cx="10.5" cy="8" r="2.2" fill="none" stroke="#FFFFFF" stroke-width="1.2"/>'),
    # Three quarters of a ring: turned by the view while a compare request
    # runs.
    "compare_loading.svg": svg(16, '<circle cx="8" cy="8" r="6" fill="none" stroke="#FFFFFF" stroke-opacity="0.3" '
                                   'stroke-width="2"/>'
                                   '<path d="M8 2a6 6 0 0 1 6 6" fill="none" stroke="#FFFFFF" stroke-width="2" '
                                   'stroke-linecap="round"/>'),
    # The 88 px picture of the placeholder while the canvas has its own
    # window: the main window, and the canvas popped out of it.
    "separate_window.svg": svg(88, '<rect x="8" y="18" width="56" height="44" rx="6" fill="none" stroke="#C2C4C7" '
                                   'stroke-width="4"/>'
                                   '<path d="M8 28h56" stroke="#C2C4C7" stroke-width="4"/>'
                                   '<rect x="38" y="40" width="42" height="30" rx="5" fill="#009CFC"/>'
                                   '<path d="M52 55l8-8M53 47h7v7" fill="none" stroke="#FFFFFF" stroke-width="3" '
                                   'stroke-linecap="round" stroke-linejoin="round"/>', 88),
}


def privacy_picture(dark):
    """A camera whose lens is covered by a closed shutter, with a lock."""
    ground = (38, 40, 44, 255) if dark else (238, 239, 243, 255)
    body = (78, 81, 88, 255) if dark else (219, 221, 224, 255)
    outline = (158, 163, 175, 255) if dark else (117, 123, 140, 255)
    shutter = (117, 123, 140, 255) if dark else (158, 163, 175, 255)

    def draw(d, s):
        d.rounded_rectangle([20 * s, 14 * s, 220 * s, 156 * s], radius=20 * s, fill=ground)
        d.rounded_rectangle([62 * s, 42 * s, 178 * s, 118 * s], radius=14 * s, fill=body, outline=outline,
                            width=3 * s)
        d.ellipse([96 * s, 56 * s, 144 * s, 104 * s], fill=shutter, outline=outline, width=3 * s)
        for i in range(6):
            a = math.radians(i * 60)
            d.line([120 * s, 80 * s, (120 + 22 * math.cos(a)) * s, (80 + 22 * math.sin(a)) * s], fill=outline,
                   width=2 * s)
        d.rounded_rectangle([150 * s, 100 * s, 186 * s, 130 * s], radius=5 * s, fill=BRAND + (255,))
        d.arc([156 * s, 84 * s, 180 * s, 110 * s], 180, 360, fill=BRAND + (255,), width=4 * s)
        d.ellipse([165 * s, 110 * s, 171 * s, 116 * s], fill=(255, 255, 255, 255))
    return smooth((240, 170), draw)


def crop_guide_frames():
    """A picture of a whiteboard seen at an angle; a pointer drags the four
    corners of the crop area onto the board's corners, one after another,
    then the area is shown filled."""
    width, height = 496, 220
    board = [(150, 52), (346, 38), (362, 176), (136, 168)]
    start = [(120, 40), (376, 40), (376, 184), (120, 184)]
    steps_per_corner = 5
    frames = []
    corners = list(start)
    sequence = []
    for corner in range(4):
        for step in range(1, steps_per_corner + 1):
            t = step / steps_per_corner
            sx, sy = start[corner]
            tx, ty = board[corner]
            corners[corner] = (sx + (tx - sx) * t, sy + (ty - sy) * t)
            sequence.append((list(corners), corner, False))
    sequence.append((list(board), None, True))
    for points, moving, done in sequence:
        big = Image.new("RGB", (width * SCALE, height * SCALE), (247, 248, 250))
        d = ImageDraw.Draw(big)
        d.rounded_rectangle([24 * SCALE, 16 * SCALE, 472 * SCALE, 204 * SCALE], radius=12 * SCALE,
                            fill=(229, 230, 237))
        d.polygon([(x * SCALE, y * SCALE) for x, y in board], fill=(255, 255, 255), outline=(117, 123, 140))
        for row in range(3):
            y0 = 74 + row * 30
            d.line([(178 * SCALE, y0 * SCALE), (318 * SCALE, (y0 - 4) * SCALE)], fill=(158, 163, 175),
                   width=3 * SCALE)
        fill = BRAND + (0,)
        overlay = Image.new("RGBA", big.size, fill)
        o = ImageDraw.Draw(overlay)
        poly = [(x * SCALE, y * SCALE) for x, y in points]
        o.polygon(poly, fill=BRAND + (90 if done else 40,))
        big = Image.alpha_composite(big.convert("RGBA"), overlay)
        d = ImageDraw.Draw(big)
        d.line(poly + [poly[0]], fill=BRAND + (255,), width=2 * SCALE)
        for x, y in points:
            r = 7 * SCALE
            d.ellipse([x * SCALE - r, y * SCALE - r, x * SCALE + r, y * SCALE + r], fill=(255, 255, 255, 255),
                      outline=BRAND + (255,), width=2 * SCALE)
        if moving is not None:
            x, y = points[moving]
            arrow = [(x, y), (x, y + 16), (x + 4, y + 12), (x + 8, y + 19), (x + 10, y + 18), (x + 6, y + 11),
                     (x + 11, y + 11)]
            d.polygon([(px * SCALE + 4 * SCALE, py * SCALE + 4 * SCALE) for px, py in arrow],
                      fill=(34, 35, 38, 255), outline=(255, 255, 255, 255))
        frames.append(big.resize((width, height), Image.LANCZOS).convert("RGB"))
    # One shared palette of few colours keeps the file small.
    palette = frames[-1].quantize(colors=32)
    return [frame.quantize(palette=palette) for frame in frames]


def main():
    ICON_DIR.mkdir(parents=True, exist_ok=True)
    for name, text in ICONS.items():
        (ICON_DIR / name).write_text(text)
    save(privacy_picture(False), PICTURE_DIR / "privacy.png")
    save(privacy_picture(True), PICTURE_DIR / "privacy_dark.png")
    frames = crop_guide_frames()
    # The finished area stays a while before the guide starts again.
    durations = [90] * (len(frames) - 1) + [1500]
    save_animation(PICTURE_DIR / "crop_guide.gif", frames, durations, transparent=False)


if __name__ == "__main__":
    main()
