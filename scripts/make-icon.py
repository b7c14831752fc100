#!/usr/bin/env python3
"""Draws the application icon (web/app-icon.png): a rounded dark tile with a prompt and two waves."""
import math
import struct
import sys
import zlib

N = 128


def inside_rounded(x, y, r=26, pad=4):
    lo, hi = pad + r, N - pad - r
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def near_wave(x, y, base, amp, width):
    if x < 20 or x > 108:
        return False
    wy = base - amp * math.sin((x - 20) / 88 * 2 * math.pi)
    return abs(y - wy) <= width


def near_segment(x, y, ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= width


def pixel(x, y):
    if not inside_rounded(x, y):
        return (0, 0, 0, 0)
    if near_wave(x, y, 76, 12, 4):
        return (126, 174, 232, 255)
    if near_wave(x, y, 96, 12, 2.5):
        return (135, 201, 138, 230)
    if (near_segment(x, y, 34, 34, 50, 46, 3.5) or near_segment(x, y, 50, 46, 34, 58, 3.5)
            or near_segment(x, y, 58, 58, 80, 58, 3.5)):
        return (224, 224, 224, 255)
    t = y / N
    return (int(31 * (1 - t) + 14 * t), int(59 * (1 - t) + 14 * t), int(92 * (1 - t) + 18 * t), 255)


def main(out):
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(N)) for y in range(N))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "web/app-icon.png")
