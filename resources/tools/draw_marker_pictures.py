#!/usr/bin/env python3
"""Draws the scan-marker glyph pictures of the 3-D view into data/res/pic.

Each picture is a small 8-bit RGBA PNG of our own: round marker targets in
the colour of their state, the grey back face, and the photo points. Written
with the standard library only (zlib), anti-aliased by 4 x 4 supersampling.

Run from anywhere: python3 resources/tools/draw_marker_pictures.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "data", "res", "pic"))
SIZE = 32
SUB = 4

GRAY = (178, 178, 178)
RED = (255, 85, 87)
GREEN = (46, 204, 113)
BACK = (90, 90, 90)
WHITE = (255, 255, 255)
DARK = (40, 40, 40)


def ring_target(colour):
    """A marker target: a coloured ring around a white dot, clear between."""
    def shade(d, x, y):
        if d <= 4.5:
            return WHITE + (255,)
        if 9.0 <= d <= 14.5:
            return colour + (255,)
        return None
    return shade


def back_face():
    def shade(d, x, y):
        if d <= 14.5:
            return BACK + (200,)
        return None
    return shade


def photo_point(colour):
    """A filled dot with a dark rim."""
    def shade(d, x, y):
        if d <= 10.0:
            return colour + (255,)
        if d <= 13.0:
            return DARK + (255,)
        return None
    return shade


def photo_plus():
    """A white disc with a dark plus sign."""
    def shade(d, x, y):
        if d > 14.5:
            return None
        if (abs(x) <= 1.6 and abs(y) <= 9.0) or (abs(y) <= 1.6 and abs(x) <= 9.0):
            return DARK + (255,)
        return WHITE + (255,)
    return shade


def render(shade):
    rows = []
    c = SIZE / 2.0
    for py in range(SIZE):
        row = bytearray([0])  # filter byte: none
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SUB):
                for sx in range(SUB):
                    x = px + (sx + 0.5) / SUB - c
                    y = py + (sy + 0.5) / SUB - c
                    p = shade((x * x + y * y) ** 0.5, x, y)
                    if p is not None:
                        a = p[3] / 255.0
                        for k in range(3):
                            acc[k] += p[k] * a
                        acc[3] += a
            n = SUB * SUB
            alpha = acc[3] / n
            if acc[3] > 0:
                rgb = [int(round(acc[k] / acc[3])) for k in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [int(round(alpha * 255))])
        rows.append(bytes(row))
    return b"".join(rows)


def write_png(path, raw):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


PICTURES = {
    "icon_frame_gray.png": ring_target(GRAY),
    "icon_frame_red.png": ring_target(RED),
    "icon_frame_green.png": ring_target(GREEN),
    "icon_frame_back.png": back_face(),
    "icon_photo_point_red.png": photo_point(RED),
    "icon_photo_point.png": photo_point(WHITE),
    "icon_photo_plus.png": photo_plus(),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, shade in PICTURES.items():
        write_png(os.path.join(OUT, name), render(shade))
        print(os.path.join(OUT, name))


if __name__ == "__main__":
    main()
