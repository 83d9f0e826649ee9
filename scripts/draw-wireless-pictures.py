#!/usr/bin/env python3
"""Draws the raster pictures of the wireless set-up: the diagram of the
first set-up (computer, cable, camera, Wi-Fi, router) and the small
"connecting" animation between the Wi-Fi icon and the camera, in a light and
a dark variant. The set-up's icons are hand-written SVG files. Standard
library only. Run from the repository root:

    python3 scripts/draw-wireless-pictures.py
"""

import math
from pathlib import Path

from gif_writer import write_gif
from raster_shapes import Canvas, arc, circle, frame, rounded_rect, segment, stroke

OUT = Path("res2/data/image/background/wait_connected")

BRAND = (0, 156, 252)
OUTLINE = (58, 63, 71)
BODY = (232, 234, 237)
WHITE = (255, 255, 255)
LENS = (32, 36, 40)
GROUND = (238, 240, 243)


def diagram(path):
    s = 2  # drawn at twice the 496 x 216 it is shown at
    c = Canvas(496 * s, 216 * s, GROUND)

    def box(*v):
        return [n * s for n in v]

    # The computer.
    c.paint(rounded_rect(*box(40, 62, 150, 132), 6 * s), WHITE, box(40, 62, 150, 132))
    c.paint(frame(*box(40, 62, 150, 132), 6 * s, 3 * s), OUTLINE, box(40, 62, 150, 132))
    c.paint(rounded_rect(*box(26, 136, 164, 146), 4 * s), OUTLINE, box(26, 136, 164, 146))
    # The USB-C cable from the computer's side to the camera's foot.
    c.paint(segment(*box(164, 141, 212, 141), 3 * s), OUTLINE, box(162, 138, 214, 144))
    c.paint(rounded_rect(*box(206, 136, 220, 146), 2 * s), BRAND, box(206, 136, 220, 146))
    # The camera.
    c.paint(circle(*box(250, 98), 28 * s), BODY, box(222, 70, 278, 126))
    c.paint(stroke(circle(*box(250, 98), 28 * s), 3 * s), OUTLINE, box(220, 68, 280, 128))
    c.paint(circle(*box(250, 98), 12 * s), LENS, box(238, 86, 262, 110))
    c.paint(stroke(circle(*box(250, 98), 12 * s), 3 * s), BRAND, box(236, 84, 264, 112))
    c.paint(circle(*box(246, 94), 3 * s), WHITE, box(243, 91, 249, 97))
    c.paint(segment(*box(250, 126, 250, 138), 5 * s), OUTLINE, box(246, 124, 254, 140))
    c.paint(rounded_rect(*box(224, 138, 276, 146), 4 * s), OUTLINE, box(224, 138, 276, 146))
    # Wi-Fi from the camera to the router.
    for r in (10, 20, 30):
        c.paint(arc(*box(300, 112), r * s, -45, 45, 4 * s), BRAND, box(300, 80, 336, 144))
    c.paint(circle(*box(300, 112), 4 * s), BRAND, box(295, 107, 305, 117))
    # The router.
    c.paint(segment(*box(396, 112, 388, 74), 4 * s), OUTLINE, box(384, 70, 400, 116))
    c.paint(segment(*box(450, 112, 458, 74), 4 * s), OUTLINE, box(446, 70, 462, 116))
    c.paint(rounded_rect(*box(372, 110, 474, 146), 8 * s), BODY, box(372, 110, 474, 146))
    c.paint(frame(*box(372, 110, 474, 146), 8 * s, 3 * s), OUTLINE, box(372, 110, 474, 146))
    for x in (394, 410, 426):
        c.paint(circle(*box(x, 128), 3 * s), BRAND, box(x - 4, 124, x + 4, 132))
    c.save(path)


def connecting_animation(path, idle):
    """Seven dots between the Wi-Fi icon and the camera; three lit dots run
    from left to right."""
    width, height, frames_count = 112, 32, 8
    frames = []
    for f in range(frames_count):
        indices = [0] * (width * height)
        for dot in range(7):
            cx, cy = 14 + dot * 14, 16
            lit = (f - dot) % frames_count < 3
            r = 3.2 if lit else 2.4
            for y in range(int(cy - r) - 1, int(cy + r) + 2):
                for x in range(int(cx - r) - 1, int(cx + r) + 2):
                    if math.hypot(x + 0.5 - cx, y + 0.5 - cy) <= r:
                        indices[y * width + x] = 1 if lit else 2
        frames.append(indices)
    write_gif(path, width, height, [(255, 255, 255), BRAND, idle], frames, 12)


def main():
    diagram(OUT / "connect_wifi_diagram.png")
    connecting_animation(OUT / "conect_direct_small.gif", (196, 199, 204))
    connecting_animation(OUT / "conect_direct_small_dark.gif", (78, 81, 89))


if __name__ == "__main__":
    main()
