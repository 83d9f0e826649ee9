"""A minimal PNG writer (8-bit RGB or RGBA, no filtering) on the standard
library, shared by the picture-drawing scripts."""

import struct
import zlib

RGB = 2
RGBA = 6


def png(width, height, rows, colour_type=RGB):
    """`rows`: one sequence of channel bytes per image row, top first."""
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
