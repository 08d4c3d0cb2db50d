#!/usr/bin/env python3
"""Draws the widget kit's pictures and writes resources/base/nlbase.qrc.

Every picture is a small SVG drawing of our own. Targets ending in .svg are
written as they are; .png targets are rendered with rasterise.cpp (built on
the fly with g++ and Qt), .gif animations from rendered frames with
ImageMagick's convert. Pictures named ...@2x are rendered at twice the size
the widgets show them. Pictures drawn by hand earlier (files this script does
not name) are kept and listed in the qrc file as they are.

Run from anywhere: python3 resources/tools/draw_kit_pictures.py
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = os.path.normpath(os.path.join(HERE, "..", "base"))

ACCENT = "#FF5557"
ACCENT_DARK = "#E64545"
WHITE = "#FFFFFF"
LIGHT = "#B2B2B2"
MID = "#858585"
DIS = "#666666"
PANEL = "#474747"


def svg(body, w=24, h=24, vw=None, vh=None):
    vw = vw or w
    vh = vh or h
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %g %g">%s</svg>\n'
            % (w, h, vw, vh, body))


def chevron(direction, colour, stroke=2.2):
    # A 24 x 24 chevron pointing down, right, up or left.
    pts = {"down": "6,9 12,15 18,9", "right": "9,6 15,12 9,18",
           "up": "6,15 12,9 18,15", "left": "15,6 9,12 15,18"}[direction]
    return ('<polyline points="%s" fill="none" stroke="%s" stroke-width="%g" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (pts, colour, stroke))


def circle_mark(colour, inner):
    return '<circle cx="12" cy="12" r="10.5" fill="%s"/>%s' % (colour, inner)


def tick(colour, width=2.4):
    return ('<polyline points="6.5,12.5 10.5,16.5 17.5,8" fill="none" stroke="%s" stroke-width="%g" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (colour, width))


def cross(colour, width=2.2, a=7, b=17):
    return ('<path d="M%g %g L%g %g M%g %g L%g %g" stroke="%s" stroke-width="%g" stroke-linecap="round"/>'
            % (a, a, b, b, b, a, a, b, colour, width))


def checkbox(state):
    box = '<rect x="3" y="3" width="18" height="18" rx="3" '
    if state == "normal":
        return box + 'fill="none" stroke="%s" stroke-width="1.6"/>' % LIGHT
    if state == "disable":
        return box + 'fill="#3A3A3A" stroke="%s" stroke-width="1.6"/>' % DIS
    if state == "select_red":
        return box + 'fill="%s"/>' % ACCENT + tick(WHITE)
    if state == "select_white":
        return box + 'fill="%s"/>' % WHITE + tick(ACCENT)
    # "delete": part of the rows chosen
    return box + 'fill="%s"/><path d="M7.5 12 H16.5" stroke="%s" stroke-width="2.4" stroke-linecap="round"/>' % (
        ACCENT, WHITE)


def cloud_points(colour):
    dots = [(6, 8), (11, 6), (16, 8), (8, 13), (13, 12), (18, 13), (6, 17), (11, 18), (16, 17)]
    return "".join('<circle cx="%d" cy="%d" r="1.7" fill="%s"/>' % (x, y, colour) for x, y in dots)


def mesh_net(colour):
    return ('<path d="M4 18 L12 4 L20 18 Z M8 11 L16 11 M12 4 L8 18 M12 4 L16 18 M8 11 L12 18 L16 11" '
            'fill="none" stroke="%s" stroke-width="1.5" stroke-linejoin="round"/>' % colour)


def picture(colour, sun=True):
    s = ('<rect x="3" y="5" width="18" height="14" rx="2" fill="none" stroke="%s" stroke-width="1.6"/>'
         '<path d="M5 17 L10 11 L13 14 L15 12 L19 17 Z" fill="%s"/>' % (colour, colour))
    if sun:
        s += '<circle cx="16" cy="9" r="1.8" fill="%s"/>' % colour
    return s


def more_dots(colour):
    return "".join('<circle cx="%d" cy="12" r="1.8" fill="%s"/>' % (x, colour) for x in (6, 12, 18))


def sun(colour):
    rays = "".join('<path d="M12 2.5 V5.5" stroke="%s" stroke-width="1.8" stroke-linecap="round" '
                   'transform="rotate(%d 12 12)"/>' % (colour, a) for a in range(0, 360, 45))
    return '<circle cx="12" cy="12" r="4.5" fill="%s"/>%s' % (colour, rays)


def trash(colour):
    return ('<path d="M5 7 H19 M10 7 V5 H14 V7 M7 7 L8 20 H16 L17 7 M10.5 10.5 V16.5 M13.5 10.5 V16.5" '
            'fill="none" stroke="%s" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round"/>' % colour)


def magnifier(colour, sign):
    s = ('<circle cx="10.5" cy="10.5" r="6.5" fill="none" stroke="%s" stroke-width="1.8"/>'
         '<path d="M15.5 15.5 L20.5 20.5" stroke="%s" stroke-width="2.2" stroke-linecap="round"/>' % (colour, colour))
    if sign in "+-":
        s += '<path d="M7.5 10.5 H13.5" stroke="%s" stroke-width="1.8" stroke-linecap="round"/>' % colour
    if sign == "+":
        s += '<path d="M10.5 7.5 V13.5" stroke="%s" stroke-width="1.8" stroke-linecap="round"/>' % colour
    if sign == "1":
        s += '<path d="M9 8.5 L11 7.5 V13.5" fill="none" stroke="%s" stroke-width="1.6" stroke-linecap="round"/>' % colour
    return s


def refresh(colour):
    return ('<path d="M19 12 A7 7 0 1 1 16.9 7" fill="none" stroke="%s" stroke-width="2" stroke-linecap="round"/>'
            '<path d="M17.5 3.5 L17.5 7.8 L13.2 7.8" fill="none" stroke="%s" stroke-width="2" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (colour, colour))


def question(colour, ring):
    return ('<circle cx="12" cy="12" r="10" fill="none" stroke="%s" stroke-width="2"/>'
            '<path d="M9 9.3 A3 3 0 1 1 13.2 12 C12.3 12.4 12 13 12 14" fill="none" stroke="%s" '
            'stroke-width="2.2" stroke-linecap="round"/><circle cx="12" cy="17.6" r="1.4" fill="%s"/>'
            % (ring, colour, colour))


def grid(colour):
    return ('<path d="M3 3 H21 V21 H3 Z M9 3 V21 M15 3 V21 M3 9 H21 M3 15 H21" fill="none" stroke="%s" '
            'stroke-width="1.6"/>' % colour)


def number_badge(n):
    return ('<circle cx="12" cy="12" r="10.5" fill="%s"/><text x="12" y="16.3" font-family="sans-serif" '
            'font-size="%g" font-weight="bold" text-anchor="middle" fill="%s">%d</text>'
            % (ACCENT, 12 if n < 10 else 10, WHITE, n))


def notice_bell(colour):
    return ('<path d="M6 17 V11 A6 6 0 0 1 18 11 V17 L19.5 18.5 H4.5 Z" fill="%s"/>'
            '<path d="M10 20 A2 2 0 0 0 14 20" fill="none" stroke="%s" stroke-width="1.6"/>' % (colour, colour))


def plus_minus(sign, ring, fill, mark):
    s = '<circle cx="12" cy="12" r="10" fill="%s" stroke="%s" stroke-width="1.5"/>' % (fill, ring)
    s += '<path d="M7.5 12 H16.5" stroke="%s" stroke-width="2" stroke-linecap="round"/>' % mark
    if sign == "+":
        s += '<path d="M12 7.5 V16.5" stroke="%s" stroke-width="2" stroke-linecap="round"/>' % mark
    return s


def globe(colour):
    return ('<circle cx="12" cy="12" r="9" fill="none" stroke="%s" stroke-width="1.6"/>'
            '<ellipse cx="12" cy="12" rx="4" ry="9" fill="none" stroke="%s" stroke-width="1.4"/>'
            '<path d="M3.5 9 H20.5 M3.5 15 H20.5" stroke="%s" stroke-width="1.4"/>' % (colour, colour, colour))


def target(colour):
    return ('<circle cx="12" cy="12" r="8" fill="none" stroke="%s" stroke-width="1.6"/>'
            '<circle cx="12" cy="12" r="3" fill="%s"/><path d="M12 1.5 V6 M12 18 V22.5 M1.5 12 H6 M18 12 H22.5" '
            'stroke="%s" stroke-width="1.6" stroke-linecap="round"/>' % (colour, colour, colour))


def add_plus(colour):
    return ('<rect x="3" y="3" width="18" height="18" rx="4" fill="none" stroke="%s" stroke-width="1.6"/>'
            '<path d="M12 7.5 V16.5 M7.5 12 H16.5" stroke="%s" stroke-width="2" stroke-linecap="round"/>'
            % (colour, colour))


def export_box(colour):
    return ('<path d="M4 13 V19 H20 V13" fill="none" stroke="%s" stroke-width="1.8" stroke-linecap="round" '
            'stroke-linejoin="round"/><path d="M12 4 V14 M8 8 L12 4 L16 8" fill="none" stroke="%s" '
            'stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>' % (colour, colour))


def camera(colour):
    return ('<path d="M3 8 H7 L9 5.5 H15 L17 8 H21 V19 H3 Z" fill="none" stroke="%s" stroke-width="1.6" '
            'stroke-linejoin="round"/><circle cx="12" cy="13" r="3.5" fill="none" stroke="%s" stroke-width="1.6"/>'
            % (colour, colour))


def slide_handle():
    return ('<rect x="1" y="1" width="8" height="14" rx="3" fill="%s" stroke="%s" stroke-width="1"/>'
            '<path d="M3.5 5 V11 M6.5 5 V11" stroke="%s" stroke-width="1"/>' % (WHITE, ACCENT, ACCENT))


def frame_edit(colour):
    return ('<rect x="3" y="5" width="14" height="14" rx="2" fill="none" stroke="%s" stroke-width="1.6"/>'
            '<rect x="7" y="2" width="14" height="14" rx="2" fill="#3D3D3D" stroke="%s" stroke-width="1.6"/>'
            '<path d="M11 12 L16 7" stroke="%s" stroke-width="1.6" stroke-linecap="round"/>' % (colour, colour, colour))


def logo():
    return ('<rect x="4" y="4" width="132" height="132" rx="30" fill="%s"/>'
            '<path d="M42 102 V38 L98 102 V38" fill="none" stroke="%s" stroke-width="13" '
            'stroke-linecap="round" stroke-linejoin="round"/>' % (ACCENT, WHITE))


def material_ball(colour, kind):
    # 1 diffuse (soft shading), 2 matte (flat), 3 metal (hard highlight and rim)
    base = {"blue": "#1796E5", "white": "#F0F0F0", "brown": "#B36B6B", "purple": "#CACCEF"}[colour]
    defs = '<defs><radialGradient id="g" cx="0.38" cy="0.35" r="0.7">'
    if kind == 1:
        defs += '<stop offset="0" stop-color="#FFFFFF" stop-opacity="0.55"/><stop offset="0.55" stop-color="%s"/>' \
                '<stop offset="1" stop-color="#000000" stop-opacity="0.55"/>' % base
    elif kind == 2:
        defs += '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/>' % (base, base)
    else:
        defs += '<stop offset="0" stop-color="#FFFFFF"/><stop offset="0.18" stop-color="%s"/>' \
                '<stop offset="0.75" stop-color="#202020"/><stop offset="1" stop-color="%s"/>' % (base, base)
    defs += '</radialGradient></defs>'
    body = defs + '<rect width="114" height="114" fill="#292929"/><circle cx="57" cy="57" r="42" fill="url(#g)"/>'
    if kind == 2:
        body += '<circle cx="57" cy="57" r="42" fill="#000000" fill-opacity="0.12"/>'
    if kind == 3:
        body += '<ellipse cx="44" cy="40" rx="9" ry="5" fill="#FFFFFF" transform="rotate(-35 44 40)"/>'
    body += '<text x="57" y="108" font-family="sans-serif" font-size="10" text-anchor="middle" fill="#B2B2B2">%s</text>' % (
        {1: "diffuse", 2: "matte", 3: "metal"}[kind])
    return body


def exposure_notice():
    # Over-exposed (left) against a good (right) depth view.
    return ('<rect width="240" height="135" rx="6" fill="#2B2B2B"/>'
            '<rect x="12" y="14" width="102" height="90" rx="4" fill="#F4F4F4"/>'
            '<circle cx="63" cy="59" r="26" fill="#FFFFFF" stroke="#FFD54A" stroke-width="4"/>'
            '<rect x="126" y="14" width="102" height="90" rx="4" fill="#1C1C1C"/>'
            '<circle cx="177" cy="59" r="26" fill="#3AA0E8"/><circle cx="170" cy="52" r="8" fill="#7CC4F5"/>'
            '<path d="M55 112 L71 128 M71 112 L55 128" stroke="#FF5557" stroke-width="3.5" stroke-linecap="round"/>'
            + '<polyline points="168,120 175,127 188,113" fill="none" stroke="#46C46E" stroke-width="3.5" '
              'stroke-linecap="round" stroke-linejoin="round"/>')


def spinner_frame(i, n=12, colour=ACCENT):
    bars = []
    for k in range(n):
        alpha = 0.15 + 0.85 * ((k - i) % n) / (n - 1)
        bars.append('<rect x="11" y="2" width="2.4" height="6" rx="1.2" fill="%s" fill-opacity="%.2f" '
                    'transform="rotate(%g 12.2 12)"/>' % (colour, 1.15 - alpha, k * 360.0 / n))
    return "".join(bars)


def pictures():
    p = {}  # path under res/ -> (svg text, width, height) ; width/height used for png only

    def png(path, body, w, h, vw=24, vh=24):
        p[path] = (svg(body, w, h, vw, vh), w, h)

    def vec(path, body, w=24, h=24, vw=24, vh=24):
        p[path] = (svg(body, w, h, vw, vh), w, h)

    b, t, s = "icon/button/", "icon/tip/", "svg/"
    # Section title arrows: open = pointing down, close = pointing right.
    for name, direction, colour, size in [
            ("defaultOpen", "down", WHITE, 16), ("defaultClose", "right", WHITE, 16), ("disOpen", "down", DIS, 16),
            ("secondDefaultClose", "right", LIGHT, 14), ("secondDisOpen", "down", DIS, 14),
            ("thirdDefaultOpen", "down", LIGHT, 12), ("thirdDefaultClose", "right", LIGHT, 12),
            ("thirdDisOpen", "down", DIS, 12)]:
        png(b + name + ".png", chevron(direction, colour), size, size)
    png(t + "secondDefaultOpen.png", chevron("down", LIGHT), 14, 14)
    png(t + "secondDisOpen.png", chevron("down", DIS), 14, 14)
    for state in ("normal", "disable", "select_red", "select_white", "delete"):
        png(b + "icon_check_%s@2x.png" % state, checkbox(state), 32, 32)
    png(b + "icon_camera_exposure_normal@2x.png", circle_mark(WHITE, sun(ACCENT).replace('r="4.5"', 'r="3.2"')),
        48, 48)
    png(b + "icon_camera_exposure_disable@2x.png", circle_mark("#8C8C8C", sun("#5A5A5A").replace('r="4.5"', 'r="3.2"')),
        48, 48)
    png(b + "icon_engine_pointcloud@2x.png", cloud_points(WHITE), 48, 48)
    png(b + "icon_engine_pointcloud_disable@2x.png", cloud_points(DIS), 48, 48)
    png(b + "icon_engine_net@2x.png", mesh_net(WHITE), 48, 48)
    png(b + "icon_engine_net_disable@2x.png", mesh_net(DIS), 48, 48)
    png(b + "icon_engine_picture@2x.png", picture(WHITE), 48, 48)
    png(b + "refresh_default.png", refresh("#CCCCCC"), 16, 16)
    png(b + "refresh_hover.png", refresh(WHITE), 16, 16)
    vec(b + "icon_edit_more_disable.svg", chevron("down", DIS))
    vec(b + "icon_scan_more.svg", chevron("down", WHITE))
    vec(b + "icon_engine_more_disable.svg", more_dots(DIS))
    vec(b + "icon_start_more.svg", more_dots(LIGHT))
    vec(b + "icon_engine_frame.svg", frame_edit(WHITE))
    vec(b + "icon_frame_delete.svg", trash(LIGHT))
    vec(b + "icon_list_delete.svg", trash(WHITE))
    vec(b + "icon_zoom_in.svg", magnifier(WHITE, "+"))
    vec(b + "icon_zoom_out.svg", magnifier(WHITE, "-"))
    vec(b + "icon_zoom_reset.svg", magnifier(WHITE, "1"))

    # Materials and colours (material settings).
    swatch = {"blue": "#1796E5", "white": "#F0F0F0", "brown": "#B36B6B", "purple": "#CACCEF"}
    for c, hexa in swatch.items():
        png("icon/material/image_color_%s@2x.png" % c,
            '<circle cx="12" cy="12" r="10" fill="%s" stroke="#FFFFFF" stroke-width="1.5"/>' % hexa, 60, 60)
        for k in (1, 2, 3):
            png("icon/material/img_material_%s_%d@2x.png" % (c, k), material_ball(c, k), 228, 228, 114, 114)

    # Tips, marks and states.
    for n in range(1, 21):
        png(t + "align%d.png" % n, number_badge(n), 32, 32)
    png(t + "alignItemNoSelect.png", '<circle cx="12" cy="12" r="9.5" fill="none" stroke="%s" stroke-width="1.6"/>'
        % LIGHT, 32, 32)
    png(t + "dialogOkTip.png", circle_mark("#46C46E", tick(WHITE)), 32, 32)
    png(t + "dialogWarnTip.png", circle_mark("#F5A623", '<path d="M12 6.5 V13.5" stroke="#FFFFFF" stroke-width="2.6" '
                                              'stroke-linecap="round"/><circle cx="12" cy="17.3" r="1.5" fill="#FFFFFF"/>'),
        32, 32)
    png(t + "dialogErrorTip.png", circle_mark(ACCENT, cross(WHITE, 2.6, 8, 16)), 32, 32)
    png(t + "grid.png", grid(WHITE), 16, 16)
    png(t + "disGrid.png", grid(DIS), 16, 16)
    png(t + "logoBig.png", logo(), 140, 140, 140, 140)
    png(t + "menuRigthTip.png", chevron("right", "#333333"), 14, 14)
    png(t + "menuRigthHoverTip.png", chevron("right", WHITE), 14, 14)
    png(t + "menuRigthDisTip.png", chevron("right", MID), 14, 14)
    png(t + "menuYes.png", tick(ACCENT, 2.6), 14, 14)
    png(t + "menuYesHover.png", tick(WHITE, 2.6), 14, 14)
    png(t + "projectOver.png", circle_mark("#46C46E", tick(WHITE)), 32, 32)
    png(t + "projectPot.png", circle_mark("#F5A623", '<circle cx="12" cy="12" r="3.5" fill="#FFFFFF"/>'), 32, 32)
    png(t + "questionTip.png", question(LIGHT, LIGHT), 14, 14)
    png(t + "questionHoverTip.png", question(WHITE, ACCENT), 14, 14)
    png(t + "questionDisTip.png", question(DIS, DIS), 14, 14)
    png(t + "img_notice_expose.png", exposure_notice(), 240, 135, 240, 135)
    png(t + "handleEnable.png", slide_handle(), 10, 16, 10, 16)
    png(t + "handleDisable.png", slide_handle().replace(ACCENT, DIS), 10, 16, 10, 16)
    png(t + "sliderSelected.png", '<rect width="40" height="4" rx="1" fill="%s"/>' % ACCENT, 40, 4, 40, 4)
    png(t + "sliderDisable.png", '<rect width="40" height="4" rx="1" fill="#5C5C5C"/>', 40, 4, 40, 4)
    png(t + "sliderGroove.png", '<rect width="40" height="4" rx="1" fill="#8C8C8C"/>', 40, 4, 40, 4)
    vec(t + "icon_edit_select_small_normal.svg", chevron("down", WHITE, 2.8))
    vec(t + "icon_edit_select_small_disable.svg", chevron("down", DIS, 2.8))
    vec(t + "icon_flick_notice.svg", notice_bell(ACCENT))
    vec(t + "icon_flick_right.svg", chevron("right", ACCENT))

    # Vector icons.
    vec(s + "icon_close.svg", cross(WHITE, 1.8, 6, 18))
    vec(s + "icon_arrow_top.svg", '<path d="M0 8 L10 0 L20 8 Z" fill="#595959"/>', 20, 8, 20, 8)
    vec(s + "icon_edit_slide.svg", slide_handle(), 10, 16, 10, 16)
    for state, ring, fill, mark in [("normal", LIGHT, "none", WHITE), ("disable", DIS, "none", DIS),
                                    ("hover", WHITE, "none", WHITE), ("click", ACCENT, ACCENT, WHITE)]:
        vec(s + "icon_decrease_%s.svg" % state, plus_minus("-", ring, fill, mark))
        vec(s + "icon_increase_%s.svg" % state, plus_minus("+", ring, fill, mark))
    vec(s + "icon_quenda_point.svg", target(LIGHT))
    vec(s + "icon_quenda_photo.svg", camera(LIGHT))
    vec(s + "icon_start_add_normal.svg", add_plus(LIGHT))
    vec(s + "icon_start_add_hover.svg", add_plus(WHITE))
    vec(s + "icon_start_calibration_normal.svg", target(LIGHT))
    vec(s + "icon_start_calibration_hover.svg", target(WHITE))
    vec(s + "icon_start_language_normal.svg", globe(LIGHT))
    vec(s + "icon_start_language_hover.svg", globe(WHITE))
    vec(s + "menuYesHover.svg", tick(WHITE, 2.6))
    # The way back out of a list (the frame list's name button).
    vec(s + "icon_back_normal.svg", chevron("left", LIGHT))
    # Yes and no of a state or an outcome (scanner connected, a batch or
    # import row done): a tick on green, a cross on red.
    vec(s + "start_connect_yes.svg", circle_mark("#46C46E", tick(WHITE)))
    vec(s + "start_connect_no.svg", circle_mark(ACCENT, cross(WHITE, 2.2, 8, 16)))
    f = s + "function/"
    vec(f + "icon_function_export_normal.svg", export_box(WHITE))
    vec(f + "icon_function_export_disable.svg", export_box(DIS))
    vec(f + "icon_function_net_normal.svg", mesh_net(WHITE))
    vec(f + "icon_function_net_disable.svg", mesh_net(DIS))
    vec(f + "icon_function_arrow_normal.svg", chevron("down", WHITE))
    vec(f + "icon_function_arrow_disable.svg", chevron("down", DIS))
    return p


def build_rasteriser(workdir):
    exe = os.path.join(workdir, "rasterise")
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "Qt5Svg", "Qt5Gui"], text=True).split()
    subprocess.check_call(["g++", "-std=c++17", "-fPIC", os.path.join(HERE, "rasterise.cpp"), "-o", exe] + flags)
    return exe


def main():
    pics = pictures()
    work = tempfile.mkdtemp()
    try:
        exe = build_rasteriser(work)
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
        # The dialog's loading animation: twelve frames of a turning spinner.
        frames = []
        for i in range(12):
            src = os.path.join(work, "spin%d.svg" % i)
            with open(src, "w") as fh:
                fh.write(svg(spinner_frame(i), 40, 40, 24, 24))
            frames.append(os.path.join(work, "spin%02d.png" % i))
            jobs += [src, frames[-1], "40", "40"]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        subprocess.check_call([exe] + jobs, env=env)
        gif = os.path.join(BASE, "res", "gif", "icon_dialog_loading.gif")
        subprocess.check_call(["convert", "-delay", "8", "-loop", "0", "-dispose", "previous"] + frames + [gif])
    finally:
        shutil.rmtree(work)
    write_qrc()


def write_qrc():
    files = []
    for root, _, names in os.walk(os.path.join(BASE, "res")):
        for name in names:
            files.append(os.path.relpath(os.path.join(root, name), BASE))
    files.sort()
    lines = ['<RCC>', '  <qresource prefix="/">']
    lines += ['    <file>%s</file>' % f for f in files]
    lines += ['  </qresource>', '  <qresource prefix="/naloscan5/res/skin">',
              '    <file alias="black.qss">skin/black.qss</file>', '  </qresource>', '</RCC>', '']
    with open(os.path.join(BASE, "nlbase.qrc"), "w") as fh:
        fh.write("\n".join(lines))


if __name__ == "__main__":
    sys.exit(main())
