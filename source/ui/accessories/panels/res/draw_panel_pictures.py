#!/usr/bin/env python3
"""Draws the pictures of the turntable windows.

The turntable picture of the dual-axis panel (a base and the tilting plate
drawn over it) and the two help animations of the automatic scan settings
(the interval angle seen from above, the tilt seen from the side; written
to data/res/gif, which is copied beside the program). SVG
drawings of our own, rendered with resources/tools/rasterise.cpp; the
animations are joined with ImageMagick's convert.

Run from anywhere: python3 source/ui/accessories/panels/res/draw_panel_pictures.py
"""
import math
import os
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "..", "resources", "tools"))
# The animations are program data: they lie beside the program.
DATA_GIF = os.path.normpath(os.path.join(HERE, "..", "..", "..", "..", "..", "data", "res", "gif"))

ACCENT = "#FF5557"
LIGHT = "#D8D8D8"
MID = "#9A9A9A"
DARK = "#2E2E2E"
BODY = "#474747"


def svg(body, w, h):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">%s</svg>\n'
            % (w, h, w, h, body))


def base_picture():
    # 160 x 70: the housing with the tilt axle at its top.
    return svg('<path d="M30 24 L130 24 L150 66 L10 66 Z" fill="%s" stroke="%s" stroke-width="2"/>'
               '<rect x="62" y="6" width="36" height="22" rx="4" fill="%s"/>'
               '<circle cx="80" cy="12" r="5" fill="%s"/>'
               '<rect x="40" y="46" width="80" height="6" rx="3" fill="%s"/>'
               % (MID, LIGHT, LIGHT, ACCENT, DARK), 160, 70)


def upper_picture():
    # 220 x 60: the turning plate with an object on it; it tilts about the
    # middle of its lower edge.
    return svg('<ellipse cx="110" cy="46" rx="104" ry="11" fill="%s" stroke="%s" stroke-width="2"/>'
               '<ellipse cx="110" cy="42" rx="104" ry="11" fill="%s"/>'
               '<path d="M92 40 L96 10 L124 10 L128 40 Z" fill="%s"/>'
               '<ellipse cx="110" cy="10" rx="14" ry="4" fill="%s"/>'
               % (MID, LIGHT, LIGHT, ACCENT, "#FF8A8B"), 220, 60)


def turn_frame(angle):
    # The plate seen from above with the object's mark moved by the interval
    # angle; the swept angle in red.
    cx, cy, r = 140, 88, 70
    a0 = math.radians(-90)
    a1 = math.radians(-90 + angle)
    x0, y0 = cx + r * math.cos(a0), cy + r * math.sin(a0)
    x1, y1 = cx + r * math.cos(a1), cy + r * math.sin(a1)
    large = 1 if angle > 180 else 0
    sweep = ('<path d="M%g %g L%g %g A%g %g 0 %d 1 %g %g Z" fill="%s" fill-opacity="0.45"/>'
             % (cx, cy, x0, y0, r, r, large, x1, y1, ACCENT)) if angle > 0 else ""
    return svg('<rect width="280" height="175" fill="%s"/>'
               '<circle cx="%d" cy="%d" r="%d" fill="%s" stroke="%s" stroke-width="3"/>%s'
               '<circle cx="%g" cy="%g" r="8" fill="%s"/>'
               '<circle cx="%d" cy="%d" r="4" fill="%s"/>'
               % (BODY, cx, cy, r, MID, LIGHT, sweep, x1, y1, ACCENT, cx, cy, DARK), 280, 175)


def tilt_frame(tilt):
    # The side view: the base and the plate tilted by the angle.
    return svg('<rect width="280" height="175" fill="%s"/>'
               '<path d="M95 110 L185 110 L205 160 L75 160 Z" fill="%s"/>'
               '<g transform="rotate(%g 140 104)">'
               '<rect x="50" y="96" width="180" height="10" rx="4" fill="%s"/>'
               '<path d="M126 96 L130 60 L150 60 L154 96 Z" fill="%s"/></g>'
               '<circle cx="140" cy="104" r="6" fill="%s"/>'
               % (BODY, MID, tilt, LIGHT, ACCENT, DARK), 280, 175)


def main():
    work = tempfile.mkdtemp()
    try:
        exe = os.path.join(work, "rasterise")
        flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "Qt5Svg", "Qt5Gui"], text=True).split()
        subprocess.check_call(["g++", "-std=c++17", "-fPIC", os.path.join(TOOLS, "rasterise.cpp"), "-o", exe] + flags)
        jobs = []

        def png(name, text, w, h):
            src = os.path.join(work, os.path.basename(name) + ".svg")
            with open(src, "w") as fh:
                fh.write(text)
            jobs.extend([src, name, str(w), str(h)])

        tip = os.path.join(HERE, "icon", "tip")
        gif = DATA_GIF
        os.makedirs(tip, exist_ok=True)
        os.makedirs(gif, exist_ok=True)
        png(os.path.join(tip, "partSetDown.png"), base_picture(), 160, 70)
        png(os.path.join(tip, "partSetUp.png"), upper_picture(), 220, 60)
        turns = [0, 10, 20, 30, 30, 30]
        tilts = [0, -10, -20, -30, -20, -10, 0, 10, 20, 30, 20, 10]
        turn_frames = []
        for i, a in enumerate(turns):
            turn_frames.append(os.path.join(work, "turn%02d.png" % i))
            png(turn_frames[-1], turn_frame(a), 280, 175)
        tilt_frames = []
        for i, t in enumerate(tilts):
            tilt_frames.append(os.path.join(work, "tilt%02d.png" % i))
            png(tilt_frames[-1], tilt_frame(t), 280, 175)
        subprocess.check_call([exe] + jobs, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        subprocess.check_call(["convert", "-delay", "40", "-loop", "0"] + turn_frames
                              + [os.path.join(gif, "turn_angle.gif")])
        subprocess.check_call(["convert", "-delay", "15", "-loop", "0"] + tilt_frames
                              + [os.path.join(gif, "y_angle.gif")])
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
