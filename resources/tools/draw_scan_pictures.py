#!/usr/bin/env python3
"""Draws the pictures of the scan panel, its compact strip, the save-project
dialog and the main window's selection tools, and registers them in
resources/base/nlbase.qrc.

The scan buttons' glyphs (scan, single shot, pause, preview, point cloud,
cancel, end), the panel's switches, expand chevrons, tutorial and settings
buttons and the no-scanner picture; the new-folder button of the dialog; the
selection tool bar's icons (normal and disabled) and the cursors of the
selection tools and the smoothing brush. Small SVG drawings of our own; .png
targets are rendered with rasterise.cpp, as the widget kit's pictures are
(draw_kit_pictures.py, whose helpers and qrc writer this uses).

Run from anywhere: python3 resources/tools/draw_scan_pictures.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_kit_pictures as kit  # noqa: E402

BASE = kit.BASE
SOFT = "#CCCCCC"
TRACK_OFF = "#5C5C5C"
OUTLINE = "#1A1A1A"


def stroke(colour, width=1.8):
    return ('fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"'
            % (colour, width))


# ---- scan buttons (24 x 24 drawings, shown at 28 x 28)

def scan_glyph(colour):
    # A hand-held scanner head casting its light fan onto a row of points.
    return ('<rect x="7" y="2.5" width="10" height="5" rx="1.5" fill="%s"/>'
            '<path d="M9 7.5 L4 17.5 M15 7.5 L20 17.5" %s stroke-dasharray="2 2"/>'
            '<path d="M3 20.5 Q12 16.5 21 20.5" %s/>' % (colour, stroke(colour, 1.6), stroke(colour, 2)))


def pause_glyph(colour):
    return ('<rect x="6.5" y="5" width="3.6" height="14" rx="1.2" fill="%s"/>'
            '<rect x="13.9" y="5" width="3.6" height="14" rx="1.2" fill="%s"/>' % (colour, colour))


def preview_glyph(colour):
    # An eye: the live view of the cameras.
    return ('<path d="M2.5 12 Q12 3.5 21.5 12 Q12 20.5 2.5 12 Z" %s/>'
            '<circle cx="12" cy="12" r="3.2" fill="%s"/>' % (stroke(colour, 1.8), colour))


def ground(fill, edge=None):
    # 24 x 24 rounded button ground, stretched by the style sheet's border
    # image with 6 px corners, so one picture serves 88 x 40 and 44 x 44.
    if edge:
        return '<rect x="0.5" y="0.5" width="23" height="23" rx="4" fill="none" stroke="%s" stroke-width="1"/>' % edge
    return '<rect width="24" height="24" rx="4" fill="%s"/>' % fill


def end_glyph(colour):
    return '<rect x="6" y="6" width="12" height="12" rx="2" fill="%s"/>' % colour


def cancel_glyph(colour):
    return kit.cross(colour, 2.2, 6.5, 17.5)


# ---- panel controls

def switch(on, enabled):
    # 28 x 16 slide switch: red track with the knob right when on.
    if on:
        track, knob, x = (kit.ACCENT if enabled else "#7A3A3B"), (kit.WHITE if enabled else "#B0B0B0"), 20
    else:
        track, knob, x = (TRACK_OFF if enabled else "#4A4A4A"), (kit.LIGHT if enabled else "#6E6E6E"), 8
    return ('<rect x="0.5" y="1" width="27" height="14" rx="7" fill="%s"/>'
            '<circle cx="%d" cy="8" r="5.2" fill="%s"/>' % (track, x, knob))


def gear(colour):
    teeth = "".join('<rect x="10.6" y="2" width="2.8" height="4.5" rx="0.8" fill="%s" transform="rotate(%d 12 12)"/>'
                    % (colour, a) for a in range(0, 360, 45))
    return (teeth + '<circle cx="12" cy="12" r="6.2" fill="%s"/><circle cx="12" cy="12" r="2.6" fill="#333333"/>'
            % colour)


def tutorial(colour):
    # A play mark in a ring: watch how to connect.
    return ('<circle cx="12" cy="12" r="10" %s/>'
            '<path d="M10 8 L16 12 L10 16 Z" fill="%s" stroke="%s" stroke-width="1" stroke-linejoin="round"/>'
            % (stroke(colour, 1.8), colour, colour))


def no_scanner():
    # 160 x 120: a grey hand-held scanner and an unplugged cable.
    return ('<rect x="38" y="18" width="60" height="34" rx="10" fill="#5A5A5A"/>'
            '<rect x="46" y="26" width="12" height="12" rx="6" fill="#2E2E2E"/>'
            '<rect x="62" y="26" width="12" height="12" rx="6" fill="#2E2E2E"/>'
            '<rect x="80" y="29" width="10" height="6" rx="3" fill="#8A8A8A"/>'
            '<rect x="58" y="52" width="20" height="44" rx="6" fill="#4D4D4D"/>'
            '<path d="M68 96 V104 Q68 110 76 110 H96" fill="none" stroke="#6A6A6A" stroke-width="4" '
            'stroke-linecap="round"/>'
            '<rect x="96" y="104" width="14" height="12" rx="2" fill="#6A6A6A"/>'
            '<path d="M124 106 H134 M124 114 H134" stroke="#6A6A6A" stroke-width="3" stroke-linecap="round"/>'
            '<rect x="134" y="100" width="14" height="20" rx="2" fill="#6A6A6A"/>'
            '<path d="M114 98 L120 92 M116 110 L124 110 M114 122 L120 128" stroke="%s" stroke-width="3" '
            'stroke-linecap="round"/>' % kit.ACCENT)


def new_folder(colour):
    return ('<path d="M3 6.5 Q3 5 4.5 5 H9.5 L11.5 7 H19.5 Q21 7 21 8.5 V18 Q21 19.5 19.5 19.5 H4.5 Q3 19.5 3 18 Z" '
            '%s/><path d="M12 10 V16.5 M8.75 13.25 H15.25" %s/>' % (stroke(colour, 1.6), stroke(colour, 1.8)))


# ---- selection tool bar (24 x 24 drawings, shown at 36 x 36 and 28 x 28)

def arrow_pointer(colour, x=6, y=3, scale=1.0, filled=True):
    d = ("M{0} {1} l0 {2} l{3} -{4} l{5} {6} l{7} -{8} l-{5} -{6} l{9} 0 Z"
         .format(x, y, 15 * scale, 4 * scale, 4 * scale, 2.6 * scale, 5.2 * scale, 2 * scale, 1 * scale,
                 5.6 * scale))
    fill = colour if filled else "none"
    return '<path d="%s" fill="%s" stroke="%s" stroke-width="1.4" stroke-linejoin="round"/>' % (d, fill, colour)


def move_tool(colour):
    return arrow_pointer(colour, 8, 3, 1.05)


def rect_tool(colour):
    return '<rect x="3.5" y="4.5" width="17" height="15" rx="1" %s stroke-dasharray="3 2.2"/>' % stroke(colour, 1.8)


def polygon_tool(colour):
    return ('<path d="M4 9 L11 3.5 L20.5 8 L18 19.5 L7 20 Z" %s stroke-dasharray="3 2.2"/>' % stroke(colour, 1.8)
            + "".join('<circle cx="%g" cy="%g" r="1.6" fill="%s"/>' % (x, y, colour)
                      for x, y in [(4, 9), (11, 3.5), (20.5, 8), (18, 19.5), (7, 20)]))


def lasso_tool(colour):
    return ('<ellipse cx="12.5" cy="9.5" rx="8.5" ry="6" %s/>'
            '<path d="M7 14 Q5.5 17.5 8 19 Q10 20 9 22" %s/>'
            '<circle cx="7.2" cy="14.6" r="1.6" fill="%s"/>' % (stroke(colour, 1.8), stroke(colour, 1.6), colour))


def domain_tool(colour):
    # Two blobs joined by a thin bridge: the blob under the cursor is taken whole.
    return ('<path d="M4 7 Q4 3.5 8 4 Q11.5 4.5 11 8 Q10.5 11 7 11 Q4 11 4 7 Z" fill="%s"/>'
            '<path d="M10 9 Q13 12 14.5 13.5" %s/>'
            '<path d="M13 15 Q13 12 17 12.5 Q21 13 20.5 17 Q20 20.5 16.5 20.5 Q13 20 13 15 Z" %s/>'
            % (colour, stroke(colour, 1.6), stroke(colour, 1.8)))


def crop_tool(colour):
    # A slanted cutting plane through a box.
    return ('<path d="M5 8 L12 4.5 L19 8 V16 L12 19.5 L5 16 Z" %s/>'
            '<path d="M2.5 15.5 L21.5 7.5 L21.5 10.5 L2.5 18.5 Z" fill="%s" fill-opacity="0.55" stroke="%s" '
            'stroke-width="1.2" stroke-linejoin="round"/>' % (stroke(colour, 1.6), colour, colour))


def invert_tool(colour):
    return ('<rect x="4" y="4" width="16" height="16" rx="1.5" %s/>'
            '<path d="M4 20 L20 4 L20 18.5 Q20 20 18.5 20 Z" fill="%s"/>' % (stroke(colour, 1.8), colour))


def all_tool(colour):
    return ('<rect x="3.5" y="3.5" width="17" height="17" rx="1" %s stroke-dasharray="3 2.2"/>'
            '<rect x="7.5" y="7.5" width="9" height="9" rx="1" fill="%s"/>' % (stroke(colour, 1.8), colour))


def through_tool(colour):
    # Two stacked layers with the selection arrow passing through both.
    return ('<path d="M3 9 L12 5 L21 9 L12 13 Z" %s/>'
            '<path d="M3 14 L12 18 L21 14" %s stroke-dasharray="2.5 2"/>'
            '<path d="M12 1.5 V22.5 M9.5 20 L12 22.5 L14.5 20" %s/>'
            % (stroke(colour, 1.6), stroke(colour, 1.6), stroke(colour, 1.8)))


def smooth_tool(colour):
    # A round brush over a rough line that comes out smooth.
    return ('<path d="M2.5 19 L5 16.5 L7 19 L9 16.5 Q13 15 16 17.5 Q19 19.5 21.5 17.5" %s/>'
            '<circle cx="14" cy="8.5" r="5.5" %s/><circle cx="14" cy="8.5" r="1.4" fill="%s"/>'
            % (stroke(colour, 1.6), stroke(colour, 1.6), colour))


def undo_tool(colour, redo=False):
    body = ('<path d="M8.5 9.5 H15 A5 5 0 0 1 15 19.5 H8" %s/><path d="M11.5 5.5 L7.5 9.5 L11.5 13.5" %s/>'
            % (stroke(colour, 2), stroke(colour, 2)))
    return '<g transform="matrix(-1 0 0 1 24 0)">%s</g>' % body if redo else body


# ---- cursors (32 x 32; the hot spots are set by the program)

def outlined(path_d, width=1.6):
    # A white stroke over a dark one, readable on light and dark models.
    return ('<path d="%s" fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"/>'
            '<path d="%s" fill="none" stroke="%s" stroke-width="%g" stroke-linecap="round" stroke-linejoin="round"/>'
            % (path_d, OUTLINE, width + 1.6, path_d, kit.WHITE, width))


def sign_badge(sign, cx=25, cy=25):
    d = "M%g %g H%g" % (cx - 3.5, cy, cx + 3.5)
    if sign == "+":
        d += " M%g %g V%g" % (cx, cy - 3.5, cy + 3.5)
    return outlined(d, 1.8)


def crosshair(cx, cy, arm=7, gap=2):
    return outlined("M%g %g V%g M%g %g V%g M%g %g H%g M%g %g H%g" % (
        cx, cy - arm, cy - gap, cx, cy + gap, cy + arm, cx - arm, cy, cx - gap, cx + gap, cy, cx + arm))


def cursor_arrow():
    # The tip at (0, 0), where the polygon and lasso cursors have their hot spot.
    return ('<path d="M1 1 L1 15 L4.6 11.6 L7 17 L9.4 16 L7 10.6 L12 10.6 Z" fill="%s" stroke="%s" '
            'stroke-width="1.2" stroke-linejoin="round"/>' % (kit.WHITE, OUTLINE))


def select_cursor(sign):
    # Hot spot at 3/7 of the side: the crosshair's centre at (12, 12).
    return crosshair(12, 12) + outlined("M18 18 H22 V22") + sign_badge(sign)


def polygon_cursor(sign):
    return cursor_arrow() + outlined("M14 16 L19 12.5 L24 15 L22 20.5 L15 20.5 Z", 1.3) + sign_badge(sign, 25, 27)


def lasso_cursor(sign):
    return (cursor_arrow() + outlined("M13.5 17 Q13.5 12 19 12 Q25 12 25 16 Q25 20 19 20 Q15 20 14.5 22", 1.3)
            + sign_badge(sign, 25, 27))


def domain_cursor():
    # Hot spot in the centre.
    return (crosshair(16, 16, 6, 2) + '<circle cx="16" cy="16" r="9" fill="none" stroke="%s" stroke-width="3"/>'
            '<circle cx="16" cy="16" r="9" fill="none" stroke="%s" stroke-width="1.4" stroke-dasharray="3 2"/>'
            % (OUTLINE, kit.WHITE))


def crop_cursor():
    # Hot spot at 2/7 of the side: the crosshair's centre at (8, 8).
    return crosshair(8, 8, 6, 2) + outlined("M14 27 L29 18 M14 23 L29 14", 1.4)


def brush_ring():
    # Drawn large and scaled to the brush's size; the centre marks the hot spot.
    return ('<circle cx="32" cy="32" r="30" fill="%s" fill-opacity="0.12" stroke="%s" stroke-width="3.5"/>'
            '<circle cx="32" cy="32" r="30" fill="none" stroke="%s" stroke-width="2"/>'
            '<circle cx="32" cy="32" r="2.5" fill="%s" stroke="%s" stroke-width="1"/>'
            % (kit.WHITE, OUTLINE, kit.WHITE, kit.WHITE, OUTLINE))


def pictures():
    p = {}

    def vec(path, body, w=24, h=24, vw=24, vh=24):
        p[path] = (kit.svg(body, w, h, vw, vh), w, h)

    def png(path, body, w, h, vw, vh):
        p[path] = (kit.svg(body, w, h, vw, vh), w, h)

    b = "icon/button/"
    t = "icon/tip/"
    s = "svg/"
    # The start and continue buttons (set by the panel and the strip).
    for name, glyph in [("scan", scan_glyph), ("photo", kit.camera)]:
        vec(b + "icon_edit_%s_sel.svg" % name, glyph(kit.WHITE), 28, 28)
        vec(b + "icon_edit_%s_disable.svg" % name, glyph(kit.DIS), 28, 28)
    vec(b + "icon_edit_pause_normal.svg", pause_glyph(kit.WHITE), 28, 28)
    vec(b + "icon_edit_pause_disable.svg", pause_glyph(kit.DIS), 28, 28)
    # The preview, point-cloud, cancel and end buttons (through the style sheet).
    for name, glyph in [("preview", preview_glyph), ("cloud", kit.cloud_points), ("cancel", cancel_glyph),
                        ("end", end_glyph)]:
        vec(b + "icon_scan_%s_normal.svg" % name, glyph(kit.WHITE), 28, 28)
        vec(b + "icon_scan_%s_disable.svg" % name, glyph(kit.DIS), 28, 28)
    # Their grounds: red for preview, grey for cancel and end, an outline when disabled.
    for name, fill in [("red", "#E64545"), ("red_hover", "#E65C5C"), ("red_pressed", "#CC2929"),
                       ("grey", "#5C5C5C"), ("grey_hover", "#6B6B6B"), ("grey_pressed", "#4D4D4D")]:
        vec(b + "scan_ground_%s.svg" % name, ground(fill))
    vec(b + "scan_ground_disable.svg", ground(None, "#5C5C5C"))
    # Switches, the settings' expand chevron, the tutorial button.
    for on in (True, False):
        for enabled in (True, False):
            vec(b + "icon_switch_%s%s.svg" % ("on" if on else "off", "" if enabled else "_disable"),
                switch(on, enabled), 28, 16, 28, 16)
    vec(b + "icon_expand_up.svg", kit.chevron("up", kit.LIGHT, 2.6), 16, 16)
    vec(b + "icon_expand_up_hover.svg", kit.chevron("up", kit.WHITE, 2.6), 16, 16)
    vec(b + "icon_expand_down.svg", kit.chevron("down", kit.LIGHT, 2.6), 16, 16)
    vec(b + "icon_expand_down_hover.svg", kit.chevron("down", kit.WHITE, 2.6), 16, 16)
    vec(b + "icon_connect_tutorial_normal.svg", tutorial(kit.LIGHT), 20, 20)
    vec(b + "icon_connect_tutorial_hover.svg", tutorial(kit.WHITE), 20, 20)
    # The turntable settings button (normal, hover, pressed).
    vec(s + "icon_start_setting_normal.svg", gear(kit.WHITE), 16, 16)
    vec(s + "icon_start_setting_hover.svg", gear(SOFT), 16, 16)
    vec(s + "icon_start_setting_click.svg", gear("#999999"), 16, 16)
    png(t + "connectTip.png", no_scanner(), 160, 130, 160, 130)
    # The save-project dialog's folder button.
    vec(s + "icon_new_folder.svg", new_folder(kit.LIGHT), 24, 24)
    # The selection tool bar: normal and disabled.
    tools = [("toolbar_move", move_tool), ("toolbar_rectangle", rect_tool), ("toolbar_polygonal", polygon_tool),
             ("toolbar_lasso", lasso_tool), ("toolsbar_domain", domain_tool), ("toolbar_cut", crop_tool),
             ("toolbar_reverse", invert_tool), ("toolbar_delete", kit.trash), ("toolbar_all", all_tool),
             ("toolbar_cross", through_tool), ("toolbar_smooth", smooth_tool)]
    for name, glyph in tools:
        vec(s + "icon_%s_normal.svg" % name, glyph(kit.WHITE), 36, 36)
        vec(s + "icon_%s_disable.svg" % name, glyph(kit.DIS), 36, 36)
    for name, redo in [("toolbar_undo", False), ("toolbar_recovery", True)]:
        vec(s + "icon_%s_normal.svg" % name, undo_tool(kit.WHITE, redo), 28, 28)
        vec(s + "icon_%s_disable.svg" % name, undo_tool(kit.DIS, redo), 28, 28)
    # Cursors of the selection tools and the brush.
    for sign, word in [("+", "add"), ("-", "subtract")]:
        vec(t + "icon_select_%s.svg" % word, select_cursor(sign), 32, 32, 32, 32)
        vec(t + "icon_polygonal_%s.svg" % word, polygon_cursor(sign), 32, 32, 32, 32)
        vec(t + "icon_lasso_%s.svg" % word, lasso_cursor(sign), 32, 32, 32, 32)
    vec(s + "icon_domain_select.svg", domain_cursor(), 32, 32, 32, 32)
    png(t + "mouse_arrow_clip.png", crop_cursor(), 32, 32, 32, 32)
    vec(s + "icon_smooth_brush.svg", brush_ring(), 64, 64, 64, 64)
    return p


def main():
    pics = pictures()
    work = tempfile.mkdtemp()
    try:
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
        if jobs:
            exe = kit.build_rasteriser(work)
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
            subprocess.check_call([exe] + jobs, env=env)
    finally:
        shutil.rmtree(work)
    kit.write_qrc()


if __name__ == "__main__":
    sys.exit(main())
