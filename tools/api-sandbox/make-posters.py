#!/usr/bin/env python3
"""Writes the sandbox's poster images (static/posters/*.png):

- seventeen fixed pictures (banners, avatars, a game icon, a device and a topic cover, the special
  entries' icons): colour
  gradients with a play badge, drawn with the standard library;
- one picture per video, game, topic and device record of the sample data (its title on a
  field of its own colour), video-<id>.png, game-<id>.png, topic-<id>.png and device-<id>.png,
  so that every card and detail page shows a picture of its own. They are drawn as SVG and
  rasterised with rsvg-convert (librsvg2-bin, installed by scripts/install-deps); pngquant
  shrinks them when it is installed.

With --relink the records' picture addresses in the data files are pointed at their own
posters (the files under data/member/, data/comment/ and data/share/ and the watch history
are left as they are: users' own lists keep the pictures they were saved with). Run it again after adding records or
changing a design."""

import colorsys
import hashlib
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "static", "posters")

# name, width, height, top-left colour, bottom-right colour
POSTERS = [
    ("banner-1.png", 750, 418, (18, 40, 92), (0, 170, 200)),
    ("banner-2.png", 750, 418, (90, 20, 60), (240, 120, 60)),
    ("banner-3.png", 750, 418, (20, 70, 40), (160, 210, 90)),
    # Square pictures: a user's avatar, a game's icon; a device tile; a topic cover.
    ("avatar.png", 200, 200, (250, 180, 120), (200, 90, 60)),
    # The avatar the server answers an upload with.
    ("avatar-new.png", 200, 200, (120, 200, 250), (40, 90, 200)),
    # The avatars of the other posters of the share list.
    ("avatar-2.png", 200, 200, (150, 220, 160), (30, 130, 90)),
    ("avatar-3.png", 200, 200, (230, 160, 220), (140, 50, 160)),
    ("avatar-4.png", 200, 200, (250, 230, 120), (210, 140, 20)),
    ("avatar-5.png", 200, 200, (180, 180, 200), (70, 70, 110)),
    ("game-icon.png", 180, 180, (30, 30, 60), (120, 60, 200)),
    ("device.png", 480, 320, (60, 60, 60), (200, 200, 210)),
    ("topic.png", 640, 320, (10, 60, 90), (250, 200, 80)),
    # The square icons of the special entries.
    ("special-1.png", 160, 160, (230, 90, 40), (250, 190, 60)),
    ("special-2.png", 160, 160, (30, 110, 200), (90, 200, 240)),
    ("special-3.png", 160, 160, (40, 150, 90), (150, 220, 120)),
    ("special-4.png", 160, 160, (120, 60, 190), (220, 130, 230)),
    ("special-5.png", 160, 160, (200, 40, 80), (250, 120, 140)),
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


DATA = os.path.join(HERE, "data")
POSTER_URL = "${BASE_URL}static/posters/"
SKIPPED_FOLDERS = ("member", "comment", "share")
SKIPPED_FILES = ("video/history-list.json",)

# kind: (id key, title keys, picture key, width, height)
KINDS = {
    "video": ("video_id", ("name",), "img", 640, 360),
    "game": ("app_id", ("name",), "logo_url", 240, 240),
    "topic": ("topic_id", ("topic_name", "brand_name", "title"), "img", 640, 320),
    "device": ("device_id", ("device_name", "title"), "img", 480, 320),
}


def kind_of(record):
    """The kind of a record of the sample data, or None."""
    if "video_id" in record and "name" in record:
        return "video"
    if "app_id" in record and "name" in record:
        return "game"
    if "device_id" in record:
        return "device"
    if "topic_id" in record and any(k in record for k in KINDS["topic"][1]):
        return "topic"
    return None


def title_of(record, kind):
    for key in KINDS[kind][1]:
        if isinstance(record.get(key), str) and record[key]:
            return record[key]
    return ""


def colour_of(kind, ident):
    digest = hashlib.md5(f"{kind}-{ident}".encode()).digest()
    hue = digest[0] / 255.0
    top = colorsys.hsv_to_rgb(hue, 0.65, 0.55)
    bottom = colorsys.hsv_to_rgb((hue + 0.08) % 1.0, 0.75, 0.9)
    as_hex = lambda c: "#%02x%02x%02x" % tuple(round(v * 255) for v in c)
    return as_hex(top), as_hex(bottom)


def lines_of(title, per_line, most):
    """The title cut into lines of at most `per_line` characters (Chinese text has no spaces)."""
    lines = [title[i:i + per_line] for i in range(0, len(title), per_line)] or [""]
    if len(lines) > most:
        lines = lines[:most]
        lines[-1] = lines[-1][:-1] + "…"
    return lines


def record_svg(kind, ident, title):
    _, _, _, w, h = KINDS[kind]
    top, bottom = colour_of(kind, ident)
    size = round(min(w, h) * (0.13 if kind != "game" else 0.15))
    per_line = max(3, int(w * 0.86 / size))
    lines = lines_of(title, per_line, 3)
    first = h / 2 - (len(lines) - 1) * size * 0.65
    text = "".join(
        f'<text x="{w / 2}" y="{first + i * size * 1.3 + size * 0.35:.1f}" text-anchor="middle" '
        f'font-family="WenQuanYi Micro Hei, sans-serif" font-size="{size}" font-weight="bold" '
        f'fill="#ffffff">{escape(line)}</text>'
        for i, line in enumerate(lines))
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient></defs>'
            f'<rect width="{w}" height="{h}" fill="url(#g)"/>'
            f'<circle cx="{w * 0.86:.1f}" cy="{h * 0.2:.1f}" r="{min(w, h) * 0.32:.1f}" fill="#ffffff" fill-opacity="0.08"/>'
            f'<rect x="0" y="{h * 0.78:.1f}" width="{w}" height="{h * 0.22:.1f}" fill="#000000" fill-opacity="0.18"/>'
            f'{text}</svg>')


def data_files():
    for root, folders, files in os.walk(DATA):
        folders.sort()
        for name in sorted(files):
            if name.endswith(".json"):
                yield os.path.join(root, name)


def walk(node, visit):
    if isinstance(node, dict):
        visit(node)
        for value in node.values():
            walk(value, visit)
    elif isinstance(node, list):
        for value in node:
            walk(value, visit)


def records():
    """(kind, id) -> title of every record of the sample data."""
    found = {}

    def visit(record):
        kind = kind_of(record)
        if not kind:
            return
        ident = record.get(KINDS[kind][0])
        if isinstance(ident, (str, int)) and str(ident):
            found.setdefault((kind, str(ident)), title_of(record, kind))

    for path in data_files():
        with open(path, encoding="utf-8") as f:
            walk(json.load(f), visit)
    return found


def write_record_posters(found):
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        sys.exit("make-posters.py: rsvg-convert is missing (apt-get install librsvg2-bin)")
    quant = shutil.which("pngquant")
    with tempfile.TemporaryDirectory() as tmp:
        for (kind, ident), title in sorted(found.items()):
            svg = os.path.join(tmp, "poster.svg")
            with open(svg, "w", encoding="utf-8") as f:
                f.write(record_svg(kind, ident, title))
            target = os.path.join(OUT, f"{kind}-{ident}.png")
            subprocess.run([rsvg, svg, "-o", target], check=True)
            if quant:
                subprocess.run([quant, "--force", "--skip-if-larger", "--ext", ".png", "64", target],
                               check=False)


def relink():
    """Points every record's picture at its own poster, keeping each file's indentation."""
    for path in data_files():
        relative = os.path.relpath(path, DATA)
        if relative.split(os.sep)[0] in SKIPPED_FOLDERS or relative in SKIPPED_FILES:
            continue
        with open(path, encoding="utf-8") as f:
            text = f.read()
        document = json.loads(text)
        indent = next((i for i in (2, 1, 4)
                       if json.dumps(document, indent=i, ensure_ascii=False) == text.rstrip("\n")), None)
        if indent is None:
            continue
        changed = False

        def visit(record):
            nonlocal changed
            kind = kind_of(record)
            if not kind:
                return
            id_key, _, picture, _, _ = KINDS[kind]
            ident = record.get(id_key)
            if picture not in record or not isinstance(ident, (str, int)) or not str(ident):
                return
            url = f"{POSTER_URL}{kind}-{ident}.png"
            if record[picture] != url:
                record[picture] = url
                changed = True

        walk(document, visit)
        if changed:
            with open(path, "w", encoding="utf-8") as f:
                f.write(json.dumps(document, indent=indent, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for poster in POSTERS:
        write(*poster)
    write_record_posters(records())
    if "--relink" in sys.argv[1:]:
        relink()
