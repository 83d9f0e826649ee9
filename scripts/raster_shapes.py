"""Shapes as signed distances (negative inside) for the picture scripts that
draw with the standard library only; drawn with a one-pixel anti-aliased
edge where the distance crosses zero, by the small compositor at the end,
which writes PNG."""

import math

from png_writer import RGBA, png


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def rounded_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hw, hh = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r

    def sdf(x, y):
        dx, dy = abs(x - cx) - hw, abs(y - cy) - hh
        outside = math.hypot(max(dx, 0.0), max(dy, 0.0))
        return outside + min(max(dx, dy), 0.0) - r
    return sdf


def stroke(shape, width):
    return lambda x, y: abs(shape(x, y)) - width / 2


def frame(x0, y0, x1, y1, r, width):
    """A rounded rectangle's outline, inside its bounds."""
    h = width / 2
    return stroke(rounded_rect(x0 + h, y0 + h, x1 - h, y1 - h, max(0, r - h)), width)


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def d(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
    return d


def arc(cx, cy, r, start, end, width):
    """An arc of a circle with round ends, angles in degrees (0 to the
    right, growing clockwise on screen)."""
    a0, a1 = math.radians(start), math.radians(end)
    ends = [(cx + r * math.cos(a), cy + r * math.sin(a)) for a in (a0, a1)]

    def d(x, y):
        angle = math.atan2(y - cy, x - cx)
        while angle < a0:
            angle += 2 * math.pi
        if angle <= a1:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return d


# -- a small compositor

class Canvas:
    def __init__(self, width, height, ground=None):
        self.width, self.height = width, height
        fill = list(ground) + [255] if ground else [0, 0, 0, 0]
        self.pixels = [list(fill) for _ in range(width * height)]

    def paint(self, distance, colour, box):
        """Paints the shape over what is there, with one pixel of smooth
        edge; `box` bounds the work (x0, y0, x1, y1)."""
        x0, y0, x1, y1 = (max(0, int(box[0]) - 2), max(0, int(box[1]) - 2),
                          min(self.width, int(box[2]) + 3), min(self.height, int(box[3]) + 3))
        for y in range(y0, y1):
            for x in range(x0, x1):
                cover = max(0.0, min(1.0, 0.5 - distance(x + 0.5, y + 0.5)))
                if cover <= 0:
                    continue
                p = self.pixels[y * self.width + x]
                under = p[3] / 255
                alpha = cover + under * (1 - cover)
                for c in range(3):
                    p[c] = round((colour[c] * cover + p[c] * under * (1 - cover)) / alpha)
                p[3] = round(alpha * 255)

    def save(self, path):
        rows = [sum((self.pixels[y * self.width + x] for x in range(self.width)), [])
                for y in range(self.height)]
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(png(self.width, self.height, rows, RGBA))
