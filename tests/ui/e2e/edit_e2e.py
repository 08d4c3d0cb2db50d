#!/usr/bin/env python3
"""The edit pages and the batch processing through the real program, driven as a person would (keys and
mouse through an Xvfb of our own), on a project the generator writes:

    edit_e2e.py PROGRAM SHOTS_FOLDER GENERATOR [chinese|english ...]

GENERATOR (naloscan_panelproject, called with "edit") writes "Scan 1" and "Scan 2", two colour scans of
one object from two start angles, frames only (step 1). One program start per language checks:

- Scan 1 chosen, the function bar's quick edit, 应用: the progress dialog names each step it is seen at
  (fusion, meshing, texture) with its parameters; afterwards Scan 1's
  folder holds the fused cloud, the mesh, the textured mesh and its JPEG, its property file step 4, the
  dot pitch the page showed, fuse_type 2 and can_fuse_optimize 1; the 3-D view shows the model;
- the mesh page 手动补洞 on Scan 1: 检测, the outlines picked by select all (Ctrl+A in the view), 应用: the
  property view's vertex and face counts grow; Ctrl+Z gives back exactly the counts before, Ctrl+Y exactly
  the filled ones;
- the point-cloud simplify page at 40 %, 应用, Ctrl+S: the saved cloud keeps int(n x 0.6) of its n points,
  and the property view shows that count;
- the texture and point-cloud smooth pages show (screenshots);
- 批量处理 in the project panel, select all, quick edit 应用, "覆盖已有模型" answered 确定: the batch dialog
  lists a success row for each step of each model (six), ends with "所有模型已处理完成", and the project
  on disk holds both scans processed; 导出全部模型 as OBJ into a folder writes the _pc, _mesh and _tex
  OBJ files and the JPEGs with the counts the property files hold; a second export gives the "-1" names.

The road set to English runs the same checks with the English texts, and finds no Han character in the
dialogs and pages it shows; it is run by hand for its screenshots. Without road names both run.

Screenshots land in SHOTS_FOLDER; a failed check leaves "failed-..." there. Each step that fails says
which step and why; the program's stderr must hold no sanitizer report. The X server, the program's
per-user folders and the window texts are those of the scan road (scan_e2e.py), the project's opening,
its rows and the batch mode's check boxes those of the panel road (panel_e2e.py).
"""
import json
import os
import re
import subprocess
import sys
import time

ROADS = ("chinese", "english")
if len(sys.argv) < 4 or any(r not in ROADS for r in sys.argv[4:]):
    sys.exit(__doc__)
GENERATOR = os.path.realpath(sys.argv[3])
CHOSEN = sys.argv[4:] or list(ROADS)
# The panel road reads PROGRAM, SHOTS_FOLDER and GENERATOR from the same places (and the scan road the
# first two).
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, hover_click, note, obj_counts, whole  # noqa: E402

LANGUAGE = {"chinese": "zh_CN", "english": "en_US"}
# The texts the road looks for, in each language.
TEXTS = {
    "chinese": {
        "quick edit": "一键处理", "apply": "应用", "simplify": "简化", "smooth": "平滑", "texture": "纹理贴图",
        "processing": "正在处理", "parameters": "参数", "remaining": "预估剩余时间",
        "fusion step": "点云融合", "meshing step": "构网", "texture step": "纹理贴图", "edge": "网格边长",
        "batch": "批量处理", "quit batch": "取消批量处理", "ok": "确定",
        "overwrite": "覆盖已有模型", "all done": "所有模型已处理完成", "export all": "导出全部模型",
        "format": "格式选择", "obj": "obj(*.obj)", "saved": "保存成功",
        "fused": "点云融合成功", "meshed": "构网成功", "textured": "贴图生成成功", "experience": "使用体验",
        "batch fusion": "点云融合", "batch meshing": "构网", "batch texture": "贴 图", "pitch": "点距",
        "quality": "质量", "points": "点云数",
        "render state": "当前渲染状态", "textured state": "贴 图", "saving": "正在保存文件",
        "fill holes": "手动补洞", "detect": "检测", "cancel detect": "取消检测", "no holes": "未检测到数据",
        "filled": "补洞成功", "vertices": "顶点数", "faces": "面片数",
    },
    "english": {
        "quick edit": "Quick Edit", "apply": "Apply", "simplify": "Simplify", "smooth": "Smooth",
        "texture": "Texture", "processing": "Processing", "parameters": "Parameters",
        "remaining": "Estimated time remaining", "fusion step": "Point cloud fusion", "meshing step": "Meshing",
        "texture step": "Texture mapping", "edge": "Mesh edge length",
        "batch": "Batch Processing",
        "quit batch": "Cancel Batch Processing", "ok": "OK", "overwrite": "Overwrite Existing Models",
        "all done": "All models have been processed", "export all": "Export All Models",
        "format": "Format Selection", "obj": "obj(*.obj)", "saved": "Saved",
        "fused": "Point cloud fusion succeeded", "meshed": "Meshing succeeded", "textured": "Texture generated",
        "experience": "Your Experience", "batch fusion": "Point Cloud Fusion", "batch meshing": "Meshing",
        "batch texture": "Texture", "pitch": "Point pitch", "quality": "Quality", "points": "Points",
        "render state": "Render State", "textured state": "Texture", "saving": "Saving the files",
        "fill holes": "Fill Holes", "detect": "Detect", "cancel detect": "Cancel Detection",
        "no holes": "No data detected", "filled": "Holes filled", "vertices": "Vertices", "faces": "Faces",
    },
}
SCANS = ("Scan 1", "Scan 2")
# The point-cloud simplification's share to take away, in per cent.
SIMPLIFY_PERCENT = 40
# The 3-D view shows a model when this share of its middle differs from its background.
MODEL_SHARE = 0.02
# A pixel differs from the background by more than this (sum over the channels).
BACKGROUND_DIFF = 40
# Seconds between two readings of a running dialog's texts (each reading costs the program's GUI thread;
# the quick edit's steps last seconds each, the batch's fusions about one).
QUICK_POLL = 0.75
BATCH_POLL = 0.6
# The files of a quick-edited scan (cloud, coloured mesh, textured mesh and its picture).
PROCESSED = ("fuse.ply", "fuse_mesh_rgb.ply", "fuse_mesh_tex.ply", "fuse_mesh_tex.jpg")


def generate(home):
    folder = os.path.join(home, "projects", "edit")
    run = subprocess.run([GENERATOR, folder, "edit"], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise StepFailed(f"generator: {run.stderr.strip()[-600:]}")
    summary = json.loads(run.stdout.strip().splitlines()[-1])
    summary["nodes"] = {n["name"]: n for n in summary["nodes"]}
    return summary


def properties(node):
    return panel.read_json(os.path.join(node["folder"], "property.nlproj"))


def is_one(value):
    return value in (1, True, "1")


# The texts of the language the road runs in (set by run_road).
T = TEXTS["chinese"]


# ---- the 3-D view

def view_model_pixels(program, w):
    """The pixels of the 3-D view's middle (every seventh) that differ from the view's background (its corner),
    as (r, g, b), and how many were looked at."""
    x, y, vw, vh = road.view_area(w)
    _, _, rgb = program.display.grab((x, y, vw, vh))
    back = rgb[3 * (vh - 3) * vw + 6: 3 * (vh - 3) * vw + 9]
    model = []
    total = 0
    for i in range(0, len(rgb), 3 * 7):
        total += 1
        if sum(abs(rgb[i + c] - back[c]) for c in range(3)) > BACKGROUND_DIFF:
            model.append((rgb[i], rgb[i + 1], rgb[i + 2]))
    return model, total


def view_model_share(program, w):
    """Share of the 3-D view's middle whose pixels differ from the view's background (its corner)."""
    model, total = view_model_pixels(program, w)
    return len(model) / max(1, total)


# ---- step 1: the quick edit of Scan 1

def watch_progress(program, w, step, shot_prefix):
    """While the quick edit's progress dialog shows: its texts, read again and again, and a screenshot of
    it at each step it names. The texts seen (a set) once it is gone."""
    seen = set()
    shot_steps = set()
    wait_popup = time.monotonic() + 20
    while not panel.popup_windows(program, w):
        if time.monotonic() > wait_popup:
            raise StepFailed(f"{step}: no progress dialog showed")
        time.sleep(0.05)
    progress_id = max(panel.popup_windows(program, w), key=lambda x: x[3] * x[4])[0]
    began = time.monotonic()
    while time.monotonic() - began < 300:
        popups = [x for x in panel.popup_windows(program, w) if x[0] == progress_id]
        if not popups:
            break
        dialog = popups[0]
        try:
            now = [x[0] for x in road.where_many(program, ("label",), within=whole(dialog))["label"] if x[0]]
        except StepFailed:
            now = []
        seen.update(now)
        for key in ("fusion step", "meshing step", "texture step"):
            if key not in shot_steps and any(T["processing"] in t and T[key] in t for t in now):
                shot_steps.add(key)
                try:
                    program.display.shot(whole(dialog), f"{shot_prefix}-{key.split()[0]}")
                except (subprocess.CalledProcessError, OSError):
                    pass
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        # Each reading costs the program's GUI thread: not more often than this.
        time.sleep(QUICK_POLL)
    else:
        raise StepFailed(f"{step}: the progress dialog stayed for 300 s")
    return seen


def check_progress_texts(program, seen, step, dot_pitch):
    """The dialog named the steps it was seen at, each with its parameters. A step shorter than a poll
    (these small models mesh and texture in a fraction of a second) is not seen running: the files checked
    afterwards show that every step ran, and the page's own test reads every step's texts and the
    remaining time."""
    lines = {t.replace("\r", "") for t in seen}
    want = {
        "fusion step": lambda t: T["parameters"] in t and "(mm)" in t and
        dot_pitch is not None and re.search(r"\b" + re.escape(f"{dot_pitch:g}") + r" \(mm\)", t),
        "meshing step": lambda t: T["parameters"] in t and T["edge"] in t and " mm)" in t,
        "texture step": lambda t: T["parameters"] in t,
    }
    processing = sorted(t for t in lines if T["processing"] in t)
    named = {key: [t for t in processing if T[key] in t] for key in want}
    if not any(named.values()):
        program.faults.append(f"{step}: the progress dialog named no step (texts seen: {sorted(lines)[:30]})")
    for key, texts in named.items():
        if texts and not any(want[key](t) for t in texts):
            program.faults.append(f"{step}: the progress dialog named {T[key]!r} without its parameters "
                                  f"(texts seen: {processing})")
    remaining = any(t.startswith(T["remaining"]) for t in lines)
    note(f"{step}: steps seen running {sorted(k for k, v in named.items() if v)}"
         f"{', with the remaining time' if remaining else ''}")


def click_bar_item(program, step, caption):
    """Clicks the function bar's item of the caption (the first of two with one caption: the point cloud's),
    read in the bar only."""
    found = [x for x in road.where_many(program, ("label",), within=(0, 0, road.SCREEN[0], 130))["label"]
             if x[0] == caption and x[2] < 130]
    if not found:
        raise StepFailed(f"{step}: no function bar item \"{caption}\"")
    program.display.click(*panel.centre(min(found, key=lambda f: f[1])))
    time.sleep(0.3)


def apply(program, w, step):
    """Clicks the showing page's apply button (in the right dock)."""
    right = (w[1] + w[3] // 2, w[2], w[3] // 2, w[4])
    found = [b for b in road.where_many(program, ("push button",), within=right)["push button"] if b[0] == T["apply"]]
    if not found:
        raise StepFailed(f"{step}: the page shows no {T['apply']!r} button")
    program.display.click(*panel.centre(found[0]))


def page_value(program, w, caption):
    """The quick edit page's value label right of the caption's label ("点云融合: " -> "1.00 (mm)")."""
    right = (w[1] + w[3] // 2, w[2], w[3] // 2, w[4])
    labels = road.where_many(program, ("label",), within=right)["label"]
    named = [x for x in labels if x[0].rstrip(": ") == caption]
    if not named:
        return None
    values = [x for x in labels if abs(x[2] - named[0][2]) <= 4 and x[1] > named[0][1] and x[0]]
    return min(values, key=lambda x: x[1])[0] if values else None


def quick_edit(program, w, summary, language, step="quick edit of Scan 1"):
    node = summary["nodes"]["Scan 1"]
    panel.click_row(program, "Scan 1")
    panel.close_guide_tips(program, w)
    click_bar_item(program, step, T["quick edit"])
    # The page reads the chosen scan's parameters when it shows: a dot pitch in millimetres.
    shown = {}
    panel.wait_until(step, lambda: shown.update(pitch=page_value(program, w, T["fusion step"])) or
                     (shown["pitch"] or "").endswith("(mm)"), "the quick edit page shows no dot pitch", 15, program)
    dot_pitch = float(shown["pitch"].split()[0])
    program.display.shot(whole(w), "01-quick-edit-page")
    if language == "english":
        road.check_no_han(program, f"{step}: the quick edit page")
    apply(program, w, step)
    seen = watch_progress(program, w, step, "02-quick-edit-dialog")
    check_progress_texts(program, seen, step, dot_pitch)
    # The first textured model brings a note of thanks once.
    road.close_thanks_note(program, w, step, "03-experience-note", T["experience"], T["saving"])

    folder = node["folder"]
    props = {}

    def processed():
        props.clear()
        props.update(properties(node))
        return props.get("scan_step") == 4 and all(os.path.exists(os.path.join(folder, f)) for f in PROCESSED)

    panel.wait_until(step, processed, f"Scan 1 is not saved processed (step {props.get('scan_step')}, files "
                     f"{sorted(os.listdir(folder))})", 30, program)
    if props.get("fuse_type") != 2 or not is_one(props.get("can_fuse_optimize")):
        program.faults.append(f"{step}: saved fuse_type {props.get('fuse_type')!r}, can_fuse_optimize "
                              f"{props.get('can_fuse_optimize')!r} (2 and 1 expected)")
    if abs(float(props.get("point_pitch") or 0) - dot_pitch) > 1e-4:
        program.faults.append(f"{step}: saved point_pitch {props.get('point_pitch')!r}, the page showed "
                              f"{dot_pitch}")
    share = {}
    panel.wait_until(step, lambda: share.update(v=view_model_share(program, w)) or share["v"] > MODEL_SHARE,
                     f"the 3-D view shows no model ({share.get('v', 0):.3f} of its middle off the background)",
                     20, program)
    # The property view names the textured model as the one shown.
    labels = {}
    panel.wait_until(step, lambda: labels.update(panel.property_labels(program)) or
                     labels.get(T["render state"]) == T["textured state"],
                     f"the property view shows the render state {labels.get(T['render state'])!r}, not "
                     f"{T['textured state']!r}", 15, program)
    program.display.shot(whole(w), "03-quick-edited")
    note(f"{step}: dot pitch {dot_pitch} mm, {props.get('point_count')} points, {props.get('face_count')} "
         f"faces; the view {share['v']:.2f} model")


# ---- step 2: the holes of the quick-edited mesh filled, undone and redone

# The cut that makes a hole: a rectangle (x, y, w, h) on the plate left of the object, in the maximised
# window; what the log says of the deletion.
HOLE_CUT = (700, 470, 80, 60)
DELETED = r"triMesh delete indexes end, duration: \d+, result: 0"


def mesh_counts(program):
    """(vertices, faces) the property view shows, None where it shows no number."""
    labels = panel.property_labels(program)
    values = [labels.get(T[k], "").replace(",", "").strip() for k in ("vertices", "faces")]
    return tuple(int(v) if v.isdigit() else None for v in values)


def wait_counts(program, step, test, what, timeout=30):
    counts = {}
    panel.wait_until(step, lambda: counts.update(v=mesh_counts(program)) or test(counts["v"]),
                     f"the property view shows {counts.get('v')} vertices and faces, {what}", timeout, program)
    return counts["v"]


def fill_holes_undo_redo(program, w, language, step="fill holes, undo, redo"):
    """The mesh page 手动补洞: 检测 draws the hole outlines, select all (Ctrl+A in the 3-D view) picks them,
    应用 fills them: the property view's vertex and face counts grow; Ctrl+Z gives back exactly the counts
    before the fill, Ctrl+Y exactly the filled ones."""
    # The page shows the mesh (the textured model's property view has no vertex and face counts).
    click_bar_item(program, step, T["fill holes"])
    # The coarse mesh has no hole but its rim: one cut into the plate left of the object (the rectangle
    # tool, M, and Delete).
    program.focus(w)
    program.display.key("m")
    x0, y0 = w[1] + HOLE_CUT[0], w[2] + HOLE_CUT[1]
    deleted = len(re.findall(DELETED, program.text()))
    program.display.xdo("mousemove", "--sync", x0, y0, "mousedown", 1, "mousemove", "--sync", x0 + 40, y0 + 30,
                        "mousemove", "--sync", x0 + HOLE_CUT[2], y0 + HOLE_CUT[3], "mouseup", 1)
    time.sleep(0.5)
    program.focus(w)
    program.display.key("Delete")
    program.wait_log(step, DELETED, count=deleted + 1, timeout=30)
    program.display.key("Escape")
    before = wait_counts(program, step, lambda c: None not in c, "no numbers")
    program.display.shot(whole(w), "04a-fill-holes-page")
    if language == "english":
        road.check_no_han(program, f"{step}: the fill-holes page")
    outline_free = road.green_pixels(program.display.grab(road.view_area(w)))
    road.press_button(program, step, T["detect"])
    if road.wait_text(program, step, (T["no holes"], T["cancel detect"]), 60) == T["no holes"]:
        raise StepFailed(f"{step}: the quick-edited mesh ({before[1]} faces) shows no hole to fill")
    program.wait_quiet()
    green = road.green_pixels(program.display.grab(road.view_area(w)))
    if green <= outline_free:
        raise StepFailed(f"{step}: no green hole outline in the view ({green} green pixels, {outline_free} before)")
    road.focus_view(program, w)
    program.display.key("ctrl+a")
    panel.wait_until(step, lambda: road.green_pixels(program.display.grab(road.view_area(w))) < green / 2,
                     f"select all: the {green} green outline pixels stay green", 20, program)
    program.display.shot(whole(w), "04b-holes-picked")
    apply(program, w, step)
    road.wait_text(program, step, T["filled"], 120)
    filled = wait_counts(program, step, lambda c: None not in c and c[1] > before[1] and c[0] >= before[0],
                         f"not more faces than the {before} before the fill")
    program.display.shot(whole(w), "04c-holes-filled")
    # Ctrl+Z right after the fill's progress dialog closed, without a click or a focus of the road's: the
    # window has the activation back and the key reaches its Undo whatever panel holds the focus (the apply
    # button); Ctrl+Y after a click into the view.
    panel.wait_until(step, lambda: not panel.popup_windows(program, w), "the progress dialog stays", 30, program)
    for keys, want, shot in (("ctrl+z", before, "04d-fill-undone"), ("ctrl+y", filled, "04e-fill-redone")):
        if keys != "ctrl+z":
            road.focus_view(program, w)
        program.display.key(keys)
        wait_counts(program, f"{step} ({keys})", lambda c: c == want, f"not exactly {want}")
        program.display.shot(whole(w), shot)
    note(f"{step}: vertices and faces {before} -> {filled} filled, {before} undone, {filled} redone")


# ---- step 3: the point-cloud simplification

def cloud_points(node):
    props = properties(node)
    name = props.get("fuse_file") or "fuse.ply"
    return panel.ply_counts(os.path.join(node["folder"], name))[0]


def simplify(program, w, summary, language, step="point-cloud simplify"):
    node = summary["nodes"]["Scan 1"]
    before = cloud_points(node)
    click_bar_item(program, step, T["simplify"])
    road.type_into_spin(program, step, str(SIMPLIFY_PERCENT))
    program.display.shot(whole(w), "04-simplify-page")
    if language == "english":
        road.check_no_han(program, f"{step}: the simplify page")
    apply(program, w, step)
    panel.wait_until(step, lambda: re.search(r"NaloDocumentPointCloud\.cpp:\d+ \[post process\] point cloud simplify end",
                                             program.text()), "the simplification did not end", 60, program)
    panel.wait_until(step, lambda: not panel.popup_windows(program, w), "the progress dialog stays", 30, program)
    panel.save(program, w, step)
    want = int(before * (100 - SIMPLIFY_PERCENT) / 100)
    counts = {}
    panel.wait_until(step, lambda: counts.update(n=cloud_points(node)) or counts["n"] == want,
                     f"the saved cloud has {counts.get('n')} points, not int({before} x 0.6) = {want}", 15, program)
    # The property view shows the new count.
    shown = {}
    panel.wait_until(step, lambda: shown.update(panel.property_labels(program)) or
                     shown.get(T["points"], "").replace(",", "") == str(want),
                     f"the property view shows {shown.get(T['points'])!r} points, not {want}", 15, program)
    program.display.shot(whole(w), "05-simplified")
    note(f"{step}: {before} -> {counts['n']} points")


def other_pages(program, w, language, step="texture and smooth pages"):
    """The texture page and the point-cloud smooth page show (for the screenshots and, in English, the
    check for Chinese)."""
    for key, shot in (("texture", "06-texture-page"), ("smooth", "07-smooth-page")):
        click_bar_item(program, step, T[key])
        program.display.shot(whole(w), shot)
        if language == "english":
            road.check_no_han(program, f"{step}: {T[key]}")


# ---- step 4: the batch quick edit and the export of all models

def enter_batch_all(program, w, step):
    """The quick edit page, 批量处理 in the project panel, and every row checked by the header's box."""
    click_bar_item(program, step, T["quick edit"])
    batch = panel.wait_button(program, step, T["batch"], timeout=10, in_dialog=False, within=panel.LEFT_DOCK)
    program.display.click(*panel.centre(batch))
    panel.wait_button(program, step, T["quit batch"], timeout=10, in_dialog=False, within=panel.LEFT_DOCK)
    checks = [c for c in panel.cells(program) if c[0] in ("false", "true")]
    headers = [h for h in road.where_many(program, ("table column header",), within=panel.LEFT_DOCK)
               ["table column header"] if h[3] > 0 and h[4] > 0 and checks and h[1] == checks[0][1]]
    if not headers:
        raise StepFailed(f"{step}: the batch mode shows no check column with a header")
    x, y = headers[0][1] + 8, panel.centre(headers[0])[1]
    program.display.xdo("mousemove", "--sync", x + 40, y + 40)
    program.display.xdo("mousemove", "--sync", x, y)
    program.display.xdo("click", 1)
    panel.wait_until(step, lambda: (lambda c: len(c) == len(SCANS) and all(v[0] == "true" for v in c))(
        [c for c in panel.cells(program) if c[0] in ("false", "true")]),
        "the select-all box did not check both rows", 10, program)
    program.display.shot(panel.left_dock(w), "08-batch-all-checked")


def batch_rows(program, dialog):
    """The batch dialog's list rows ("<model>: <result>"), top to bottom: read, then the list scrolled by
    the wheel and read again until its last row shows (the list shows five rows at a time)."""
    results = (T["fused"], T["meshed"], T["textured"])

    def showing():
        items = road.where_many(program, ("list item",), within=whole(dialog))["list item"]
        return [i for i in sorted(items, key=lambda i: i[2]) if any(i[0].endswith(": " + r) for r in results)]

    items = showing()
    rows = [i[0] for i in items]
    for _ in range(10):
        if not items:
            break
        program.display.xdo("mousemove", "--sync", *panel.centre(items[0]))
        program.display.xdo("click", "--repeat", "3", "5")
        time.sleep(0.3)
        items = showing()
        now = [i[0] for i in items]
        # The new reading overlaps the rows read so far by all but the rows it scrolled in.
        overlap = next((k for k in range(min(len(rows), len(now)), 0, -1) if rows[-k:] == now[:k]), 0)
        if overlap == len(now):
            break
        rows += now[overlap:]
    return rows


def batch_quick_edit(program, w, summary, step="batch quick edit"):
    enter_batch_all(program, w, step)
    apply(program, w, step)
    question, ok = box_button(program, w, step, T["ok"], T["overwrite"], timeout=15)
    program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "09-batch-overwrite-question")
    if program.language == "english":
        road.check_no_han(program, f"{step}: the overwrite question")
    close_box(program, w, step, question, ok)
    # The running dialog names the model and the step with its parameters; a screenshot at its first step
    # with parameters.
    panel.wait_until(step, lambda: panel.popup_windows(program, w), "the batch dialog did not show", 15, program)
    dialog = max(panel.popup_windows(program, w), key=lambda x: x[3] * x[4])
    program.batch_id = dialog[0]
    began = time.monotonic()
    seen = set()
    shot = False
    buttons = []
    while time.monotonic() - began < 300:
        found = road.where_many(program, ("label", "push button"), within=whole(dialog))
        now = {x[0] for x in found["label"] if x[0]}
        seen |= now
        buttons = [b for b in found["push button"] if b[0] == T["export all"]]
        if buttons:
            break
        if not shot and any(t.startswith(T["pitch"] + ": ") or t.startswith(T["quality"] + ": ") for t in now):
            program.display.shot(whole(dialog), "10-batch-running")
            if program.language == "english":
                road.check_no_han(program, f"{step}: the running batch dialog")
            shot = True
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(BATCH_POLL)
    if not buttons:
        raise StepFailed(f"{step}: the batch did not end within 300 s")
    note(f"{step}: the batch ended after {time.monotonic() - began:.1f} s")
    # A step shorter than a poll (meshing these small models takes a fraction of a second) is not seen
    # running; the finished dialog's rows below show that every step ran.
    named = {key: any(t == T[key] for t in seen) for key in ("batch fusion", "batch meshing", "batch texture")}
    details = [t for t in seen if t.startswith(T["pitch"] + ": ") or t.startswith(T["quality"] + ": ")]
    note(f"{step}: steps seen running {sorted(k for k, v in named.items() if v)}")
    if not any(named.values()) or not details:
        program.faults.append(f"{step}: the running batch dialog named the steps {named} with the parameters "
                              f"{details}")
    # One reading walks the dialog's nodes one by one: begun before the dialog switched to its result, it
    # can hold the running labels beside the finished buttons. The labels are read again.
    end = time.monotonic() + 10
    while T["all done"] not in now and time.monotonic() < end:
        time.sleep(BATCH_POLL)
        now = {x[0] for x in road.where_many(program, ("label",), within=whole(dialog))["label"] if x[0]}
    if T["all done"] not in now:
        raise StepFailed(f"{step}: the finished batch dialog says {sorted(now)}, not {T['all done']!r}")
    dialog = [x for x in panel.popup_windows(program, w) if x[0] == program.batch_id][0]
    program.display.shot(whole(dialog), "11-batch-finished")
    if program.language == "english":
        road.check_no_han(program, f"{step}: the finished batch dialog")
    found = road.where_many(program, ("push button",), within=whole(dialog))["push button"]
    program.batch_export = buttons[0]
    program.batch_ok = ([b for b in found if b[0] == T["ok"]] or [None])[0]
    if program.batch_ok is None:
        raise StepFailed(f"{step}: the finished batch dialog shows no {T['ok']!r}")
    program.batch_buttons = {tuple(b[1:]) for b in found}

    rows = batch_rows(program, dialog)
    # Newest on top: the models in the table's order (Scan 2 above Scan 1), each fused, meshed, textured.
    order = [f"{s}: {T[r]}" for s in ("Scan 2", "Scan 1") for r in ("fused", "meshed", "textured")][::-1]
    if rows != order:
        program.faults.append(f"{step}: the batch dialog's rows are {rows}, not {order}")
    # The last processed model is the chosen row of the table.
    if not panel.row_is_selected(program, "Scan 1"):
        program.faults.append(f"{step}: the last processed model, Scan 1, is not the chosen row")
    for name in SCANS:
        props = properties(summary["nodes"][name])
        missing = [f for f in PROCESSED if not os.path.exists(os.path.join(summary["nodes"][name]["folder"], f))]
        if props.get("scan_step") != 4 or missing:
            program.faults.append(f"{step}: {name} saved at step {props.get('scan_step')}, missing {missing}")
    note(f"{step}: rows {rows}")


def box_button(program, w, step, name, text, timeout=20):
    """Waits for a dialog that shows the text and a button of the name: (its window, the button). The batch
    dialog and its own buttons (below a dialog over it) are not taken."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for x in panel.popup_windows(program, w):
            if x[0] == program.batch_id:
                continue
            found = road.where_many(program, ("label", "push button"), within=whole(x))
            if not any(text in t[0] for t in found["label"]):
                continue
            buttons = [b for b in found["push button"] if b[0] == name and tuple(b[1:]) not in program.batch_buttons
                       and x[1] <= panel.centre(b)[0] < x[1] + x[3] and x[2] <= panel.centre(b)[1] < x[2] + x[4]]
            if buttons:
                return x, buttons[0]
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.2)
    raise StepFailed(f"{step}: no dialog with {text!r} and a button {name!r} within {timeout} s")


def close_box(program, w, step, window, button):
    """Clicks the box's button and waits until the box is gone."""
    for attempt in range(3):
        hover_click(program, *panel.centre(button))
        try:
            panel.wait_until(step, lambda: window[0] not in [x[0] for x in panel.popup_windows(program, w)],
                             f"the dialog of \"{button[0]}\" did not close", 5, program)
            return
        except StepFailed:
            if attempt == 2:
                raise
            note(f"{step}: the dialog of \"{button[0]}\" stays; clicked again")


def choose_obj(program, w, step, shot):
    """The format dialog: obj(*.obj), then its OK."""
    window, ok = box_button(program, w, step, T["ok"], T["format"])
    radios = [r for r in road.where_many(program, ("radio button",), within=whole(window))["radio button"]
              if r[0] == T["obj"]]
    if not radios:
        raise StepFailed(f"{step}: the format dialog shows no {T['obj']!r}")
    hover_click(program, *panel.centre(radios[0]))
    time.sleep(0.15)
    if shot:
        program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), shot)
    if program.language == "english":
        road.check_no_han(program, f"{step}: the format dialog")
    close_box(program, w, step, window, ok)


def answer_folder_dialog(program, w, step, folder):
    """The folder dialog: the path typed into its name field, then Return."""
    panel.wait_until(step, lambda: any(x[3] > 300 and x[4] > 200 for x in panel.popup_windows(program, w)
                                       if x[0] != program.batch_id),
                     "the folder dialog did not show", 20, program)
    dialog = max([x for x in panel.popup_windows(program, w) if x[0] != program.batch_id], key=lambda x: x[3] * x[4])
    program.focus(dialog)
    time.sleep(0.2)
    program.display.key("ctrl+a")
    program.display.type(folder)
    time.sleep(0.2)
    program.display.key("Return")
    panel.wait_until(step, lambda: dialog[0] not in [x[0] for x in panel.popup_windows(program, w)],
                     "the folder dialog did not close", 10, program)


def export_all(program, w, summary, folder, suffix, step):
    before = set(os.listdir(folder))
    hover_click(program, *panel.centre(program.batch_export))
    choose_obj(program, w, step, None if suffix else "12-format-dialog")
    answer_folder_dialog(program, w, step, folder)
    window, ok = box_button(program, w, step, T["ok"], T["saved"], timeout=120)
    if not suffix:
        program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "13-export-saved")
    close_box(program, w, step, window, ok)
    written = sorted(set(os.listdir(folder)) - before)
    for name in SCANS:
        props = properties(summary["nodes"][name])
        files = {kind: os.path.join(folder, f"{name}_{kind}{suffix}.obj") for kind in ("pc", "mesh", "tex")}
        missing = [os.path.basename(p) for p in files.values() if not os.path.exists(p)]
        if missing:
            raise StepFailed(f"{step}: not written: {missing} (written: {written})")
        points, _ = obj_counts(files["pc"])
        vertices, faces = obj_counts(files["mesh"])
        if points != int(props.get("point_count") or -1) or vertices != int(props.get("vertex_count") or -1) or \
                faces != int(props.get("face_count") or -1):
            program.faults.append(f"{step}: {name}'s OBJ counts: points {points}, vertices {vertices}, faces {faces}; "
                                  f"its properties {props.get('point_count')}, {props.get('vertex_count')}, "
                                  f"{props.get('face_count')}")
        _, tex_faces = obj_counts(files["tex"])
        if tex_faces != int(props.get("face_count") or -1):
            program.faults.append(f"{step}: {name}'s textured OBJ holds {tex_faces} faces, its properties "
                                  f"{props.get('face_count')}")
    pictures = [f for f in written if f.lower().endswith((".jpg", ".jpeg"))]
    if len(pictures) != len(SCANS):
        program.faults.append(f"{step}: {len(pictures)} JPEGs written, one for each textured model expected "
                              f"(written: {written})")
    note(f"{step}: written {written}")


def batch_and_export(program, w, summary, home):
    batch_quick_edit(program, w, summary)
    folder = os.path.join(home, "export")
    export_all(program, w, summary, folder, "", "export all models as OBJ")
    export_all(program, w, summary, folder, "-1", "export all models again")
    step = "close the batch dialog"
    batch = [x for x in panel.popup_windows(program, w) if x[0] == program.batch_id]
    if not batch:
        raise StepFailed(f"{step}: the batch dialog is gone")
    close_box(program, w, step, batch[0], program.batch_ok)
    panel.wait_button(program, step, T["batch"], timeout=15, in_dialog=False, within=panel.LEFT_DOCK)
    program.display.shot(whole(w), "14-batch-closed")
    note(f"{step}: the batch mode left")


# ---- the roads

def run_road(display, root, language):
    global T
    T = TEXTS[language]
    label = f"edit-{language}"
    home = panel.fresh_home(root, label, LANGUAGE[language])
    summary = generate(home)
    program = road.Program(display, home, label)
    program.language = language
    program.batch_id = None
    program.batch_buttons = set()
    began = time.monotonic()
    try:
        w = panel.open_project(program, summary, "open the project")
        display.shot(whole(w), "00-opened")
        quick_edit(program, w, summary, language)
        fill_holes_undo_redo(program, w, language)
        simplify(program, w, summary, language)
        other_pages(program, w, language)
        batch_and_export(program, w, summary, home)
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
    failed = road.run_roads("naloscan-edit-e2e-", runs)
    note(f"{' and '.join(CHOSEN)} took {time.monotonic() - began:.1f} s")
    return road.verdict(failed, "edit pages and batch processing end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
