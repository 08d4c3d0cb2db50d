#!/usr/bin/env python3
"""Draws the view container's pictures and registers them in
resources/base/nlbase.qrc.

The model title's close button, the near/far camera switch and its panel,
the context menu's check marks, and the alignment guide's animation (a
cursor that Alt-clicks a point and leaves a red mark). Small SVG drawings of
our own; .png targets and the .gif frames are rendered with rasterise.cpp,
the animation put together with ImageMagick's convert, as the widget kit's
pictures are (draw_kit_pictures.py, whose helpers and qrc writer this uses).

Run from anywhere: python3 resources/tools/draw_container_pictures.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_kit_pictures as kit  # noqa: E402

BASE = kit.BASE


def camera(colour, near):
    # A camera body with its lens; the near camera's lens is larger.
    r = 5.5 if near else 3.5
    return ('<rect x="5" y="10" width="26" height="18" rx="3" fill="none" stroke="%s" stroke-width="2"/>'
            '<path d="M13 10 L15 6 H21 L23 10" fill="none" stroke="%s" stroke-width="2" stroke-linejoin="round"/>'
            '<circle cx="18" cy="19" r="%g" fill="none" stroke="%s" stroke-width="2"/>' % (colour, colour, r, colour))


def guide_frame(i, n):
    # The cursor moves to the model point, presses (the ring), and the point
    # turns red once it is picked.
    t = i / float(n - 1)
    x = 20 + (60 - 20) * min(1.0, t * 1.6)
    y = 60 + (36 - 60) * min(1.0, t * 1.6)
    picked = t > 0.7
    body = ('<rect width="120" height="80" rx="6" fill="#383838"/>'
            '<ellipse cx="60" cy="40" rx="34" ry="22" fill="#5A5A5A"/>'
            '<circle cx="60" cy="36" r="4" fill="%s"/>' % (kit.ACCENT if picked else kit.LIGHT))
    if 0.55 < t <= 0.8:
        body += '<circle cx="60" cy="36" r="9" fill="none" stroke="%s" stroke-width="1.5"/>' % kit.WHITE
    body += ('<path d="M%g %g l0 14 l4 -4 l3 6 l2 -1 l-3 -6 l5 0 Z" fill="%s" stroke="#222" stroke-width="0.8"/>'
             % (x, y, kit.WHITE))
    body += ('<text x="8" y="74" font-family="sans-serif" font-size="10" fill="%s">Alt</text>' % kit.WHITE)
    return kit.svg(body, 120, 80)


def pictures():
    p = {}
    b = "icon/button/"
    p[b + "modelClose_normal.png"] = (kit.svg(kit.cross(kit.WHITE, 2.0, 7, 17), 20, 20, 24, 24), 20, 20)
    p[b + "modelClose_hover.png"] = (kit.svg(kit.circle_mark(kit.ACCENT, kit.cross(kit.WHITE, 2.0, 8, 16)),
                                             20, 20, 24, 24), 20, 20)
    p[b + "icon_camera_far.svg"] = (kit.svg(camera(kit.WHITE, False), 36, 36), 36, 36)
    p[b + "icon_camera_near.svg"] = (kit.svg(camera(kit.ACCENT, True), 36, 36), 36, 36)
    p["svg/icon_camera_bg.svg"] = (kit.svg('<rect width="64" height="72" rx="6" fill="#3D3D3D" fill-opacity="0.85"/>',
                                           64, 72), 64, 72)
    p["svg/menuYesHover_white.svg"] = (kit.svg(kit.tick(kit.WHITE, 2.2), 12, 12, 24, 24), 12, 12)
    p["svg/rightclick_select_disable.svg"] = (kit.svg(kit.tick("#777777", 2.2), 12, 12, 24, 24), 12, 12)
    return p


def main():
    pics = pictures()
    work = tempfile.mkdtemp()
    try:
        exe = kit.build_rasteriser(work)
        jobs = []
        for i, (path, (text, w, h)) in enumerate(sorted(pics.items())):
            out = os.path.join(BASE, "res", path)
            os.makedirs(os.path.dirname(out), exist_ok=True)
            if path.endswith(".svg"):
                with open(out, "w") as fh:
                    fh.write(text)
                continue
            src = os.path.join(work, "p%d.svg" % i)
            with open(src, "w") as fh:
                fh.write(text)
            jobs += [src, out, str(w), str(h)]
        frames = []
        n = 16
        for i in range(n):
            src = os.path.join(work, "guide%d.svg" % i)
            with open(src, "w") as fh:
                fh.write(guide_frame(i, n))
            frames.append(os.path.join(work, "guide%02d.png" % i))
            jobs += [src, frames[-1], "120", "80"]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.check_call([exe] + jobs, env=env)
        gif = os.path.join(BASE, "res", "gif", "alignGuide.gif")
        subprocess.check_call(["convert", "-delay", "12", "-loop", "0", "-dispose", "previous"] + frames + [gif])
    finally:
        shutil.rmtree(work)
    kit.write_qrc()


if __name__ == "__main__":
    sys.exit(main())
