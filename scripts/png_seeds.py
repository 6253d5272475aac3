#!/usr/bin/env python3
"""Writes the tiny PNG seeds of the png_tex fuzz target into fuzz/corpus/png_tex/.

Each covers one way libpng expands pixels: 8-bit RGBA, 16-bit grey, a palette
with transparency, Adam7 interlace. Run from the repository root."""
import os
import struct
import zlib


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour, rows, interlace=0, extra=b""):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    raw = b"".join(b"\0" + r for r in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


out = "fuzz/corpus/png_tex"
os.makedirs(out, exist_ok=True)
seeds = {
    "rgba8_1x1": png(1, 1, 8, 6, [bytes([255, 128, 0, 64])]),
    "grey16_2x2": png(2, 2, 16, 0, [bytes([0, 0, 255, 255]), bytes([128, 0, 64, 0])]),
    "palette_trns_3x2": png(3, 2, 8, 3, [bytes([0, 1, 2]), bytes([2, 1, 0])],
                            extra=chunk(b"PLTE", bytes([255, 0, 0, 0, 255, 0, 0, 0, 255])) + chunk(b"tRNS", bytes([0, 128]))),
}
# Adam7: the seven passes of a 4 x 4 RGB image, rows of each pass filtered by none.
passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
raw = b""
for x0, y0, dx, dy in passes:
    cols = len(range(x0, 4, dx))
    for y in range(y0, 4, dy):
        if cols:
            raw += b"\0" + bytes((x * 60 + y * 5 + c * 20) % 256 for x in range(x0, 4, dx) for c in range(3))
ihdr = struct.pack(">IIBBBBB", 4, 4, 8, 2, 0, 0, 1)
seeds["rgb_adam7_4x4"] = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
