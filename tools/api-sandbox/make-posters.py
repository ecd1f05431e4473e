#!/usr/bin/env python3
"""Writes the sandbox's poster images (static/posters/*.png): colour gradients with a play
badge, so that banners and video cards have a picture to load. Standard library only; run it
again after changing a design."""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "static", "posters")

# name, width, height, top-left colour, bottom-right colour
POSTERS = [
    ("banner-1.png", 750, 418, (18, 40, 92), (0, 170, 200)),
    ("banner-2.png", 750, 418, (90, 20, 60), (240, 120, 60)),
    ("banner-3.png", 750, 418, (20, 70, 40), (160, 210, 90)),
    ("video-12.png", 640, 360, (40, 30, 80), (220, 80, 140)),
    # Square pictures: a user's avatar, a game's icon; a device tile; a topic cover.
    ("avatar.png", 200, 200, (250, 180, 120), (200, 90, 60)),
    # The avatar the server answers an upload with.
    ("avatar-new.png", 200, 200, (120, 200, 250), (40, 90, 200)),
    ("game-icon.png", 180, 180, (30, 30, 60), (120, 60, 200)),
    ("device.png", 480, 320, (60, 60, 60), (200, 200, 210)),
    ("topic.png", 640, 320, (10, 60, 90), (250, 200, 80)),
]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pixel(x, y, w, h, a, b):
    t = (x / w + y / h) / 2
    colour = [round(a[i] + (b[i] - a[i]) * t) for i in range(3)]
    # A round badge with a play triangle in the middle.
    cx, cy, r = w / 2, h / 2, h / 6
    d = math.hypot(x - cx, y - cy)
    if d <= r:
        inside = (x - cx + r * 0.35) >= 0 and abs(y - cy) <= (r * 0.45) * (1 - (x - cx + r * 0.35) / (r * 0.95))
        colour = [255, 255, 255] if inside else [round(c * 0.35 + 255 * 0.25) for c in colour]
    elif d <= r + 3:
        colour = [255, 255, 255]
    return bytes(colour)


def write(name, w, h, a, b):
    rows = []
    previous = bytes(3 * w)
    for y in range(h):
        row = b"".join(pixel(x, y, w, h, a, b) for x in range(w))
        # Filter "up": each byte minus the one above, which the gradients make small.
        rows.append(b"\x02" + bytes((row[i] - previous[i]) & 0xFF for i in range(len(row))))
        previous = row
    data = zlib.compress(b"".join(rows), 9)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", data)
    png += chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for poster in POSTERS:
        write(*poster)
