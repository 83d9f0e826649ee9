"""GIF's LZW coding, data sub-blocks and a whole-animation writer, shared by
the picture scripts (standard library only)."""

import struct


def lzw(min_code_size, indices):
    """GIF's variable-length LZW, least significant bit first."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bits = 0
    nbits = 0

    def emit(code, size):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    def reset():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, size = reset()
    emit(clear, size)
    word = (indices[0],)
    for index in indices[1:]:
        extended = word + (index,)
        if extended in table:
            word = extended
            continue
        emit(table[word], size)
        if next_code < 4095:
            table[extended] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table, next_code, size = reset()
        word = (index,)
    emit(table[word], size)
    emit(end, size)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def sub_blocks(data):
    chunks = [data[i:i + 255] for i in range(0, len(data), 255)]
    return b"".join(bytes([len(c)]) + c for c in chunks) + b"\x00"


def write_gif(path, width, height, palette, frames, delay_cs):
    """Palette entry 0 is the transparent ground; every frame replaces the
    one before."""
    table = bytearray()
    for colour in palette + [(0, 0, 0)] * (256 - len(palette)):
        table += bytes(colour)
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + table)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for indices in frames:
        data += b"\x21\xF9\x04" + bytes([(2 << 2) | 1]) + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, width, height, 0)
        data += b"\x08" + sub_blocks(lzw(8, indices))
    data += b"\x3B"
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(bytes(data))
