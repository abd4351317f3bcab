#!/usr/bin/env python3
"""Draws the program icon: oskelu.ico with 32-bit images of 256 to 16 pixels.

The 256-pixel image is stored as PNG, the others as 32-bit BGRA bitmaps.
Run it again after changing the drawing: python3 make_icon.py oskelu.ico
"""
import struct
import sys
import zlib

SIZES = [256, 128, 64, 48, 32, 24, 16]
SAMPLES = 4  # per axis, for smooth edges


def inside_rounded_square(x, y, radius):
    # Unit square [0, 1]^2 with rounded corners.
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_play_triangle(x, y):
    # Points right, slightly right of centre so it looks centred.
    ax, ay, bx, by, cx, cy = 0.38, 0.28, 0.38, 0.72, 0.74, 0.50
    def side(px, py, qx, qy):
        return (qx - px) * (y - py) - (qy - py) * (x - px)
    d1, d2, d3 = side(ax, ay, bx, by), side(bx, by, cx, cy), side(cx, cy, ax, ay)
    return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)


def pixel(px, py, size):
    top = (0x2b, 0xc4, 0xc1)     # teal
    bottom = (0x6c, 0x4c, 0xe0)  # violet
    covered = 0
    white = 0
    colour = [0.0, 0.0, 0.0]
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if not inside_rounded_square(x, y, 0.22):
                continue
            covered += 1
            if inside_play_triangle(x, y):
                white += 1
                for i in range(3):
                    colour[i] += 255
            else:
                t = (x + y) / 2
                for i in range(3):
                    colour[i] += top[i] * (1 - t) + bottom[i] * t
    if covered == 0:
        return (0, 0, 0, 0)
    alpha = round(255 * covered / (SAMPLES * SAMPLES))
    r, g, b = (round(c / covered) for c in colour)
    return (r, g, b, alpha)


def rows(size):
    return [[pixel(x, y, size) for x in range(size)] for y in range(size)]


def png(size, image):
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in image)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(size, image):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(image) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)  # alpha decides; the AND mask stays clear
    return header + pixels + mask


def main(path):
    images = []
    for size in SIZES:
        image = rows(size)
        images.append((size, png(size, image) if size == 256 else dib(size, image)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size == 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "oskelu.ico")
