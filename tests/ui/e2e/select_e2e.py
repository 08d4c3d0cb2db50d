#!/usr/bin/env python3
"""The 3-D view's selection tools through the real program, driven as a person would (keys and mouse
through an Xvfb of our own) on a model file:

    select_e2e.py PROGRAM SHOTS_FOLDER [chinese|english ...]

data/meshes/pig.stl of the CGAL demo data (the archive /usr/share/doc/libcgal-dev/data.tar.gz of
Debian's libcgal-dev; that one member is taken out into the road's temporary folder) is opened from the
program's command line, as a file manager opens it.
The program makes a project of its own for the model and shows it in the edit mode. Then, in one program
start per language:

- M, a rectangle dragged over the model and the background beside it: inside it every pixel that showed
  the model is red, away from it the view is as it was;
- Delete: no red is left, the background shows through the rectangle (select-through is the tools'
  start: the model's far side goes too), the rest of the view is as it was;
- Ctrl+Z: the view is as it was before the rectangle;
- U, a lasso of 20 points on a circle over the model: red inside it only; Delete as for the rectangle;
- Ctrl+S: the project's model file holds fewer triangles than the STL (a save is final: it empties the
  document's undo stack, so there is nothing for a Ctrl+Z after it to bring back);
- C, a line dragged left to right across the model: the side its arrow points to (above it) vanishes at
  once and the side below stays; Delete crops, V keeps the part away, Ctrl+Z brings it back, a second crop
  and a save leave fewer triangles;
- the window's close button ends the program with 0.
Triangles across a shape's outline may or may not be selected, and the selection's red runs on into the
neighbours of the selected triangles: the pictures are judged away from the outlines.

The road set to English also finds no Han character in any window. Without road names both run.
Screenshots land in SHOTS_FOLDER (a failed check leaves "failed-..." there); the program's stderr must
hold no sanitizer report. The X server, the program's per-user folders and the window texts are those of
the scan road (scan_e2e.py), the per-user folders with their language and the save's wait those of the
panel road (panel_e2e.py).
"""
import glob
import math
import os
import re
import struct
import sys
import tarfile
import time

ROADS = ("chinese", "english")
if len(sys.argv) < 3 or any(r not in ROADS for r in sys.argv[3:]):
    sys.exit(__doc__)
CHOSEN = sys.argv[3:] or list(ROADS)
# The panel road reads its project generator from the third argument; none of its helpers used here runs
# it. The scan road reads PROGRAM and SHOTS_FOLDER from the same places as this road.
sys.argv = sys.argv[:3] + [sys.argv[1]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

DATA_ARCHIVE = "/usr/share/doc/libcgal-dev/data.tar.gz"
MODEL_MEMBER = "data/meshes/pig.stl"
# The 3-D view of the maximised main window lies between the docks; the model is looked for in its middle,
# clear of the overlays at its edges (the selection tools' key tips at the top left, the colour choice,
# view cube and render modes at the top right, the docks' collapse arrows).
MODEL_SEARCH = (520, 225, 780, 805)
# Colours on the screen: the view's background differs from the model by more than this (sum over the
# channels); a selected part is drawn pure red.
BACKGROUND_DIFF = 40
# Edges are smoothed: pixels nearer than this to the model's outline are not judged.
EDGE_BAND = 10
# Shapes select whole triangles, and a selection is drawn by the colours of the selected triangles'
# corners (the red runs on into their neighbours): pixels nearer than this to a shape's outline are not
# judged (the long triangles of the pig's body are up to about 100 pixels long as the view shows it: a
# triangle across the outline is red by its selected corners for up to half its length).
HALO = 60
# Share of the judged pixels that may disagree (a facet seen edge-on, a smoothed edge).
TOLERANCE = 0.02
# Share of the pixels away from a shape that may change (none should).
FAR_CHANGES = 0.001
# Triangles across a shape's outline may stay: the background shows in at least this share of the
# model's pixels inside the shape after Delete.
HOLE_SHARE = 0.25
# Two pictures of one unchanged view differ in at most this share of their pixels.
SAME_SHARE = 0.005
LASSO_POINTS = 20
LANGUAGE = {"chinese": "zh_CN", "english": "en_US"}


# ---- the model file

def extract_model(root):
    """The STL out of the data archive into root; its path and its triangle count (binary STL header)."""
    if not os.path.exists(DATA_ARCHIVE):
        raise StepFailed(f"model file: no {DATA_ARCHIVE} (Debian's libcgal-dev)")
    path = os.path.join(root, os.path.basename(MODEL_MEMBER))
    with tarfile.open(DATA_ARCHIVE) as tar, tar.extractfile(MODEL_MEMBER) as source, open(path, "wb") as f:
        f.write(source.read())
    return path, stl_triangles(path)


def stl_triangles(path):
    with open(path, "rb") as f:
        head = f.read(84)
    count = struct.unpack("<I", head[80:84])[0]
    if os.path.getsize(path) != 84 + 50 * count:
        raise StepFailed(f"model file: {path} is no binary STL of {count} triangles")
    return count


def saved_triangles(home):
    """The triangles of the project's model file (its PLY header); the path and the count."""
    found = glob.glob(os.path.join(home, "projects", "*", "data", "*", "model_mesh.ply"))
    if len(found) != 1:
        raise StepFailed(f"the project holds {len(found)} model files: {found}")
    return found[0], panel.ply_counts(found[0])[1]


# ---- pictures of the view

class Picture:
    """A screen rectangle's pixels with their screen coordinates."""

    def __init__(self, display, box):
        self.x, self.y, self.w, self.h = box
        _, _, self.rgb = display.grab(box)

    def at(self, x, y):
        i = 3 * ((y - self.y) * self.w + (x - self.x))
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def points(self):
        for y in range(self.y, self.y + self.h):
            for x in range(self.x, self.x + self.w):
                yield x, y


def near(a, b, limit):
    return sum(abs(a[i] - b[i]) for i in range(3)) <= limit


def is_red(p):
    return p[0] >= 150 and p[1] <= 90 and p[2] <= 90


def is_back(p):
    """The model's back colour (a brown grey), lit: a triangle seen from behind."""
    return 8 <= p[0] - p[2] <= 60 and p[0] >= p[1] >= p[2] - 4


class View:
    """The view at the road's start: its background colour, where the model shows, and the picture of the
    part of the view that holds the model (with a margin)."""

    def __init__(self, program, step, timeout=20):
        self.display = program.display
        sx, sy, sw, sh = MODEL_SEARCH
        # The view is drawn again as the window settles (maximised, the model fitted): the program idle, then
        # pictures alike for a second. Two pictures alike alone are not enough: a busy machine may hold a
        # picture of the model before its fitting that long.
        end = time.monotonic() + timeout
        program.wait_quiet(1.0, timeout)
        search = Picture(self.display, MODEL_SEARCH)
        alike_since = time.monotonic()
        while True:
            time.sleep(0.3)
            again = Picture(self.display, MODEL_SEARCH)
            if difference(search, again) != 0:
                alike_since = time.monotonic()
            elif time.monotonic() - alike_since >= 1.0:
                break
            if time.monotonic() > end:
                break
            search = again
        self.background = search.at(sx + 2, sy + sh - 3)
        model = [(x, y) for x, y in search.points() if not near(search.at(x, y), self.background, BACKGROUND_DIFF)]
        if len(model) < 2000 or difference(search, again) > 0:
            raise StepFailed(f"{step}: the view shows no model that stays ({len(model)} pixels off the "
                             f"background {self.background})")
        xs, ys = [p[0] for p in model], [p[1] for p in model]
        self.model_box = (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)
        bx, by, bw, bh = self.model_box
        # The judged area: the model and a margin of background round it.
        left, top = max(sx, bx - 60), max(sy, by - 40)
        self.area = (left, top, min(sx + sw, bx + bw + 60) - left, min(sy + sh, by + bh + 40) - top)
        self.first = self.grab()

    def grab(self):
        return Picture(self.display, self.area)

    def is_model(self, p):
        return not near(p, self.background, BACKGROUND_DIFF)

    def model_edge(self, picture, x, y):
        """Whether the model's outline passes within EDGE_BAND of the point in the picture."""
        inside = self.is_model(picture.at(x, y))
        for dx, dy in ((EDGE_BAND, 0), (-EDGE_BAND, 0), (0, EDGE_BAND), (0, -EDGE_BAND)):
            px, py = x + dx, y + dy
            if picture.x <= px < picture.x + picture.w and picture.y <= py < picture.y + picture.h:
                if self.is_model(picture.at(px, py)) != inside:
                    return True
        return False


def settled(view, step, test, what, timeout=20, program=None):
    """Polls the view until test(picture) holds for two pictures in a row that are alike (the view drew
    what it was asked); the last picture."""
    end = time.monotonic() + timeout
    last = None
    while time.monotonic() < end:
        now = view.grab()
        passed = test(now)
        if passed and last is not None and difference(last, now) <= SAME_SHARE / 5:
            return now
        last = now if passed else None
        if program is not None and not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.2)
    raise StepFailed(f"{step}: {what} within {timeout} s")


def difference(a, b):
    """Share of the pixels of two pictures of one area that differ noticeably (every other pixel of every
    other row looked at)."""
    if a.rgb == b.rgb:
        return 0.0
    differ = judged = 0
    ra, rb = a.rgb, b.rgb
    for row in range(0, a.h, 2):
        for i in range(3 * row * a.w, 3 * (row + 1) * a.w, 6):
            judged += 1
            if abs(ra[i] - rb[i]) + abs(ra[i + 1] - rb[i + 1]) + abs(ra[i + 2] - rb[i + 2]) > 36:
                differ += 1
    return differ / max(1, judged)


def judge_selected(view, before, after, outline, step):
    """Inside the shape every pixel that showed the model is red; away from it nothing changed (both
    judged at least HALO from the outline). Returns the red part of the picture as a set of points."""
    red = model = changed = far = 0
    wrong = []
    for x, y in after.points():
        d = outline(x, y)
        if d <= -HALO:
            if not view.is_model(before.at(x, y)) or view.model_edge(before, x, y):
                continue
            model += 1
            if is_red(after.at(x, y)):
                red += 1
            elif len(wrong) < 5:
                wrong.append(((x, y), after.at(x, y)))
        elif d > HALO:
            far += 1
            if not near(before.at(x, y), after.at(x, y), 36):
                changed += 1
    if model < 200:
        raise StepFailed(f"{step}: the shape covers only {model} model pixels")
    if red < (1 - TOLERANCE) * model:
        raise StepFailed(f"{step}: {red} of the {model} model pixels inside the shape are red (not red, e.g. "
                         f"{wrong})")
    if changed > FAR_CHANGES * far:
        raise StepFailed(f"{step}: {changed} of the {far} pixels away from the shape changed")
    note(f"{step}: {red} of {model} model pixels inside red, {changed} of {far} away from it changed")
    return {(x, y) for x, y in after.points() if is_red(after.at(x, y))}


def rectangle_outline(rect):
    """The signed distance of a point to the rectangle (x0, y0, x1, y1): negative inside."""
    x0, y0, x1, y1 = rect

    def outline(x, y):
        dx, dy = max(x0 - x, 0, x - x1), max(y0 - y, 0, y - y1)
        if dx or dy:
            return math.hypot(dx, dy)
        return -min(x - x0, x1 - x, y - y0, y1 - y)
    return outline


def circle_outline(cx, cy, radius):
    return lambda x, y: math.hypot(x - cx, y - cy) - radius


def count_red(picture, outline=None):
    """The red pixels of the picture (inside the shape when given)."""
    rgb = picture.rgb
    found = 0
    for i in range(0, len(rgb), 3):
        if rgb[i] >= 150 and rgb[i + 1] <= 90 and rgb[i + 2] <= 90:
            if outline is None:
                found += 1
            else:
                row, column = divmod(i // 3, picture.w)
                found += outline(picture.x + column, picture.y + row) <= 0
    return found


# ---- the mouse

def drag(display, points, traced=False, step="drag"):
    """Presses the left button at the first point, moves through the others and releases at the last. A
    busy program takes only the last of the moves that wait for it: with traced, each move waits until the
    view draws the outline to its point (the lasso's trace), as a hand that watches the line would."""
    (x, y), rest = points[0], points[1:]
    display.xdo("mousemove", "--sync", x + 30, y + 30, "mousemove", "--sync", x, y, "mousedown", 1)
    for px, py in rest:
        display.xdo("mousemove", "--sync", px, py)
        if traced:
            end = time.monotonic() + 5
            while not outline_at(display, px, py):
                if time.monotonic() > end:
                    display.xdo("mouseup", 1)
                    raise StepFailed(f"{step}: the outline was not drawn to {(px, py)} within 5 s")
                time.sleep(0.03)
    display.xdo("mouseup", 1)


def outline_at(display, x, y):
    """Whether the shape's outline (drawn light) passes within 2 pixels of the point."""
    _, _, rgb = display.grab((x - 2, y - 2, 5, 5))
    return any(min(rgb[i:i + 3]) >= 170 for i in range(0, len(rgb), 3))


def park_pointer(display, w):
    """The pointer over the left dock's empty part, away from the view and its hover effects."""
    display.xdo("mousemove", "--sync", w[1] + 150, w[2] + w[4] // 2)


# ---- the steps

def open_model(program, language, stl, step):
    """The program started on the model file (as a file manager opens it); the maximised main window once
    the view shows the model."""
    program.start(stl)
    program.wait_log(step, r"NaloScan5 start, version")
    program.wait_log(step, re.escape("openDocument: " + stl), timeout=20)
    program.wait_log(step, r"end drawDIZTriMesh\.|CentralWidget::openDocument return false", timeout=60)
    if "CentralWidget::openDocument return false" in program.text():
        raise StepFailed(f"{step}: the model did not open")
    program.main_window(step)
    w = panel.maximise(program, step)
    panel.close_guide_tips(program, w)
    park_pointer(program.display, w)
    return w


def press(program, w, keys):
    program.focus(w)
    program.display.key(keys)


def select_rectangle(program, w, view, step):
    """M and a rectangle over the left part of the model's middle and the background left of it."""
    bx, by, bw, bh = view.model_box
    rect = (bx - 50, by + int(bh * 0.4), bx + int(bw * 0.5), by + int(bh * 0.7))
    press(program, w, "m")
    x0, y0, x1, y1 = rect
    steps = [(x0 + (x1 - x0) * i // 8, y0 + (y1 - y0) * i // 8) for i in range(9)]
    drag(program.display, steps)
    park_pointer(program.display, w)
    outline = rectangle_outline(rect)
    after = settled(view, step, lambda p: count_red(p, outline) > 100,
                    "no model pixel inside the rectangle turned red", 20, program)
    program.display.shot(whole(w), "01-rectangle-selected")
    return outline, judge_selected(view, view.first, after, outline, step)


def delete_shape(program, w, view, outline, selected, step, shot):
    """Delete: no red is left; where the selection was red the view shows the background (the selected
    triangles are gone, with select-through, the tool's start, those of the model's far side too), the far
    side from behind (its triangles across the outline stay), or the model as it was (the triangles across
    the outline, red only by their selected corners); away from the shape nothing changed. A hole shows:
    the background covers a good part of the model inside the shape."""
    before = view.grab()
    deleted = len(re.findall(r"triMesh delete indexes end, duration: \d+, result: 0", program.text()))
    press(program, w, "Delete")
    program.wait_log(step, r"triMesh delete indexes end, duration: \d+, result: 0", count=deleted + 1,
                     timeout=30)
    after = settled(view, step, lambda p: count_red(p) == 0 and difference(before, p) > 0.001,
                    "the red part stays", 20, program)
    program.display.shot(whole(w), shot)
    first = view.first
    judged = hole = wrong = inside = changed = far = 0
    for x, y in after.points():
        d = outline(x, y)
        if d > HALO and (x, y) not in selected:
            far += 1
            changed += not near(first.at(x, y), after.at(x, y), 36)
            continue
        if (x, y) not in selected or not view.is_model(first.at(x, y)) or view.model_edge(first, x, y):
            continue
        judged += 1
        p = after.at(x, y)
        gone = near(p, view.background, BACKGROUND_DIFF)
        wrong += not gone and not is_back(p) and not near(p, first.at(x, y), 36)
        if d <= -HALO:
            inside += 1
            hole += gone
    if wrong > TOLERANCE * judged:
        raise StepFailed(f"{step}: {wrong} of the {judged} red pixels show neither the background, the model's "
                         f"far side from behind nor the model as it was")
    if hole < HOLE_SHARE * inside:
        raise StepFailed(f"{step}: the background shows in only {hole} of the {inside} model pixels inside the "
                         f"shape")
    if changed > FAR_CHANGES * far:
        raise StepFailed(f"{step}: {changed} of the {far} pixels away from the shape changed")
    note(f"{step}: the background shows in {hole} of {inside} model pixels inside, {wrong} of {judged} red "
         f"pixels wrong, {changed} of {far} away from it changed")


def undo_to(program, w, view, target, step, shot):
    """Ctrl+Z; the view then shows what it showed in the target picture."""
    press(program, w, "ctrl+z")
    settled(view, step, lambda p: difference(target, p) <= SAME_SHARE,
            "the view did not come back to what it was", 20, program)
    program.display.shot(whole(w), shot)
    note(f"{step}: the view is as before")


def select_lasso(program, w, view, step):
    """U and a lasso of LASSO_POINTS points on a circle over the right part of the model's middle (the long
    triangles of its lower part are larger than a lasso that fits there)."""
    bx, by, bw, bh = view.model_box
    cx, cy, radius = bx + int(bw * 0.55), by + int(bh * 0.55), int(min(bw, bh) * 0.25)
    before = view.grab()
    press(program, w, "u")
    ring = [(round(cx + radius * math.cos(2 * math.pi * i / LASSO_POINTS)),
             round(cy + radius * math.sin(2 * math.pi * i / LASSO_POINTS))) for i in range(LASSO_POINTS)]
    drag(program.display, ring + [ring[0]], traced=True, step=step)
    park_pointer(program.display, w)
    outline = circle_outline(cx, cy, radius)
    after = settled(view, step, lambda p: count_red(p, outline) > 100,
                    "no model pixel inside the lasso turned red", 20, program)
    program.display.shot(whole(w), "04-lasso-selected")
    return outline, judge_selected(view, before, after, outline, step)


CROP_DONE = {"chinese": "裁剪成功", "english": "Crop succeeded"}
# Pixels nearer the cutting line than this are not judged (the line, its arrow, smoothed edges).
LINE_BAND = 25


def wait_shown(program, step, text, timeout=20):
    """Waits until a window shows the text (a toast stays about 2 s)."""
    panel.wait_until(step, lambda: panel.has_text(program, step, text), f"\"{text}\" did not show", timeout,
                     program)


def delete_and_wait(program, w, step, text, timeout=20):
    """Delete, then waits until a window shows the text. The result's toast stays about 2 s, less than a
    reading of the windows may take on a busy machine: the program's log since the key counts too."""
    log_start = len(program.text())
    press(program, w, "Delete")
    road.wait_text(program, step, text, timeout, log_start)


def model_gone(view, before, now, y=None):
    """(model pixels, of them showing the background now): the model pixels of the picture before, away
    from its outline and (with y) only those above the line at that height, away from it. Overlays that come
    and go (the result's toast, the tools' key tips) show no background colour and count as not gone."""
    model = gone = 0
    where = []
    for x, py in now.points():
        if y is not None and py >= y - LINE_BAND:
            continue
        if not view.is_model(before.at(x, py)) or view.model_edge(before, x, py):
            continue
        model += 1
        if near(now.at(x, py), view.background, BACKGROUND_DIFF):
            gone += 1
            where.append((x, py))
    if where and y is None:
        xs, ys = [p[0] for p in where], [p[1] for p in where]
        note(f"gone pixels within x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}, e.g. before {before.at(*where[0])} "
             f"now {now.at(*where[0])}")
    return model, gone


def cut_across(program, w, view, step, before):
    """A line dragged left to right across the model's middle: at once the model above it is gone from the
    view (the line's arrow points up, to the side cut away), below it the model stays. The line's
    height."""
    bx, by, bw, bh = view.model_box
    y = by + bh // 2
    drag(program.display, [(bx - 40 + (bw + 80) * i // 8, y) for i in range(9)])
    park_pointer(program.display, w)

    def cut(p):
        above, gone = model_gone(view, before, p, y)
        return above > 0 and gone > 0.9 * above

    after = settled(view, step, cut, "the model above the line (the arrow's side) did not vanish", 20, program)
    below = kept = 0
    for x, py in after.points():
        if py <= y + LINE_BAND or not view.is_model(before.at(x, py)) or view.model_edge(before, x, py):
            continue
        below += 1
        kept += not near(after.at(x, py), view.background, BACKGROUND_DIFF)
    if kept < (1 - TOLERANCE) * below:
        raise StepFailed(f"{step}: only {kept} of the {below} model pixels below the line still show the model")
    above, gone = model_gone(view, before, after, y)
    note(f"{step}: {gone} of {above} model pixels above the line gone, {kept} of {below} below kept")
    return y


def crop(program, w, view, home, language, step="crop (C)"):
    """C; a 2 px line and Delete take nothing away; a line across the model hides the side above it, where
    its arrow points; Delete: the crop's success; V (the selection tools off): the part stays away; Ctrl+Z: the view as before
    the crop; crop again and save: fewer triangles in the model file, and more than none."""
    before_count = saved_triangles(home)[1]
    # The save's notice over the view goes after about 2 s.
    time.sleep(2.5)
    before = settled(view, step, lambda p: True, "the view did not settle", 20, program)
    press(program, w, "c")
    bx, by, bw, bh = view.model_box
    cx, cy = bx + bw // 2, by + bh // 2
    drag(program.display, [(cx, cy), (cx + 2, cy)])
    park_pointer(program.display, w)
    time.sleep(1.0)
    press(program, w, "Delete")
    time.sleep(1.5)
    model, gone = model_gone(view, before, view.grab())
    if gone > TOLERANCE * model or panel.has_text(program, step, CROP_DONE[language]):
        raise StepFailed(f"{step}: a 2 px line and Delete took {gone} of {model} model pixels away")
    y = cut_across(program, w, view, f"{step}: a line across", before)
    program.display.shot(whole(w), "06-crop-line")
    delete_and_wait(program, w, step, CROP_DONE[language])
    program.display.shot(whole(w), "07-cropped")
    press(program, w, "v")
    time.sleep(1.0)
    above, gone = model_gone(view, before, view.grab(), y)
    if gone < 0.9 * above:
        raise StepFailed(f"{step}: V: the cut part came back ({gone} of {above} pixels above the line gone)")
    program.display.shot(whole(w), "08-crop-kept")
    undo_to(program, w, view, before, f"{step}: Ctrl+Z", "09-crop-undone")
    press(program, w, "c")
    cut_across(program, w, view, f"{step}: again", before)
    delete_and_wait(program, w, step, CROP_DONE[language])
    count = save_and_count(program, w, home, f"{step}: again, save")
    if not 0 < count < before_count:
        raise StepFailed(f"{step}: after the crop and a save the model file holds {count} triangles, "
                         f"{before_count} before")


def save_and_count(program, w, home, step):
    panel.save(program, w, step)
    path, count = saved_triangles(home)
    note(f"{step}: {os.path.relpath(path, home)} holds {count} triangles")
    return count


def run_road(display, root, language):
    label = language
    home = panel.fresh_home(root, label, LANGUAGE[language])
    stl, triangles = extract_model(home)
    program = road.Program(display, home, label)
    began = time.monotonic()
    try:
        w = open_model(program, language, stl, "open the model")
        view = View(program, "open the model")
        display.shot(whole(w), "00-opened")
        _, imported = saved_triangles(home)
        if imported != triangles:
            raise StepFailed(f"open the model: the project's model file holds {imported} triangles, the STL "
                             f"{triangles}")
        outline, selected = select_rectangle(program, w, view, "rectangle (M)")
        if language == "english":
            # With the tool's key tips over the view.
            road.check_no_han(program, "english: the main window")
        delete_shape(program, w, view, outline, selected, "rectangle: Delete", "02-rectangle-deleted")
        undo_to(program, w, view, view.first, "rectangle: Ctrl+Z", "03-rectangle-undone")

        outline, selected = select_lasso(program, w, view, "lasso (U)")
        delete_shape(program, w, view, outline, selected, "lasso: Delete", "05-lasso-deleted")
        fewer = save_and_count(program, w, home, "lasso: Delete, save")
        if not 0 < fewer < triangles:
            raise StepFailed(f"lasso: Delete, save: the model file holds {fewer} triangles, the STL {triangles}")
        crop(program, w, view, home, language)
        program.check_stderr(label)
        note(f"{label}: {time.monotonic() - began:.1f} s up to the close")
        program.quit(f"{label}: quit")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        program.kill()


def main():
    began = time.monotonic()
    runs = [(name, lambda display, root, name=name: run_road(display, root, name)) for name in CHOSEN]
    failed = road.run_roads("naloscan-select-e2e-", runs)
    note(f"{' and '.join(CHOSEN)} took {time.monotonic() - began:.1f} s")
    return road.verdict(failed, "selection tools end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
