#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws Therminel's icons: the program icon (a disk platter with a
thermometer in front) and the main window's own icon (a thermometer beside a
temperature curve). Writes PNGs of 48 to 256 pixels with anti-aliasing, the
32x32 pictures with the 16-colour palette below (as 4-bit PNG and ICO).

Standard library only. Run from anywhere: python3 make_icons.py [out_dir]
"""
import math
import os
import struct
import sys
import zlib

# The 16 colours of the small pictures (index 0 is transparent).
PALETTE = [
    (0, 0, 0),        # transparent
    (0x2E, 0x32, 0x36),  # graphite, darkest
    (0x4A, 0x4F, 0x55),  # graphite
    (0x6B, 0x71, 0x78),  # graphite, light
    (0x8C, 0x93, 0x9A),  # arm grey
    (0xAA, 0xB1, 0xB8),  # platter ring
    (0xC9, 0xCE, 0xD3),  # platter
    (0xE8, 0xEB, 0xEE),  # highlight
    (0xFF, 0xFF, 0xFF),  # white
    (0xE0, 0x30, 0x2A),  # mercury red
    (0x9C, 0x1F, 0x1A),  # dark red
    (0x35, 0xC6, 0xE8),  # aqua
    (0x1B, 0x8F, 0xB0),  # dark aqua
    (0x00, 0x00, 0x00),  # black
    (0xF0, 0x9C, 0x98),  # light red
    (0xB8, 0xE9, 0xF5),  # light aqua
]


def hexc(i):
    return PALETTE[i]


# Shapes on a 256 x 256 design grid; each returns True where it covers (x, y).
def rrect(x0, y0, x1, y1, r):
    def f(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return f


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def capsule(ax, ay, bx, by, w):
    r = w / 2.0
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy

    def f(x, y):
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= r * r
    return f


def polyline(points, w):
    parts = [capsule(*points[i], *points[i + 1], w) for i in range(len(points) - 1)]
    return lambda x, y: any(p(x, y) for p in parts)


def thermometer(cx, top, bottom, level, scale=1.0):
    """Glass, mercury and bulb of a thermometer standing at x = cx."""
    s = scale
    return [
        (capsule(cx, top, cx, bottom, 44 * s), 1),
        (circle(cx, bottom + 6 * s, 34 * s), 1),
        (capsule(cx, top, cx, bottom, 32 * s), 8),
        (circle(cx, bottom + 6 * s, 26 * s), 8),
        (capsule(cx, level, cx, bottom, 16 * s), 9),
        (circle(cx, bottom + 6 * s, 19 * s), 9),
        (circle(cx - 6 * s, bottom, 6 * s), 14),
        (capsule(cx + 26 * s, top + 18 * s, cx + 36 * s, top + 18 * s, 6 * s), 1),
        (capsule(cx + 26 * s, top + 44 * s, cx + 36 * s, top + 44 * s, 6 * s), 1),
        (capsule(cx + 26 * s, top + 70 * s, cx + 36 * s, top + 70 * s, 6 * s), 1),
    ]


def program_icon():
    return [
        (rrect(14, 14, 242, 242, 34), 1),
        (rrect(22, 22, 234, 234, 28), 2),
        (rrect(22, 22, 234, 60, 28), 3),
        (rrect(22, 40, 234, 234, 0), 2),
        (circle(112, 128, 88), 3),
        (circle(112, 128, 82), 6),
        (circle(112, 128, 58), 5),
        (circle(112, 128, 52), 6),
        (circle(112, 128, 20), 3),
        (circle(112, 128, 9), 7),
        (capsule(92, 92, 76, 108, 8), 7),
        (capsule(204, 214, 150, 150, 16), 4),
        (circle(204, 214, 14), 3),
        (circle(48, 214, 10), 12),
        (circle(48, 214, 7), 11),
    ] + thermometer(192, 44, 170, 96)


def window_icon():
    return [
        (rrect(14, 30, 242, 226, 26), 1),
        (rrect(22, 38, 234, 218, 20), 7),
        (rrect(96, 64, 214, 192, 0), 8),
        (capsule(96, 160, 214, 160, 3), 6),
        (capsule(96, 128, 214, 128, 3), 6),
        (capsule(96, 96, 214, 96, 3), 6),
        (polyline([(104, 172), (132, 140), (158, 152), (184, 104), (206, 82)], 14), 12),
        (polyline([(104, 172), (132, 140), (158, 152), (184, 104), (206, 82)], 8), 11),
        (circle(184, 104, 9), 12),
    ] + thermometer(56, 54, 168, 96, 0.9)


def render(shapes, size, samples):
    """RGBA rows: each pixel the average of samples x samples points."""
    rows = []
    k = 256.0 / size
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) * k
                    y = (py + (sy + 0.5) / samples) * k
                    colour = None
                    for shape, index in shapes:
                        if shape(x, y):
                            colour = index
                    if colour is not None:
                        r, g, b = hexc(colour)
                        acc[0] += r
                        acc[1] += g
                        acc[2] += b
                        acc[3] += 1
            n = samples * samples
            if acc[3] == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]),
                            round(255 * acc[3] / n)))
        rows.append(row)
    return rows


def quantise(rows):
    """Nearest palette index per pixel; coverage below half is transparent."""
    out = []
    for row in rows:
        q = []
        for r, g, b, a in row:
            if a < 128:
                q.append(0)
                continue
            best = min(range(1, 16), key=lambda i: (PALETTE[i][0] - r) ** 2 + (PALETTE[i][1] - g) ** 2
                       + (PALETTE[i][2] - b) ** 2)
            q.append(best)
        out.append(q)
    return out


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png_rgba(path, rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in rows)
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def pack4(row):
    return bytes((row[i] << 4) | (row[i + 1] if i + 1 < len(row) else 0) for i in range(0, len(row), 2))


def write_png_indexed(path, q):
    h, w = len(q), len(q[0])
    raw = b"".join(b"\0" + pack4(row) for row in q)
    plte = bytes(c for rgb in PALETTE for c in rgb)
    trns = bytes([0] + [255] * 15)
    data = (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 4, 3, 0, 0, 0))
            + png_chunk(b"PLTE", plte) + png_chunk(b"tRNS", trns)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def write_ico_4bit(path, q):
    """One 32x32 image, 4 bits per pixel, with its AND mask."""
    h, w = len(q), len(q[0])
    xor_stride = ((w * 4 + 31) // 32) * 4
    and_stride = ((w + 31) // 32) * 4
    xor = b"".join(pack4(row).ljust(xor_stride, b"\0") for row in reversed(q))
    mask_rows = []
    for row in reversed(q):
        bits = bytearray(and_stride)
        for x, index in enumerate(row):
            if index == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask_rows.append(bytes(bits))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 4, 0, len(xor) + len(mask_rows) * and_stride, 0, 0, 16, 0)
    image = header + palette + xor + b"".join(mask_rows)
    entry = struct.pack("<BBBBHHII", w % 256, h % 256, 16, 0, 1, 4, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1) + entry + image)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    small = quantise(render(program_icon(), 32, 4))
    write_png_indexed(os.path.join(out, "therminel-32.png"), small)
    write_ico_4bit(os.path.join(out, "therminel.ico"), small)
    window = quantise(render(window_icon(), 32, 4))
    write_png_indexed(os.path.join(out, "therminel-window.png"), window)
    write_ico_4bit(os.path.join(out, "therminel-window.ico"), window)
    for size in (48, 64, 128, 256):
        samples = 4 if size <= 64 else 3
        write_png_rgba(os.path.join(out, "therminel-%d.png" % size), render(program_icon(), size, samples))


if __name__ == "__main__":
    main()
