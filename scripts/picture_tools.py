"""Drawing helpers shared by the picture scripts (python3-pil)."""

from PIL import Image, ImageDraw

# Shapes are drawn this many times larger and scaled down, for smooth edges.
SCALE = 4


def smooth(size, draw_fn):
    """An RGBA picture of `size`, drawn by draw_fn(draw, scale) at SCALE."""
    big = Image.new("RGBA", (size[0] * SCALE, size[1] * SCALE), (0, 0, 0, 0))
    draw_fn(ImageDraw.Draw(big), SCALE)
    return big.resize(size, Image.LANCZOS)


def save(picture, path):
    path.parent.mkdir(parents=True, exist_ok=True)
    picture.save(path, optimize=True)


def save_animation(path, pictures, duration, transparent=True):
    """A looping GIF of the frames; palette entry 0 is the transparent
    ground when `transparent`."""
    path.parent.mkdir(parents=True, exist_ok=True)
    extra = {"transparency": 0, "disposal": 2} if transparent else {}
    pictures[0].save(path, save_all=True, append_images=pictures[1:], duration=duration, loop=0,
                     optimize=False, **extra)
