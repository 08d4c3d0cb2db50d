#!/usr/bin/env python3
"""The alignment panel through the real program, driven as a person would (keys and mouse through an Xvfb
of our own), on a project the generator writes:

    align_e2e.py PROGRAM SHOTS_FOLDER GENERATOR [chinese|english ...]

GENERATOR (naloscan_panelproject, called with "align") writes "Scan 1" and "Scan 2", two fused colour
scans of one object from two orbits, "Laser 1" and "Laser 2", two fused cross-line laser scans of the
object on its marker plate (each in the frame its pass started in, as a user's default scans are), and
the true pose of each second scan in its first's coordinates. One program start per language checks:

- the function bar's 合并模型 opens the align mode; 特征对齐, the two laser rows checked: their colour cells
  show #EBBD38 and #544AE5; 预览 aligns; 生成模型 adds "Merge_01", the one checked row; on disk its cloud,
  its source type 3 and its two sources with matrices, Laser 2's within 2 mm and 1 degree of the true
  pose;
- 标记点对齐, the two colour scans checked: three corresponding places clicked in each marker view (their screen
  places from the scans' known geometry and the view's camera, fitted to the drawn silhouette); the
  preview runs by itself; 生成模型 gives "Merge_02" within the same bounds.

Screenshots of the alignment views land in SHOTS_FOLDER; a failed check leaves "failed-..." there. The
English road (no Han character in the panel) is run by hand for its screenshots. The X server, the
program's per-user folders and the window texts are those of the scan road (scan_e2e.py), the project's
opening and its rows those of the panel road (panel_e2e.py).
"""
import json
import math
import os
import re
import struct
import subprocess
import sys
import time

ROADS = ("chinese", "english")
if len(sys.argv) < 4 or any(r not in ROADS for r in sys.argv[4:]):
    sys.exit(__doc__)
GENERATOR = os.path.realpath(sys.argv[3])
CHOSEN = sys.argv[4:] or ["chinese"]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

LANGUAGE = {"chinese": "zh_CN", "english": "en_US"}
TEXTS = {
    "chinese": {"merge": "合并模型", "bar merge": "合并模型", "feature": "特征对齐", "marker": "标记点对齐", "preview": "预览",
                "generate": "生成模型", "done": "对齐融合已完成"},
    "english": {"merge": "Merge Models", "bar merge": "Merge", "feature": "Feature Alignment", "marker": "Marker Alignment",
                "preview": "Preview", "generate": "Generate Model", "done": "Alignment and merge completed"},
}
T = TEXTS["chinese"]
SCANS = ("Scan 1", "Scan 2")
# The laser scans, merged by feature alignment.
LASERS = ("Laser 1", "Laser 2")
# The colours the model table gives the first and the second checked row.
ROW_COLOURS = ((0xEB, 0xBD, 0x38), (0x54, 0x4A, 0xE5))
# Bounds of the merged Scan 2 against the true pose.
MAX_MM = 2.0
MAX_DEGREES = 1.0
# The right dock of the maximised window.
RIGHT_DOCK = (road.SCREEN[0] - 330, 0, 330, road.SCREEN[1])


def generate(home):
    folder = os.path.join(home, "projects", "align")
    run = subprocess.run([GENERATOR, folder, "align"], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise StepFailed(f"generator: {run.stderr.strip()[-600:]}")
    summary = json.loads(run.stdout.strip().splitlines()[-1])
    summary["nodes"] = {n["name"]: n for n in summary["nodes"]}
    return summary


# ---- matrices (row by row, 16 values)

def mat_mul(a, b):
    return [sum(a[4 * r + k] * b[4 * k + c] for k in range(4)) for r in range(4) for c in range(4)]


def mat_inv_rigid(m):
    r = [m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]]
    t = [m[3], m[7], m[11]]
    ti = [-(r[3 * i] * t[0] + r[3 * i + 1] * t[1] + r[3 * i + 2] * t[2]) for i in range(3)]
    return [r[0], r[1], r[2], ti[0], r[3], r[4], r[5], ti[1], r[6], r[7], r[8], ti[2], 0, 0, 0, 1]


def apply(m, p):
    return tuple(m[4 * i] * p[0] + m[4 * i + 1] * p[1] + m[4 * i + 2] * p[2] + m[4 * i + 3] for i in range(3))


def pose_error(found, truth, points):
    """Largest displacement (mm) of the points and the rotation angle (degrees) between two poses."""
    d = mat_mul(found, mat_inv_rigid(truth))
    c = max(-1.0, min(1.0, (d[0] + d[5] + d[10] - 1.0) / 2.0))
    worst = 0.0
    for p in points:
        a, b = apply(found, p), apply(truth, p)
        worst = max(worst, math.dist(a, b))
    return worst, math.degrees(math.acos(c))


# ---- files

def read_ply_points(path, most=None):
    """The vertex coordinates of a PLY file (ASCII or binary little endian), every k-th for most."""
    with open(path, "rb") as f:
        header = []
        while True:
            line = f.readline().decode("ascii", "replace").strip()
            header.append(line)
            if line == "end_header":
                break
        fmt = next(h.split()[1] for h in header if h.startswith("format"))
        count = 0
        props = []
        in_vertex = False
        for h in header:
            parts = h.split()
            if parts[:2] == ["element", "vertex"]:
                count, in_vertex = int(parts[2]), True
            elif parts[:1] == ["element"]:
                in_vertex = False
            elif parts[:1] == ["property"] and in_vertex:
                props.append((parts[1], parts[-1]))
        sizes = {"float": "f", "float32": "f", "double": "d", "float64": "d", "uchar": "B", "uint8": "B",
                 "char": "b", "int8": "b", "short": "h", "int16": "h", "ushort": "H", "uint16": "H", "int": "i",
                 "int32": "i", "uint": "I", "uint32": "I"}
        step = max(1, count // most) if most else 1
        out = []
        names = [p[1] for p in props]
        ix, iy, iz = names.index("x"), names.index("y"), names.index("z")
        if fmt == "ascii":
            for i in range(count):
                v = f.readline().split()
                if i % step == 0:
                    out.append((float(v[ix]), float(v[iy]), float(v[iz])))
            return out
        layout = "<" + "".join(sizes[p[0]] for p in props)
        size = struct.calcsize(layout)
        data = f.read(size * count)
        for i in range(0, count, step):
            v = struct.unpack_from(layout, data, i * size)
            out.append((v[ix], v[iy], v[iz]))
        return out


def project_folder(summary):
    return os.path.dirname(summary["project"])


def node_of(summary, name):
    root = panel.read_json(summary["project"])
    for n in root.get("nodes", []):
        if n.get("name") == name:
            return n
    return None


def model_properties(summary, guid):
    return panel.read_json(os.path.join(project_folder(summary), "data", guid, "property.nlproj"))


# ---- the panel and the table

def right_buttons(program):
    return road.where_many(program, ("push button", "radio button"), within=RIGHT_DOCK)


def click_panel_button(program, step, role, name, timeout=15):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = [b for b in right_buttons(program)[role] if b[0] == name]
        if found:
            program.display.click(*panel.centre(found[0]))
            return found[0]
        time.sleep(0.3)
    raise StepFailed(f"{step}: the alignment panel shows no {role} \"{name}\"")


def check_cell(program, name):
    """The row's align check cell ("true" or "false"), from a fresh reading of the table."""
    panel.cells(program)
    _, row = panel.row_cells(program, name)
    checks = [c for c in row if c[0] in ("true", "false")]
    return checks[0] if checks else None


def set_check(program, step, name, checked):
    """Sets the row's align check by a click on its box. Checking a model that is not open yet opens it
    behind a progress dialog of its own first; a click a busy program let pass is made once more."""
    want = "true" if checked else "false"
    for attempt in range(2):
        cell = check_cell(program, name)
        if cell is None:
            raise StepFailed(f"{step}: the row {name} shows no check box")
        if cell[0] == want:
            break
        # The box is drawn at the cell's left edge.
        x, y = cell[1] + 8, panel.centre(cell)[1]
        program.display.xdo("mousemove", "--sync", x + 40, y + 40, "mousemove", "--sync", x, y, "click", 1)
        time.sleep(0.3)
        panel.wait_until(step, lambda: not panel.popup_windows(program, (program.main_id,)),
                         f"the model {name} did not open", 60, program)
        try:
            panel.wait_until(step, lambda: (check_cell(program, name) or ["?"])[0] == want,
                             f"the check of {name} did not turn {checked}", 10, program)
            break
        except StepFailed:
            if attempt == 1:
                note(f"cells: {panel.row_cells(program, name)}")
                raise
            note(f"{step}: the click on the check of {name} was not taken; clicked again")
    panel.wait_until(step, lambda: not panel.popup_windows(program, (program.main_id,)),
                     f"the model {name} did not open", 60, program)


def checked_rows(program):
    """The names of the rows whose align check is set, from one reading of the table."""
    found = panel.cells(program)
    out = []
    for c in found:
        if c[0] in ("true", "false", "") or c[0].isdigit() or c[0].startswith("#"):
            continue
        row = sorted([x for x in found if x[2] == c[2]], key=lambda x: x[1])
        checks = [x for x in row if x[0] in ("true", "false")]
        if checks and checks[0][0] == "true":
            out.append(c[0])
    return out


def row_colour_shown(program, name, colour):
    """Whether the row's cells right of its name show the colour (the colour cell's swatch)."""
    panel.cells(program)
    name_cell, row = panel.row_cells(program, name)
    for c in row:
        if c[1] <= name_cell[1] or c[3] <= 0:
            continue
        rgb = panel.pixels(program, (c[1], c[2], c[3], c[4]))
        for i in range(0, len(rgb), 3):
            if all(abs(rgb[i + k] - colour[k]) < 12 for k in range(3)):
                return True
    return False


def log_count(program, pattern):
    return len(re.findall(pattern, program.text()))


def wait_work(program, step, pattern, before, timeout=120):
    """Waits until the log's count of the pattern (a line the work writes at its end) grows past before and
    the progress dialog has closed (no window other than the main window)."""
    panel.wait_until(step, lambda: log_count(program, pattern) > before, f"the log shows no {pattern!r}", timeout,
                     program)
    panel.wait_until(step, lambda: not panel.popup_windows(program, (program.main_id,)),
                     "the progress dialog did not close", 30, program)
    time.sleep(0.5)


# What the log shows at the end of an alignment and of a merge.
FEATURE_ALIGNED = r"GlobalRegistration::Register stop"
MERGED = r"createModelSubProject"


def check_merge(program, summary, name, step, pair=SCANS, truth="truth"):
    """The merge on disk: its cloud, source type 3, two sources with matrices (those of the pair's scans),
    the pair's second placed by its matrix within the bounds of its true pose (the summary's truth)."""
    node = {}
    panel.wait_until(step, lambda: node.update(node_of(summary, name) or {}) or bool(node),
                     f"the saved project holds no {name}", 20, program)
    props = model_properties(summary, node["guid"])
    folder = os.path.join(project_folder(summary), "data", node["guid"])
    cloud = props.get("fuse_file")
    if props.get("source_type") != 3:
        raise StepFailed(f"{step}: {name} has source type {props.get('source_type')!r}, not 3")
    if not cloud or not os.path.exists(os.path.join(folder, cloud)):
        raise StepFailed(f"{step}: {name} has no cloud on disk ({sorted(os.listdir(folder))})")
    sources = {s.get("node"): s.get("pose") for s in props.get("merge_depends", [])}
    guids = [summary["nodes"][s]["guid"] for s in pair]
    if sorted(sources) != sorted(guids) or any(len(sources[g] or []) != 16 for g in guids):
        raise StepFailed(f"{step}: {name}'s sources are {props.get('merge_depends')!r}")
    # The second in the first's coordinates, whichever of the two the merge kept in place.
    relative = mat_mul(mat_inv_rigid(sources[guids[0]]), sources[guids[1]])
    second = summary["nodes"][pair[1]]
    second_props = panel.read_json(os.path.join(second["folder"], "property.nlproj"))
    points = read_ply_points(os.path.join(second["folder"], second_props.get("fuse_file") or "fuse.ply"), 3000)
    mm, degrees = pose_error(relative, summary[truth], points)
    note(f"{step}: {name} places {pair[1]} within {mm:.2f} mm and {degrees:.2f} degrees of the true pose")
    if mm > MAX_MM or degrees > MAX_DEGREES:
        raise StepFailed(f"{step}: {pair[1]} is {mm:.2f} mm and {degrees:.2f} degrees off the true pose")


# ---- feature alignment

def feature_merge(program, w, summary, step="feature alignment of the laser scans"):
    click_panel_button(program, step, "radio button", T["feature"])
    for name in LASERS:
        set_check(program, step, name, True)
    for name, colour in zip(LASERS, ROW_COLOURS):
        panel.wait_until(step, lambda: row_colour_shown(program, name, colour),
                         f"the row {name} shows no colour #{''.join('%02X' % c for c in colour)}", 10, program)
    program.display.shot(whole(w), "01-feature-checked")
    before = log_count(program, FEATURE_ALIGNED)
    click_panel_button(program, step, "push button", T["preview"])
    wait_work(program, step, FEATURE_ALIGNED, before)
    program.display.shot(whole(w), "02-feature-preview")
    before = log_count(program, MERGED)
    click_panel_button(program, step, "push button", T["generate"])
    wait_work(program, step, MERGED, before)
    panel.row_cells(program, "Merge_01", timeout=30)
    rows = {}
    panel.wait_until(step, lambda: rows.update(v=checked_rows(program)) or rows["v"] == ["Merge_01"],
                     f"the checked rows are {rows.get('v')}, not Merge_01 alone", 15, program)
    program.display.shot(whole(w), "03-feature-merged")
    if program.language == "english":
        road.check_no_han(program, f"{step}: the main window")
    check_merge(program, summary, "Merge_01", step, LASERS, "laser_truth")


# ---- marker alignment

# The two picking views (upper: the first checked model, lower: the second) are the accessibility tree's
# fillers of about this size left of the result view; the 3-D drawing fills each.
PICK_VIEW_SIZE = ((500, 760), (350, 520))
# Left out of a view when its silhouette is measured: the title (top left) and the axes (top right).
TITLE_HEIGHT = 40
AXES_BOX = (170, 130)
# What the marker preview writes when it ends (picked pairs, or the marker layout's refinement).
MARKER_ALIGNED = r"picked pairs, rms distance after refinement|Failed to initialize model|low overlap rate"
# The places picked, as shares of the first view's silhouette (left to right, top to bottom).
PICK_TARGETS = ((0.28, 0.62), (0.72, 0.62), (0.5, 0.3))


def silhouette(program, view, colour):
    """The view's pixels drawn in a hue near the colour (a set of (x, y)), and their box (umin, vmin,
    umax, vmax); None when hardly any."""
    x, y, vw, vh = view
    _, _, rgb = program.display.grab(view)
    mask = set()
    ref = sum(colour)
    for row in range(TITLE_HEIGHT, vh):
        for col in range(0, vw):
            if col > vw - AXES_BOX[0] and row < AXES_BOX[1]:
                continue
            i = 3 * (row * vw + col)
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if max(r, g, b) < 60:
                continue
            # Shaded points keep the hue: compare the colour's proportions.
            total = r + g + b
            if all(abs(c / total - rc / ref) < 0.08 for c, rc in zip((r, g, b), colour)):
                mask.add((x + col, y + row))
    if len(mask) < 50:
        return None
    us = sorted(m[0] for m in mask)
    vs = sorted(m[1] for m in mask)
    k = len(us) // 200
    return mask, (us[k], vs[k], us[-1 - k], vs[-1 - k])


def rotation(axis, degrees):
    c, s = round(math.cos(math.radians(degrees))), round(math.sin(math.radians(degrees)))
    return {"x": ((1, 0, 0), (0, c, -s), (0, s, c)), "y": ((c, 0, s), (0, 1, 0), (-s, 0, c)),
            "z": ((c, -s, 0), (s, c, 0), (0, 0, 1))}[axis]


def turn(m, p):
    return tuple(m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] for i in range(3))


def compose(a, b):
    return tuple(tuple(sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)) for i in range(3))


# How a view may turn a cloud for showing (quarter turns about the axes, and their pairs): the one under
# which the cloud fills the drawn silhouette is taken.
TURNS = [rotation(a, d) for a in "xyz" for d in (0, 90, 180, 270)] + \
    [compose(rotation(b, e), rotation("x", d)) for d in (90, 180, 270) for b in "yz" for e in (90, 180, 270)]


class ViewCamera:
    """The home camera of a picking view: 30 degrees of vertical field, looking along +y from in front of
    the centre of the shown cloud's box at the distance that fits its sphere, z up; then scaled and shifted
    so that the cloud's projection fills the drawn silhouette (what the view adds to its box is unknown)."""

    HALF_FIELD = math.radians(15.0)

    def __init__(self, points, view, box):
        xs, ys, zs = zip(*points)
        self.c = ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2, (min(zs) + max(zs)) / 2)
        radius = math.dist((min(xs), min(ys), min(zs)), (max(xs), max(ys), max(zs))) / 2
        self.d = radius / math.sin(self.HALF_FIELD)
        self.f = (view[3] / 2) / math.tan(self.HALF_FIELD)
        self.u0, self.v0 = view[0] + view[2] / 2, view[1] + view[3] / 2
        self.scale, self.du, self.dv = 1.0, 0.0, 0.0
        projected = [self.project(p) for p in points]
        us = [q[0] for q in projected]
        vs = [q[1] for q in projected]
        umin, vmin, umax, vmax = box
        su = (umax - umin) / (max(us) - min(us))
        sv = (vmax - vmin) / (max(vs) - min(vs))
        self.miss = abs(su - sv) / (su + sv)
        self.scale = (su + sv) / 2
        self.du = (umin + umax) / 2 - (self.u0 + self.scale * ((min(us) + max(us)) / 2 - self.u0))
        self.dv = (vmin + vmax) / 2 - (self.v0 + self.scale * ((min(vs) + max(vs)) / 2 - self.v0))

    def project(self, p):
        depth = p[1] - (self.c[1] - self.d)
        u = self.u0 + self.f * (p[0] - self.c[0]) / depth
        v = self.v0 - self.f * (p[2] - self.c[2]) / depth
        return (self.u0 + self.scale * (u - self.u0) + self.du, self.v0 + self.scale * (v - self.v0) + self.dv,
                depth)


def front_points(camera, points, splat=1):
    """{pixel: nearest depth} of the points as the camera sees them."""
    nearest = {}
    for p in points:
        u, v, depth = camera.project(p)
        for du in range(-splat, splat + 1):
            for dv in range(-splat, splat + 1):
                key = (int(round(u)) + du, int(round(v)) + dv)
                if depth < nearest.get(key, float("inf")):
                    nearest[key] = depth
    return nearest


def smooth(camera, nearest, p, reach=7, slack=4.0):
    """The point is in front, and the surface drawn around it lies within slack of its depth: a click a
    few pixels off still lands near it."""
    u, v, depth = camera.project(p)
    u, v = int(round(u)), int(round(v))
    if depth > nearest.get((u, v), float("inf")) + 2.0:
        return False
    seen = 0
    total = 0
    for du in range(-reach, reach + 1, 2):
        for dv in range(-reach, reach + 1, 2):
            total += 1
            near = nearest.get((u + du, v + dv))
            if near is None:
                continue
            seen += 1
            # A surface may slope; a jump is another surface.
            if abs(near - depth) > slack + 1.5 * max(abs(du), abs(dv)):
                return False
    return seen * 2 >= total


def visible(camera, nearest, p, slack=3.0):
    u, v, depth = camera.project(p)
    return depth <= nearest.get((int(round(u)), int(round(v))), float("inf")) + slack


def pick_views(program, w, step):
    """The boxes of the upper and the lower picking view."""
    fillers = road.where_many(program, ("filler",), within=whole(w))["filler"]
    (wmin, wmax), (hmin, hmax) = PICK_VIEW_SIZE
    found = sorted({tuple(f[1:]) for f in fillers if wmin <= f[3] <= wmax and hmin <= f[4] <= hmax},
                   key=lambda f: (f[1], -f[0]))
    # Each view and its frame a little larger: the inner one of each pair.
    inner = []
    for f in sorted(found, key=lambda f: f[2] * f[3]):
        if not any(abs(f[1] - g[1]) < 10 for g in inner):
            inner.append(f)
    inner.sort(key=lambda f: f[1])
    if len(inner) < 2:
        raise StepFailed(f"{step}: no two picking views (fillers {found})")
    return inner[:2]


def choose_picks(program, summary, views, step):
    """Three places both scans see, as screen points of the two picking views."""
    clouds = []
    for name in SCANS:
        node = summary["nodes"][name]
        props = panel.read_json(os.path.join(node["folder"], "property.nlproj"))
        clouds.append(read_ply_points(os.path.join(node["folder"], props.get("fuse_file") or "fuse.ply"), 20000))
    cameras = []
    turned = []
    for view, colour, cloud in zip(views, ROW_COLOURS, clouds):
        drawn = silhouette(program, view, colour)
        if drawn is None:
            raise StepFailed(f"{step}: a picking view shows no model in #{''.join('%02X' % c for c in colour)}")
        mask, box = drawn
        best = None
        sample = cloud[::10]
        for m in TURNS:
            points = [turn(m, p) for p in sample]
            camera = ViewCamera(points, view, box)
            hits = 0
            for p in points:
                u, v, _ = camera.project(p)
                hits += (int(u), int(v)) in mask
            if best is None or hits > best[0]:
                best = (hits, m)
        m = best[1]
        turned.append([turn(m, p) for p in cloud])
        camera = ViewCamera(turned[-1][::4], view, box)
        camera.turn = m
        note(f"{step}: view {view[:2]}: the cloud turned by {m} covers {best[0] / len(sample):.2f} of the "
             f"silhouette {box}; camera distance {camera.d:.0f} mm, the projection scaled by {camera.scale:.3f} and shifted by "
             f"({camera.du:.1f}, {camera.dv:.1f}) px to fit it (widths off by {camera.miss:.3f})")
        cameras.append(camera)
    clouds = turned
    nearest = [front_points(cam, cloud) for cam, cloud in zip(cameras, clouds)]
    to_scan2 = mat_inv_rigid(summary["truth"])
    both = []
    for p in clouds[0][::4]:
        # p is scan 1's point as its view turns it; its place in scan 2, turned as scan 2's view does.
        original = turn(tuple(zip(*cameras[0].turn)), p)
        q = turn(cameras[1].turn, apply(to_scan2, original))
        if smooth(cameras[0], nearest[0], p) and smooth(cameras[1], nearest[1], q):
            both.append((p, q))
    if len(both) < 30:
        ones = sum(smooth(cameras[0], nearest[0], p) for p in clouds[0][::40])
        twos = sum(smooth(cameras[1], nearest[1], p) for p in clouds[1][::40])
        note(f"{step}: of every 40th point {ones} smooth in view 1, {twos} in view 2 "
             f"({len(clouds[0][::40])}, {len(clouds[1][::40])})")
        raise StepFailed(f"{step}: too few places both views show ({len(both)})")
    screen = [cameras[0].project(p)[:2] for p, _ in both]
    us = sorted(s[0] for s in screen)
    vs = sorted(s[1] for s in screen)
    picks = []
    for tu, tv in PICK_TARGETS:
        target = (us[0] + tu * (us[-1] - us[0]), vs[0] + tv * (vs[-1] - vs[0]))
        i = min(range(len(both)), key=lambda k: math.dist(screen[k], target))
        p, q = both[i]
        picks.append((cameras[0].project(p)[:2], cameras[1].project(q)[:2], p, q))
    return picks


def click_at(program, x, y):
    x, y = int(round(x)), int(round(y))
    program.display.xdo("mousemove", "--sync", x + 30, y + 30, "mousemove", "--sync", x, y, "click", 1)
    time.sleep(0.4)


def marker_merge(program, w, summary, step="marker alignment"):
    click_panel_button(program, step, "radio button", T["marker"])
    time.sleep(0.5)
    for name in SCANS:
        set_check(program, step, name, True)
    time.sleep(1.0)
    program.display.shot(whole(w), "04-marker-checked")
    views = pick_views(program, w, step)
    picks = choose_picks(program, summary, views, step)
    before = log_count(program, MARKER_ALIGNED)
    # All three in the upper view first: the counts first match at three pairs, so one preview runs.
    for upper, _, p, _ in picks:
        click_at(program, *upper)
    for _, lower, _, q in picks:
        click_at(program, *lower)
    note(f"{step}: picked {[tuple(round(c) for c in u) for u, _, _, _ in picks]} and "
         f"{[tuple(round(c) for c in l) for _, l, _, _ in picks]}, meant as "
         f"{[tuple(round(c, 1) for c in p) for _, _, p, _ in picks]} and "
         f"{[tuple(round(c, 1) for c in q) for _, _, _, q in picks]} (as the views turn them)")
    wait_work(program, step, MARKER_ALIGNED, before)
    program.display.shot(whole(w), "05-marker-preview")
    before = log_count(program, MERGED)
    click_panel_button(program, step, "push button", T["generate"])
    wait_work(program, step, MERGED, before)
    panel.row_cells(program, "Merge_02", timeout=30)
    rows = {}
    panel.wait_until(step, lambda: rows.update(v=checked_rows(program)) or rows["v"] == ["Merge_02"],
                     f"the checked rows are {rows.get('v')}, not Merge_02 alone", 15, program)
    program.display.shot(whole(w), "06-marker-merged")
    check_merge(program, summary, "Merge_02", step)


# ---- the road

def run_road(display, root, language):
    global T
    T = TEXTS[language]
    label = f"align-{language}"
    home = panel.fresh_home(root, label, LANGUAGE[language])
    summary = generate(home)
    program = road.Program(display, home, label)
    program.language = language
    began = time.monotonic()
    try:
        w = panel.open_project(program, summary, "open the project")
        road.click_bar_item(program, "align mode", T["bar merge"])
        panel.close_guide_tips(program, w)
        feature_merge(program, w, summary)
        marker_merge(program, w, summary)
        program.check_stderr(label)
        note(f"{label}: {time.monotonic() - began:.1f} s in the program")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        panel.end(program)


def main():
    began = time.monotonic()
    runs = [(name, lambda display, root, name=name: run_road(display, root, name)) for name in CHOSEN]
    failed = road.run_roads("naloscan-align-e2e-", runs)
    note(f"{' and '.join(CHOSEN)} took {time.monotonic() - began:.1f} s")
    return road.verdict(failed, "alignment panel end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
