#!/usr/bin/env python3
"""Draws the pictures in the base of the 3-D view's frame pyramids.

Eight 64 x 64 RGBA pictures under data/res/pic: a small landscape photo in
a frame, "img_color_*" in colour (colour models), "img_white_*" in greys
(models without colour), one per pyramid state (normal, select, disable,
hover). The frame takes the state's colour of the pyramid's wireframe.
Written with the standard library only.

Run from anywhere: python3 resources/tools/draw_pyramid_pictures.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "data", "res", "pic"))
SIZE = 64
BORDER = 5

FRAME = {"normal": (153, 153, 153), "select": (31, 204, 115),
         "disable": (102, 102, 102), "hover": (255, 255, 255)}


def grey(c):
    v = int(0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2])
    return (v, v, v)


def scene(x, y, coloured):
    # y from the top. Sky, sun, two hills.
    sky = (120, 175, 230)
    sun = (250, 210, 80)
    near_hill = (70, 150, 80)
    far_hill = (110, 180, 110)
    c = sky
    if (x - 44) ** 2 + (y - 20) ** 2 <= 64:
        c = sun
    if y > 44 - 10 * (1 - abs(x - 20) / 24.0) and abs(x - 20) < 24:
        c = far_hill
    if y > 50 - 8 * (1 - abs(x - 42) / 22.0) and abs(x - 42) < 22:
        c = near_hill
    if y > 52:
        c = near_hill
    return c if coloured else grey(c)


def picture(state, coloured):
    rows = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            edge = min(x, y, SIZE - 1 - x, SIZE - 1 - y)
            if edge < BORDER:
                c = FRAME[state]
            else:
                c = scene(x, y, coloured)
                if state == "disable":
                    c = tuple(int(0.45 * v + 30) for v in grey(c))
                elif state == "hover":
                    c = tuple(min(255, int(v * 0.7 + 80)) for v in c)
            row += bytes(c) + b"\xff"
        rows.append(bytes(row))
    return rows


def write_png(path, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xffffffff)
    raw = b"".join(b"\x00" + r for r in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    for prefix, coloured in (("img_color_", True), ("img_white_", False)):
        for state in ("normal", "select", "disable", "hover"):
            path = os.path.join(OUT, prefix + state + ".png")
            write_png(path, picture(state, coloured))
            print(path)


if __name__ == "__main__":
    main()
