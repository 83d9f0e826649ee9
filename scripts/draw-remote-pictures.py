#!/usr/bin/env python3
"""Draws the pictures of the remote-control settings page: the remote and a
laptop with its receiver plugged in (connected, PNG), and the same scene
with the receiver beside the laptop (not connected, SVG in a light and a
dark variant). One scene description feeds both outputs. Standard library
only. Run from the repository root:

    python3 scripts/draw-remote-pictures.py
"""

from pathlib import Path

from raster_shapes import Canvas, arc, circle, frame, rounded_rect, segment

OUT = Path("res2/data/image/picture/global_setting/remote")
WIDTH, HEIGHT = 376, 212

LIGHT = {
    "outline": (58, 63, 71), "body": (232, 234, 237), "shell": (255, 255, 255),
    "screen": (205, 222, 245), "key": (214, 217, 223), "brand": (0, 156, 252),
    "ok": (0, 184, 92), "off": (176, 180, 189),
}
DARK = {
    "outline": (196, 199, 204), "body": (58, 61, 68), "shell": (38, 40, 45),
    "screen": (40, 62, 92), "key": (78, 81, 89), "brand": (0, 156, 252),
    "ok": (18, 163, 92), "off": (104, 108, 118),
}


def scene(connected):
    """Primitives in picture units: ("rect", x0, y0, x1, y1, r, fill,
    outline), ("circle", cx, cy, r, fill), ("arc", cx, cy, r, start, end,
    width, colour), ("line", ax, ay, bx, by, width, colour, dashed)."""
    items = [
        # The laptop: lid, screen and base.
        ("rect", 196, 38, 340, 134, 8, "body", "outline"),
        ("rect", 206, 48, 330, 124, 3, "screen", None),
        ("rect", 178, 136, 358, 150, 6, "outline", None),
        # The remote, upright on the left.
        ("rect", 44, 26, 98, 190, 26, "shell", "outline"),
        ("circle", 71, 50, 4, "ok" if connected else "off"),
        ("circle", 71, 92, 17, "key"),
        ("circle", 71, 92, 6, "shell"),
        ("rect", 58, 124, 84, 134, 5, "key", None),
        ("rect", 58, 144, 84, 154, 5, "key", None),
        ("rect", 58, 164, 84, 174, 5, "key", None),
    ]
    if connected:
        # The receiver in the laptop's side, and the remote's signal.
        items += [("rect", 160, 139, 180, 147, 2, "brand", None)]
        items += [("arc", 112, 92, r, -40, 40, 4, "brand") for r in (10, 20, 30)]
    else:
        # The receiver beside the laptop, and where it goes.
        items += [
            ("rect", 126, 139, 146, 147, 2, "off", None),
            ("line", 152, 143, 172, 143, 2, "off", True),
        ]
    return items


def svg(items, colours):
    def rgb(name):
        return "#%02X%02X%02X" % colours[name]

    parts = []
    for item in items:
        kind = item[0]
        if kind == "rect":
            _, x0, y0, x1, y1, r, fill, outline = item
            border = f' stroke="{rgb(outline)}" stroke-width="3"' if outline else ""
            inset = 1.5 if outline else 0
            parts.append(f'<rect x="{x0 + inset}" y="{y0 + inset}" width="{x1 - x0 - 2 * inset}" '
                         f'height="{y1 - y0 - 2 * inset}" rx="{max(0, r - inset)}" fill="{rgb(fill)}"{border}/>')
        elif kind == "circle":
            _, cx, cy, r, fill = item
            parts.append(f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{rgb(fill)}"/>')
        elif kind == "line":
            _, ax, ay, bx, by, width, colour, dashed = item
            dash = ' stroke-dasharray="4 4"' if dashed else ""
            parts.append(f'<path d="M{ax} {ay}H{bx}" stroke="{rgb(colour)}" stroke-width="{width}" '
                         f'stroke-linecap="round"{dash}/>')
        else:
            raise ValueError(f"{kind}: not drawn as SVG")
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
            f'viewBox="0 0 {WIDTH} {HEIGHT}">\n' + "\n".join(parts) + "\n</svg>\n")


def raster(items, colours, path, s=2):
    """Drawn at `s` times the size it is shown at."""
    c = Canvas(WIDTH * s, HEIGHT * s)
    for item in items:
        kind = item[0]
        if kind == "rect":
            _, x0, y0, x1, y1, r, fill, outline = item
            box = (x0 * s, y0 * s, x1 * s, y1 * s)
            c.paint(rounded_rect(*box, r * s), colours[fill], box)
            if outline:
                c.paint(frame(*box, r * s, 3 * s), colours[outline], box)
        elif kind == "circle":
            _, cx, cy, r, fill = item
            c.paint(circle(cx * s, cy * s, r * s), colours[fill], ((cx - r) * s, (cy - r) * s, (cx + r) * s, (cy + r) * s))
        elif kind == "arc":
            _, cx, cy, r, start, end, width, colour = item
            reach = r + width
            c.paint(arc(cx * s, cy * s, r * s, start, end, width * s), colours[colour],
                    ((cx - reach) * s, (cy - reach) * s, (cx + reach) * s, (cy + reach) * s))
        elif kind == "line":
            _, ax, ay, bx, by, width, colour, _ = item
            c.paint(segment(ax * s, ay * s, bx * s, by * s, width * s), colours[colour],
                    (min(ax, bx) * s - width * s, min(ay, by) * s - width * s,
                     max(ax, bx) * s + width * s, max(ay, by) * s + width * s))
    c.save(path)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    raster(scene(True), LIGHT, OUT / "remote_connected.png")
    (OUT / "remote_not_connected.svg").write_text(svg(scene(False), LIGHT))
    (OUT / "remote_not_connected_dark.svg").write_text(svg(scene(False), DARK))


if __name__ == "__main__":
    main()
