#!/usr/bin/env python3
"""Draws the accessory windows' pictures and writes ../accessorydialogs.qrc.

Every picture is a small SVG drawing of our own, rendered to PNG with
resources/tools/rasterise.cpp (built on the fly with g++ and Qt); the spinner
is an animated GIF made from rendered frames with ImageMagick's convert.

Run from anywhere: python3 source/ui/accessories/dialogs/res/draw_pictures.py
"""
import math
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", ".."))
RASTERISE = os.path.join(ROOT, "resources", "tools", "rasterise.cpp")

ACCENT = "#FF5557"
GREEN = "#6DD400"
CARD = "#333333"
CARD_HOVER = "#3D3D3D"
GREY = "#8C8C8C"
LIGHT = "#CCCCCC"
WHITE = "#FFFFFF"


def svg(body, w, h):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>\n'
            % (w, h, w, h, body))


# ---- the three accessories, drawn in a 191 x 140 card

def dual_axis_table(c):
    # A tilting plate on a yoke over a round base.
    return ('<ellipse cx="95.5" cy="104" rx="44" ry="10" fill="none" stroke="%s" stroke-width="3"/>'
            '<path d="M62 104 L62 112 Q95.5 126 129 112 L129 104" fill="none" stroke="%s" stroke-width="3"/>'
            '<path d="M70 96 L70 62 M121 96 L121 62" stroke="%s" stroke-width="4" stroke-linecap="round"/>'
            '<g transform="rotate(-14 95.5 60)"><rect x="58" y="54" width="75" height="10" rx="3" fill="%s"/></g>'
            '<circle cx="95.5" cy="60" r="5" fill="%s"/>' % (c, c, c, c, CARD))


def stabiliser(c):
    # A hand grip with a gimbal arm holding a phone-sized clamp.
    return ('<rect x="86" y="70" width="19" height="50" rx="8" fill="none" stroke="%s" stroke-width="3"/>'
            '<circle cx="95.5" cy="84" r="4" fill="%s"/>'
            '<path d="M95.5 70 L95.5 58 L124 58 L124 40" fill="none" stroke="%s" stroke-width="4" '
            'stroke-linecap="round" stroke-linejoin="round"/>'
            '<rect x="78" y="24" width="58" height="18" rx="3" fill="none" stroke="%s" stroke-width="3"/>'
            % (c, c, c, c))


def large_table(c):
    # A wide, low platform a person stands on.
    return ('<ellipse cx="95.5" cy="92" rx="62" ry="16" fill="none" stroke="%s" stroke-width="3"/>'
            '<path d="M33.5 92 L33.5 102 Q95.5 130 157.5 102 L157.5 92" fill="none" stroke="%s" stroke-width="3"/>'
            '<circle cx="95.5" cy="36" r="8" fill="none" stroke="%s" stroke-width="3"/>'
            '<path d="M95.5 46 L95.5 78 M82 56 L109 56 M95.5 78 L86 90 M95.5 78 L105 90" stroke="%s" '
            'stroke-width="3" stroke-linecap="round"/>' % (c, c, c, c))


def card(drawing, state):
    back = CARD_HOVER if state == "hover" else CARD
    colour = {"normal": GREY, "hover": LIGHT, "select": WHITE}[state]
    body = '<rect x="0" y="0" width="191" height="140" rx="4" fill="%s"/>' % back
    if state == "select":
        body += ('<rect x="1" y="1" width="189" height="138" rx="4" fill="none" stroke="%s" stroke-width="2"/>'
                 '<circle cx="173" cy="18" r="9" fill="%s"/>'
                 '<polyline points="168.5,18 172,21.5 177.5,14.5" fill="none" stroke="%s" stroke-width="2" '
                 'stroke-linecap="round" stroke-linejoin="round"/>' % (ACCENT, ACCENT, WHITE))
    return svg(body + drawing(colour), 191, 140)


# ---- small pictures

def small(drawing, colour, size=28):
    scale = size / 191.0
    # The accessory drawn into a square, centred on its card's middle.
    return svg('<rect width="%d" height="%d" rx="4" fill="%s"/>'
               '<g transform="translate(%g %g) scale(%g)">%s</g>'
               % (size, size, CARD, -(191 - 140) / 2 * scale, 0, scale, drawing(colour)), size, size)


def more(colour):
    return svg(''.join('<circle cx="%g" cy="7" r="1.6" fill="%s"/>' % (x, colour) for x in (2.5, 7, 11.5)), 14, 14)


def refresh(colour):
    return svg('<path d="M10.2 4.2 A4.5 4.5 0 1 0 10.5 7.8" fill="none" stroke="%s" stroke-width="1.5" '
               'stroke-linecap="round"/><polyline points="10.8,1.6 10.4,4.6 7.4,4.2" fill="none" stroke="%s" '
               'stroke-width="1.4" stroke-linecap="round" stroke-linejoin="round"/>' % (colour, colour), 12, 12)


def bluetooth_off():
    return svg('<circle cx="45" cy="45" r="42" fill="#3A3A3A"/>'
               '<polyline points="30,32 58,56 44,68 44,22 58,34 30,58" fill="none" stroke="%s" stroke-width="5" '
               'stroke-linecap="round" stroke-linejoin="round"/>'
               '<path d="M22 22 L68 68" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % (LIGHT, ACCENT),
               90, 90)


def spinner_frame(step, steps=8):
    dots = []
    for i in range(steps):
        a = 2 * math.pi * i / steps
        alpha = 0.25 + 0.75 * (((i - step) % steps) / (steps - 1))
        dots.append('<circle cx="%.2f" cy="%.2f" r="1.8" fill="%s" fill-opacity="%.2f"/>'
                    % (9 + 6 * math.sin(a), 9 - 6 * math.cos(a), WHITE, alpha))
    return svg(''.join(dots), 18, 18)


def pictures():
    out = {}
    kinds = {"rotarytable": dual_axis_table, "stabiliser": stabiliser, "largetable": large_table}
    for name, drawing in kinds.items():
        out["icon/button/icon_device_%s.png" % name] = (card(drawing, "normal"), 191, 140)
        out["icon/button/img_device_%s_hover.png" % name] = (card(drawing, "hover"), 191, 140)
        out["icon/button/img_device_%s_select.png" % name] = (card(drawing, "select"), 191, 140)
    for name, drawing in (("zhuanPart", dual_axis_table), ("statePart", stabiliser), ("humanTable", large_table)):
        out["icon/tip/%s.png" % name] = (small(drawing, GREY), 28, 28)
        out["icon/tip/%sConnected.png" % name] = (small(drawing, GREEN), 28, 28)
    out["icon/tip/partMore.png"] = (more(GREY), 14, 14)
    out["icon/tip/partMoreHover.png"] = (more(WHITE), 14, 14)
    out["icon/button/devResetBtn.png"] = (refresh(GREY), 12, 12)
    out["icon/button/devResetBtnHover.png"] = (refresh(WHITE), 12, 12)
    out["icon/tip/btNotOpen.png"] = (bluetooth_off(), 90, 90)
    return out


def main():
    work = tempfile.mkdtemp()
    try:
        exe = os.path.join(work, "rasterise")
        flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "Qt5Gui", "Qt5Svg"],
                                        universal_newlines=True).split()
        subprocess.check_call(["g++", "-std=c++17", "-fPIC", RASTERISE, "-o", exe] + flags)
        args = []
        files = []
        for i, (target, (text, w, h)) in enumerate(sorted(pictures().items())):
            source = os.path.join(work, "%d.svg" % i)
            with open(source, "w") as f:
                f.write(text)
            os.makedirs(os.path.dirname(os.path.join(HERE, target)), exist_ok=True)
            args += [source, os.path.join(HERE, target), str(w), str(h)]
            files.append(target)
        frames = []
        for step in range(8):
            source = os.path.join(work, "f%d.svg" % step)
            with open(source, "w") as f:
                f.write(spinner_frame(step))
            frames.append(os.path.join(work, "f%d.png" % step))
            args += [source, frames[-1], "18", "18"]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.check_call([exe] + args, env=env)
        os.makedirs(os.path.join(HERE, "gif"), exist_ok=True)
        subprocess.check_call(["convert", "-delay", "10", "-loop", "0", "-dispose", "previous"] + frames
                              + [os.path.join(HERE, "gif", "loading.gif")])
        files.append("gif/loading.gif")
        files.append("qss/accessorydialogs.qss")
        with open(os.path.join(HERE, "..", "accessorydialogs.qrc"), "w") as f:
            f.write('<RCC>\n  <qresource prefix="/">\n')
            for name in sorted(files):
                f.write("    <file>res/%s</file>\n" % name)
            f.write("  </qresource>\n</RCC>\n")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
