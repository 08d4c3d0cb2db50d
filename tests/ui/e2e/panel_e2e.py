#!/usr/bin/env python3
"""The project panel's model page through the real program, driven as a person would (keys and mouse
through an Xvfb of our own), on a project the generator writes:

    panel_e2e.py PROGRAM SHOTS_FOLDER GENERATOR [chinese|english ...]

GENERATOR (naloscan_panelproject) writes "Scan A" (textured, step 4, by the default simulated scanner),
"Scan B" (frames only, same scanner), "Scan C" (frames only, by a second scanner of another serial and
calibration) and "Model M" (merged from Scan B and Scan C). One program start in Chinese checks:

- each chosen row shows its property rows (screenshots of the scan's and the model's);
- a double-click on a name, a new name and Enter rename the row; another row given the same name in
  other case gives "名称重复"; after Ctrl+S the project file on disk holds the new name;
- 更多 -> 导出模型 -> 全部模型 -> a.ply writes a_pc.ply, a_mesh.ply, a_tex.ply and a_tex.jpg whose counts are
  the document's; a second export all to a.ply gives the "(1)" names;
- 撤销所有编辑 -> 确定 removes the fused, meshed and textured files and the JPEG, the step becomes 1 and
  the property view shows 原始;
- 删除 of a merge source warns; 取消 keeps it, 仍要删除 removes it, and after the save its folder and its
  entry in the project file are gone;
- 继续扫描 of the second scanner's scan shows "无法进行继续扫描"; of a scan into whose param folder the
  connected scanner's Pl.bin was copied, the scan mode opens, and the scan panel's cancel selects the row
  again;
- 批量处理 (with 一键处理 chosen), select all, Delete, confirm: the rows go.

The road set to English (a short start on a fresh copy): the property rows' captions, the row menu and
the deletion question in English, and no Han character in any window. Without road names both run.

Screenshots land in SHOTS_FOLDER; a failed check leaves "failed-..." there. Each step that fails says
which step and why; the program's stderr must hold no sanitizer report. The X server, the program's
per-user folders and the window texts are those of the scan road (scan_e2e.py, imported).
"""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import time

ROADS = ("chinese", "english")
if len(sys.argv) < 4 or any(r not in ROADS for r in sys.argv[4:]):
    sys.exit(__doc__)
GENERATOR = os.path.realpath(sys.argv[3])
CHOSEN = sys.argv[4:] or list(ROADS)
# The scan road reads PROGRAM and SHOTS_FOLDER from the same places.
sys.argv = sys.argv[:3]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

HAN = road.HAN
# The model table of the left dock: its rows are this tall; the row menu's button is the row's
# rightmost cell of at least this width.
MORE_CELL_MIN_WIDTH = 30
MENU_HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "menu_items.py")
# The left dock (model table and property view) of the maximised main window: readings of it ask only
# below the nodes that reach into it.
LEFT_DOCK = (0, 0, 320, 1080)
# The selected row is drawn in the program's red.
SELECTED_RED = (224, 72, 72)


def fresh_home(root, label, language):
    home = os.path.join(root, label)
    for sub in ("config/NaloScan5Tovani/config", "data", "cache", "run", "projects", "export"):
        os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    # The update services point at a closed loopback port: nothing leaves the machine.
    config = {"common": {"language": language, "naloServerLink": "https://127.0.0.1:9/",
                         "otaServerLink": "https://127.0.0.1:9/",
                         "choosePrjSavePath": False, "savePath": os.path.join(home, "projects"),
                         **road.RETURNING_USER}}
    with open(os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg"), "w") as f:
        json.dump(config, f)
    return home


def generate(home):
    folder = os.path.join(home, "projects", "panel")
    run = subprocess.run([GENERATOR, folder], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise StepFailed(f"generator: {run.stderr.strip()[-600:]}")
    summary = json.loads(run.stdout.strip().splitlines()[-1])
    summary["nodes"] = {n["name"]: n for n in summary["nodes"]}
    return summary


# ---- the model table and its rows

def cells(program, fresh=True):
    """The model table's cells [name, x, y, w, h]; kept between calls until a fresh reading (each reading
    walks the windows' trees)."""
    if fresh or getattr(program, "table_cells", None) is None:
        program.table_cells = road.where_many(program, ("table cell",), within=LEFT_DOCK)["table cell"]
    return program.table_cells


def row_cells(program, name, timeout=10):
    """The cells of the row whose name cell reads name, left to right (the kept reading when it has the
    row, else fresh ones until it shows)."""
    end = time.monotonic() + timeout
    fresh = False
    while True:
        found = cells(program, fresh)
        named = [c for c in found if c[0] == name]
        if named:
            return named[0], sorted([c for c in found if c[2] == named[0][2]], key=lambda c: c[1])
        if fresh and time.monotonic() > end:
            raise StepFailed(f"no row \"{name}\" in the model table (rows: {row_names(program)})")
        if fresh:
            time.sleep(0.3)
        fresh = True


def row_names(program):
    """The names of the rows (the status and batch-check cells left out)."""
    return [c[0] for c in cells(program) if c[0] and not c[0].isdigit() and c[0] not in ("false", "true")]


def centre(box):
    return box[1] + box[3] // 2, box[2] + box[4] // 2


def click_row(program, name):
    """Chooses the row and waits until it is drawn as the chosen one. The first click goes by the kept
    reading of the table; when the row does not turn chosen (the rows moved, or a busy program let the click
    pass) it is clicked again by a fresh one."""
    for attempt in range(3):
        if attempt:
            cells(program)
        name_cell, _ = row_cells(program, name)
        program.display.click(*centre(name_cell))
        try:
            wait_until(f"choose {name}", lambda: row_is_selected(program, name), f"the row {name} is not chosen",
                       4 if attempt < 2 else 12, program)
            return
        except StepFailed:
            if attempt == 2:
                raise


def pixels(program, box):
    """The screen rectangle (x, y, w, h) as 8-bit RGB bytes."""
    return program.display.grab(box)[2]


def row_is_selected(program, name):
    name_cell, _ = row_cells(program, name)
    rgb = pixels(program, (name_cell[1] + name_cell[3] - 10, name_cell[2] + name_cell[4] // 2, 1, 1))
    return all(abs(rgb[i] - SELECTED_RED[i]) < 40 for i in range(3))


def wait_until(step, test, what, timeout=20, program=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if test():
            return
        if program is not None and not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.1)
    raise StepFailed(f"{step}: {what} within {timeout} s")


def popup_windows(program, main):
    return [w for w in program.display.windows(program.proc.pid) if w[0] != main[0]]


def close_guide_tips(program, main):
    """The first-use tips (a small window of their own with a close button of 16 x 16) are closed as a user
    would."""
    for _ in range(3):
        tips = popup_windows(program, main)
        if not tips:
            return
        buttons = [b for b in road.where(program, "push button") if b[3] == 16 and b[4] == 16 and
                   any(t[1] <= b[1] < t[1] + t[3] and t[2] <= b[2] < t[2] + t[4] for t in tips)]
        if not buttons:
            return
        for b in buttons:
            program.display.click(*centre(b))
            time.sleep(0.4)


class MenuWatch:
    """The entries of every pop-up menu the program shows, with their places (menu_items.py on the
    system's Python): one listener from the start on. Before a click that opens a menu, forget() what came
    before; after it, entries() of the menu it opened."""

    def __init__(self, program):
        self.proc = subprocess.Popen([road.SYSTEM_PYTHON, MENU_HELPER, str(program.proc.pid)],
                                     env=program.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.buffer = b""
        # The listener registers once the program is on the accessibility bus (menu_items.py).
        if self.line(90) != "ready":
            raise StepFailed("the menu listener did not start")

    def line(self, timeout):
        end = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            ready, _, _ = select.select([self.proc.stdout], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(self.proc.stdout.fileno(), 65536) if ready else b""
            if not chunk:
                return None
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\n", 1)
        return text.decode("utf-8")

    def forget(self):
        while self.line(0) is not None:
            pass

    def entries(self, step, timeout=15):
        text = self.line(timeout)
        if text is None:
            raise StepFailed(f"{step}: no menu showed within {timeout} s")
        return {e[0]: e for e in json.loads(text)}

    def close(self):
        self.proc.kill()
        self.proc.wait(10)


def open_row_menu(program, name, main, step):
    """Clicks the row's menu button; the menu's entries {text: [text, enabled, showing, x, y, w, h]}."""
    _, row = row_cells(program, name)
    more = [c for c in row if c[3] >= MORE_CELL_MIN_WIDTH][-1]
    program.menus.forget()
    program.display.click(*centre(more))
    return program.menus.entries(step)


def choose(program, step, entries, text, submenu=False):
    """Clicks the menu entry (it must show and be enabled); with submenu the entries of the menu it opens."""
    entry = entries.get(text)
    if not entry or not entry[2]:
        raise StepFailed(f"{step}: the menu shows no entry \"{text}\" (it shows "
                         f"{[e[0] for e in entries.values() if e[2]]})")
    if not entry[1]:
        raise StepFailed(f"{step}: the menu entry \"{text}\" is disabled")
    program.menus.forget()
    program.display.click(entry[3] + entry[5] // 2, entry[4] + entry[6] // 2)
    if submenu:
        return program.menus.entries(step)
    return None


def close_menus(program):
    program.display.key("Escape")
    time.sleep(0.3)
    program.display.key("Escape")
    time.sleep(0.3)


def wait_button(program, step, name, timeout=20, in_dialog=True, within=None):
    """Waits for a showing push button of the name and returns its box: a dialog's (a window other than the
    main window) or, with in_dialog False, the main window's (in the part within of the screen when given).
    No dialog window, no reading of the buttons."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        others = [x for x in program.display.windows(program.proc.pid) if x[0] != program.main_id]

        def in_other(b):
            cx, cy = centre(b)
            return any(x[1] <= cx < x[1] + x[3] and x[2] <= cy < x[2] + x[4] for x in others)

        if in_dialog and others:
            left, top = min(x[1] for x in others), min(x[2] for x in others)
            within = (left, top, max(x[1] + x[3] for x in others) - left, max(x[2] + x[4] for x in others) - top)
        if others or not in_dialog:
            found = road.where_many(program, ("push button",), within=within)["push button"]
            hit = [b for b in found if b[0] == name and in_other(b) == in_dialog]
            if hit:
                return hit[0]
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.1)
    raise StepFailed(f"{step}: no button \"{name}\" showed within {timeout} s")


def answer(program, step, button):
    """Clicks the dialog's button and waits until its window is gone (a click meant for the main window is
    lost while it closes)."""
    cx, cy = centre(button)
    before = popup_windows(program, (program.main_id,))
    dialogs = [x[0] for x in before if x[1] <= cx < x[1] + x[3] and x[2] <= cy < x[2] + x[4]]
    program.display.click(cx, cy)
    try:
        wait_until(step, lambda: not any(x[0] in dialogs for x in popup_windows(program, (program.main_id,))),
                   f"the dialog of \"{button[0]}\" did not close", 15, program)
    except StepFailed as e:
        # Where the click went and where the windows are now: a click that missed says so.
        raise StepFailed(f"{e} (clicked at {cx},{cy}; windows then {before}, now "
                         f"{popup_windows(program, (program.main_id,))})") from None


def texts(program, step):
    return road.all_texts(program.texts(step))


def has_text(program, step, text):
    return any(text in t for t in texts(program, step))


def property_labels(program):
    """The property view's labels (the left dock below the table) as {caption: value}."""
    labels = [x for x in road.where_many(program, ("label",), within=LEFT_DOCK)["label"] if x[1] < 320 and x[0]]
    out = {}
    for caption in labels:
        if caption[0].endswith(":") or caption[0].endswith("："):
            value = [v for v in labels if v[2] == caption[2] and v[1] > caption[1]]
            out[caption[0].rstrip(":：")] = value[0][0] if value else ""
    return out


def maximise(program, step):
    """The main window over the whole screen: the model table then holds every row without scrolling (the
    accessibility bus reports the table's cells where they would lie unscrolled)."""
    w = program.main_window(step)
    program.main_id = w[0]
    program.display.xdo("windowmove", "--sync", w[0], 0, 0)
    program.display.xdo("windowsize", "--sync", w[0], road.SCREEN[0], road.SCREEN[1])
    # The program lays the window out again on its next turn.
    time.sleep(0.4)
    return program.main_window(step)


def left_dock(w):
    return (w[1], w[2] + 145, 320, w[4] - 145 - 40)


# A save by Ctrl+S in the log: the project manager's save, then its toast (the progress dialog is gone).
SAVED = re.compile(r"NaloProjectManager\.cpp:\d+ save\n(?:.*\n)*?.*NlToast\.cpp:\d+ startTimer")


def save(program, w, step):
    """Ctrl+S once no dialog shows, and the wait until the save is over (a click while its progress dialog
    shows is lost). Keys that came while the main window was taking the focus back from a dialog closing
    are lost: the keys once more, as a user would, when no save starts."""
    wait_until(f"{step} (save)", lambda: not popup_windows(program, w), "a dialog stays", 15, program)
    before = len(program.text())
    for attempt in range(2):
        program.focus(w)
        program.display.key("ctrl+s")
        try:
            wait_until(f"{step} (save)", lambda: SAVED.search(program.text()[before:]), "the save did not end",
                       5 if attempt == 0 else 30, program)
            return
        except StepFailed:
            if attempt == 1 or re.search(r"NaloProjectManager\.cpp:\d+ save", program.text()[before:]):
                raise
            note(f"{step}: Ctrl+S started no save; pressed again")


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def ply_counts(path):
    with open(path, "rb") as f:
        head = f.read(8192).split(b"end_header")[0].decode("ascii", "replace")
    vertices = re.search(r"element vertex (\d+)", head)
    faces = re.search(r"element face (\d+)", head)
    return int(vertices.group(1)) if vertices else 0, int(faces.group(1)) if faces else 0


def answer_save_dialog(program, main, step, path):
    """The save-file dialog: the whole path typed into its name field, then Return."""
    wait_until(step, lambda: any(w[3] > 300 and w[4] > 200 for w in popup_windows(program, main)),
               "the save-file dialog did not show", 20, program)
    dialog = max(popup_windows(program, main), key=lambda w: w[3] * w[4])
    program.focus(dialog)
    time.sleep(0.3)
    program.display.key("ctrl+a")
    program.display.type(path)
    program.display.key("Return")


# ---- the Chinese road

def check_properties(program, w, summary, step):
    expected = {
        "Scan A": ("模型名称", "设备SN号", "当前渲染状态"),
        "Scan B": ("模型名称", "设备SN号", "累计帧数"),
        "Scan C": ("模型名称", "设备SN号", "累计帧数"),
        "Model M": ("模型名称",),
    }
    for name, captions in expected.items():
        click_row(program, name)
        if name == "Scan A":
            close_guide_tips(program, w)
        shown = {}

        def complete():
            shown.update(property_labels(program))
            return all(c in shown for c in captions) and shown.get("模型名称") == name

        wait_until(f"{step} ({name})", complete,
                   f"the property view did not show {captions} for {name} (it shows {shown})", 20, program)
        serial = summary["nodes"][name].get("serial")
        if serial and shown.get("设备SN号") != serial:
            program.faults.append(f"{step} ({name}): 设备SN号 shows {shown.get('设备SN号')!r}, not {serial}")
        if name in ("Scan A", "Model M"):
            program.display.shot(left_dock(w), f"01-properties-{name.replace(' ', '-')}")
        note(f"{step} ({name}): {shown}")


def edit_name(program, step, name, new_name):
    """Chooses the row, double-clicks its name, and types the new name into the editor that opens."""
    click_row(program, name)
    name_cell, _ = row_cells(program, name)
    program.display.click(*centre(name_cell), double=True)

    def editor():
        # The editor's light frame at the left edge of the name cell (the row itself is red or dark).
        rgb = pixels(program, (name_cell[1], centre(name_cell)[1], 6, 1))
        return any(min(rgb[i:i + 3]) > 180 for i in range(0, len(rgb), 3))

    wait_until(step, editor, f"no name editor opened on \"{name}\"", 10, program)
    program.display.key("ctrl+a")
    program.display.type(new_name)
    program.display.key("Return")


def rename(program, w, summary, step):
    edit_name(program, step, "Scan B", "Scan Bee")
    wait_until(step, lambda: "Scan Bee" in row_names(program), "the row was not renamed", 10, program)

    # Another row, the same name in other case.
    edit_name(program, step, "Scan C", "scan bee")
    ok = wait_button(program, step, "确定", timeout=10)
    if not has_text(program, step, "名称重复"):
        raise StepFailed(f"{step}: the duplicate name gave no \"名称重复\"")
    program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "02-duplicate-name")
    answer(program, step, ok)
    program.display.key("Escape")
    if "scan bee" in row_names(program):
        raise StepFailed(f"{step}: the duplicate name was taken ({row_names(program)})")

    save(program, w, step)
    root = read_json(summary["project"])
    names = [n.get("name") for n in root.get("nodes", [])]
    wait_until(step, lambda: "Scan Bee" in [n.get("name") for n in read_json(summary["project"]).get("nodes", [])],
               f"the saved project does not hold the new name (nodes {names})", 10, program)
    note(f"{step}: renamed and saved")


def export_all(program, w, summary, home, step, expect_suffix):
    folder = os.path.join(home, "export")
    menu = open_row_menu(program, "Scan A", w, step)
    sub = choose(program, step, menu, "导出模型", submenu=True)
    if expect_suffix == "":
        program.display.shot((0, 0, road.SCREEN[0] // 2, road.SCREEN[1] * 3 // 4), "03-row-menu-export")
    choose(program, step, sub, "全部模型")
    answer_save_dialog(program, w, step, os.path.join(folder, "a.ply"))
    ok = wait_button(program, step, "确定", timeout=120)
    if not has_text(program, step, "保存成功"):
        program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), f"failed-{step}")
        raise StepFailed(f"{step}: no success box (texts: {[t for t in texts(program, step) if HAN.search(t)][:20]})")
    if expect_suffix == "":
        program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "04-export-succeeded")
    answer(program, step, ok)
    node = summary["nodes"]["Scan A"]
    want = [f"a_pc{expect_suffix}.ply", f"a_mesh{expect_suffix}.ply", f"a_tex{expect_suffix}.ply",
            f"a_tex{expect_suffix}.jpg"]
    missing = [f for f in want if not os.path.exists(os.path.join(folder, f))]
    if missing:
        raise StepFailed(f"{step}: not written: {missing} (the folder holds {sorted(os.listdir(folder))})")
    points, _ = ply_counts(os.path.join(folder, want[0]))
    vertices, faces = ply_counts(os.path.join(folder, want[1]))
    if points != int(node["points"]) or vertices != int(node["vertices"]) or faces != int(node["faces"]):
        program.faults.append(f"{step}: exported counts points {points}, vertices {vertices}, faces {faces}; the "
                              f"document's {node['points']}, {node['vertices']}, {node['faces']}")
    if os.path.exists(os.path.join(folder, "a.ply")):
        program.faults.append(f"{step}: the chosen path a.ply itself was written")
    note(f"{step}: {want} written")


def undo_all(program, w, summary, step):
    node = summary["nodes"]["Scan A"]
    folder = node["folder"]
    processed = ["fuse.ply", "fuse_mesh_rgb.ply", "fuse_mesh_tex.ply", "fuse_mesh_tex.jpg"]
    menu = open_row_menu(program, "Scan A", w, step)
    choose(program, step, menu, "撤销所有编辑")
    ok = wait_button(program, step, "确定", timeout=10)
    program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "05-undo-all-question")
    program.display.click(*centre(ok))
    wait_until(step, lambda: not any(os.path.exists(os.path.join(folder, f)) for f in processed),
               f"processed files stay: {[f for f in processed if os.path.exists(os.path.join(folder, f))]}", 30,
               program)
    # The global registration's pose file (the generated scan has none; a real one may).
    if os.path.exists(os.path.join(folder, "cache", "global_register_pose.pose")):
        program.faults.append(f"{step}: the global registration's pose file stays")
    save(program, w, step)
    props = {}
    wait_until(step, lambda: props.update(read_json(os.path.join(folder, "property.nlproj"))) or
               str(props.get("scan_step")) == "1", f"the saved step is {props.get('scan_step')}, not 1", 15, program)
    click_row(program, "Scan A")
    shown = {}
    wait_until(step, lambda: shown.update(property_labels(program)) or shown.get("当前渲染状态") == "原始",
               f"the property view shows {shown.get('当前渲染状态')!r}, not 原始", 15, program)
    program.display.shot(left_dock(w), "06-undone-properties")
    note(f"{step}: step 1, 原始")


def delete_merge_source(program, w, summary, step):
    node = summary["nodes"]["Scan B"]
    menu = open_row_menu(program, "Scan Bee", w, step)
    choose(program, step, menu, "删除")
    wait_button(program, step, "仍要删除", timeout=10)
    cancel = wait_button(program, step, "取消", timeout=2)
    program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "07-merge-source-warning")
    answer(program, step, cancel)
    if "Scan Bee" not in row_names(program):
        raise StepFailed(f"{step}: 取消 removed the row")

    menu = open_row_menu(program, "Scan Bee", w, step)
    choose(program, step, menu, "删除")
    program.display.click(*centre(wait_button(program, step, "仍要删除")))
    wait_until(step, lambda: "Scan Bee" not in row_names(program), "the row stays", 15, program)
    save(program, w, step)
    wait_until(step, lambda: not os.path.exists(node["folder"]), f"its folder {node['folder']} stays", 15,
               program)
    root = read_json(summary["project"])
    if node["guid"] in json.dumps(root):
        raise StepFailed(f"{step}: the project file still names {node['guid']}")
    note(f"{step}: removed with its folder")


def continue_scans(program, w, summary, home, step):
    """The second scanner's scan is refused; with the connected scanner's calibration file copied into its
    param folder the scan mode opens to continue it, and the scan panel's cancel brings its row back."""
    menu = open_row_menu(program, "Scan C", w, step)
    choose(program, step, menu, "继续扫描")
    ok = wait_button(program, step, "确定", timeout=10)
    if not has_text(program, step, "无法进行继续扫描"):
        raise StepFailed(f"{step}: the second scanner's scan gave no \"无法进行继续扫描\"")
    program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "09-continue-refused")
    answer(program, step, ok)
    if program.state() != 0:
        raise StepFailed(f"{step}: the refused scan started the scan mode (state {program.state()})")

    connected = os.path.join(home, "config", "NaloScan5Tovani", "cameraparam", "Pl.bin")
    if not os.path.exists(connected):
        raise StepFailed(f"{step}: the connected scanner's camera files are not in {connected}")
    shutil.copyfile(connected, os.path.join(summary["nodes"]["Scan C"]["folder"], "param", "Pl.bin"))
    menu = open_row_menu(program, "Scan C", w, step)
    choose(program, step, menu, "继续扫描")
    program.wait_log(step, r"ScanManager::switchState, from \d to 1 end", timeout=40)
    cancel = scan_panel_cancel(program, w, step)
    # The busy indicator of the mode switch (a window of its own) takes the clicks while it shows. The scan
    # mode's first-use tip (the digital zoom's, once its window is active) is closed as a user would.
    def no_popup():
        close_guide_tips(program, w)
        return not popup_windows(program, w)
    wait_until(step, no_popup, "the busy indicator stays", 20, program)
    program.display.shot(whole(w), "10-continue-scan-mode")
    for attempt in range(2):
        program.display.click(*cancel)
        try:
            wait_until(step, lambda: program.state() == 0, "the scan panel's cancel did not leave the scan mode",
                       8 if attempt == 0 else 30, program)
            break
        except StepFailed:
            if attempt == 1:
                raise
            note(f"{step}: the cancel click went unheard; clicked again")
    wait_until(step, lambda: "Scan C" in row_names(program) and row_is_selected(program, "Scan C"),
               "the row of the continued scan is not selected again", 30, program)
    program.display.shot(whole(w), "11-continue-cancelled")
    note(f"{step}: refused for the second scanner's calibration, opened and cancelled with the connected one's")


def scan_panel_cancel(program, w, step):
    """The place of the scan panel's cancel button: the button (an icon) above its caption "取消" in the
    right dock."""
    end = time.monotonic() + 20
    while time.monotonic() < end:
        found = road.where_many(program, ("label", "push button"), within=(w[1] + w[3] // 2, w[2], w[3] // 2, w[4]))
        captions = [x for x in found["label"] if x[0] == "取消" and x[1] > w[3] // 2]
        if captions:
            cx, cy = centre(captions[0])
            above = [b for b in found["push button"]
                     if b[1] <= cx < b[1] + b[3] and b[2] + b[4] <= cy and cy - (b[2] + b[4]) < 30]
            if above:
                return centre(max(above, key=lambda b: b[2]))
            return cx, captions[0][2] - 25
        time.sleep(0.3)
    raise StepFailed(f"{step}: the scan panel shows no cancel button")


def batch_delete(program, w, step):
    right = (w[1] + w[3] // 2, w[2], w[3] // 2, w[4])

    def quick_edit_page():
        return any(x[0] == "一键处理" for x in road.where_many(program, ("label",), within=right)["label"])

    # The quick-edit page is the opening page; chosen again when another shows.
    if not quick_edit_page():
        road.click_bar_item(program, step, "一键处理")
        wait_until(step, quick_edit_page, "the quick-edit page did not show", 10, program)
    batch = wait_button(program, step, "批量处理", timeout=10, in_dialog=False, within=LEFT_DOCK)
    program.display.click(*centre(batch))
    wait_button(program, step, "取消批量处理", timeout=10, in_dialog=False, within=LEFT_DOCK)
    # The batch check column: its cells read "false" / "true"; its header holds the select-all box, drawn
    # at the left of the section like the rows' boxes.
    checks = [c for c in cells(program) if c[0] in ("false", "true")]
    headers = [h for h in road.where_many(program, ("table column header",), within=LEFT_DOCK)["table column header"] if h[3] > 0 and h[4] > 0 and checks and
               h[1] == checks[0][1]]
    if not headers:
        raise StepFailed(f"{step}: the batch mode shows no check column with a header")
    x, y = headers[0][1] + 8, centre(headers[0])[1]
    program.display.xdo("mousemove", "--sync", x + 40, y + 40)
    program.display.xdo("mousemove", "--sync", x, y)
    program.display.xdo("click", 1)
    wait_until(step, lambda: all(c[0] == "true" for c in cells(program) if c[0] in ("false", "true")),
               "the select-all box did not check every row", 10, program)
    program.display.shot(left_dock(w), "12-batch-all-checked")
    program.display.key("Delete")
    ok = wait_button(program, step, "删除", timeout=10)
    program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "13-batch-delete-question")
    program.display.click(*centre(ok))
    wait_until(step, lambda: not row_names(program), f"rows stay: {row_names(program)}", 30, program)
    note(f"{step}: all rows deleted")


def open_project(program, summary, step):
    """Starts the program on the generated project and waits until it shows it, over the whole screen, with
    the menu listener up; the main window."""
    program.start(summary["project"])
    program.wait_log(step, r"NaloScan5 start, version")
    program.main_window(step)
    program.menus = MenuWatch(program)
    program.wait_log(step, r"disPlayEditModel start\.", timeout=60)
    w = maximise(program, step)
    close_guide_tips(program, w)
    return w


def end(program):
    """The end of a program start (called in the road's finally): a road that got here without a failure ends
    the program through File -> Exit (road.Program.quit), which must end it with 0 and no sanitizer report; a
    failed one ends it at once."""
    try:
        if sys.exc_info()[0] is None and getattr(program, "proc", None) and program.alive():
            program.quit("the end")
    finally:
        if getattr(program, "menus", None):
            program.menus.close()
        program.kill()


def road_chinese(display, root):
    home = fresh_home(root, "panel-zh", "zh_CN")
    summary = generate(home)
    program = road.Program(display, home, "panel-zh")
    try:
        w = open_project(program, summary, "start")
        display.shot(whole(w), "00-opened")
        check_properties(program, w, summary, "property rows")
        rename(program, w, summary, "rename")
        export_all(program, w, summary, home, "export all", "")
        export_all(program, w, summary, home, "export all again", "(1)")
        undo_all(program, w, summary, "undo all edits")
        delete_merge_source(program, w, summary, "delete a merge source")
        continue_scans(program, w, summary, home, "continue scan")
        batch_delete(program, w, "batch delete")
        program.check_stderr("the Chinese road")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        end(program)


# ---- the English start

def road_english(display, root):
    home = fresh_home(root, "panel-en", "en_US")
    summary = generate(home)
    program = road.Program(display, home, "panel-en")
    step = "english"
    try:
        w = open_project(program, summary, step)
        # The merged model is chosen at the opening.
        shown = {}
        wait_until(step, lambda: shown.update(property_labels(program)) or shown.get("Model Name") == "Model M",
                   f"no English property rows of Model M (shown {shown})", 20, program)
        display.shot(left_dock(w), "20-en-properties-Model-M")
        # A frames-only scan: its frame count under the caption of its own English text. The first scan
        # chosen brings the keyframe editing tip over the rows below it.
        click_row(program, "Scan B")
        close_guide_tips(program, w)
        wait_until(step, lambda: shown.update(property_labels(program)) or "Accumulated frames" in shown,
                   f"no \"Accumulated frames\" row for Scan B (shown {shown})", 20, program)
        display.shot(left_dock(w), "20-en-properties-Scan-B")
        menu = open_row_menu(program, "Scan A", w, step)
        sub = choose(program, step, menu, "Export Model", submenu=True)
        display.shot((0, 0, road.SCREEN[0] // 2, road.SCREEN[1] * 3 // 4), "21-en-row-menu")
        han = [t for t in list(menu) + list(sub) if HAN.search(t)]
        if han:
            program.faults.append(f"{step}: the row menu in Chinese: {han}")
        close_menus(program)
        menu = open_row_menu(program, "Scan A", w, step)
        choose(program, step, menu, "Delete")
        cancel = wait_button(program, step, "Cancel", timeout=10)
        display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "22-en-delete-question")
        road.check_no_han(program, f"{step}: the deletion question")
        answer(program, step, cancel)
        if "Scan A" not in row_names(program):
            raise StepFailed(f"{step}: Cancel deleted the row")
        road.check_no_han(program, f"{step}: the main window")
        program.check_stderr(step)
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        end(program)


def main():
    began = time.monotonic()
    runs = {"chinese": road_chinese, "english": road_english}
    failed = road.run_roads("naloscan-panel-e2e-", [(name, runs[name]) for name in CHOSEN])
    note(f"{' and '.join(CHOSEN)} took {time.monotonic() - began:.1f} s")
    return road.verdict(failed, "project panel end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
