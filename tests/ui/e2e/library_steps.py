"""The global-marker library's steps, run inside a road that has the program showing a generated project
with a marker-framework scan ("Scan M") on its model page:

    import library_steps
    library_steps.run(language, project_folder, shots_folder[, program])

language is "chinese" or "english". The steps:

- in the library (the function bar's 全局标记点库), 导入 of two framework files ("Bridge.mkf" and
  "Scan M.mkf", written here) makes two sets, each holding its file as marker_framework.mkf;
- 导出框架点文件 of a set writes a byte-identical file; exported again over the same file (spoilt in
  between) and the replacement agreed to, the file is the set's framework again;
- back on the model page, 移动到全局标记点库 of "Scan M" (a set of that name exists) makes the set
  "Scan M(2)" holding the scan's files in the library's project, and after the save the scan is gone from the
  project, folder and file entry.

Screenshots of the library page and its row menu go to shots_folder. A failed check raises
scan_e2e.StepFailed. The program is the road's running scan_e2e.Program (found when not given).
"""
import glob
import os
import re
import struct
import time

import panel_e2e as panel
import scan_e2e as road
from scan_e2e import StepFailed, note

# The scan panel's log lines once it has entered and loaded the scan settings, and once it has pushed them to
# the scanner (its combos are held off until then).
PANEL_ENTERED = r"ScanPanel::enter end"
SETTINGS_PUSHED = "update scan param threshold complete"

TEXTS = {
    "chinese": {
        "library": "全局标记点库", "import": "导入", "export": "导出框架点文件", "move": "移动到全局标记点库",
        "quick edit": "一键处理", "ok": "确定", "saved": "保存成功", "marker scan": "标记点扫描",
        "marker alignment": "标记点拼接",
    },
    "english": {
        "library": "Global Markers", "import": "Import", "export": "Export Framework",
        "move": "Move to Global Markers", "quick edit": "Quick Edit", "ok": "OK", "saved": "Saved",
        "marker scan": "Marker", "marker alignment": "Marker Alignment",
    },
}
# The replace question of the save-file dialog (Qt's own texts).
REPLACE_BUTTONS = ("Yes", "&Yes", "是", "是(&Y)", "是(Y)")
SCAN = "Scan M"
OTHER_SET = "Bridge"


def write_framework(path, count, seed):
    """A marker framework of count markers (the program's .mkf layout: a 32-byte head, 64 bytes a marker)."""
    head = b"NMKF" + struct.pack("<IiIB7xQ", 1, 1, 0, 0, count)
    body = b"".join(struct.pack("<IifI3d3d", 0, i, 1.0, 0, seed + 10.0 * i, 2.5 * i, -1.0 * i, 0.0, 0.0, 1.0)
                    for i in range(count))
    with open(path, "wb") as f:
        f.write(head + body)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def root_file(folder):
    found = sorted(glob.glob(os.path.join(folder, "**", "*.nalo"), recursive=True))
    if not found:
        raise StepFailed(f"library: no project file below {folder}")
    return found[0]


def nodes_of(root):
    """{name: folder} of a project file's nodes."""
    data = panel.read_json(root)
    return {n.get("name"): os.path.join(os.path.dirname(root), "data", n.get("guid", ""))
            for n in data.get("nodes", [])}


def files_below(folder):
    out = set()
    for top, _, files in os.walk(folder):
        for f in files:
            out.add(os.path.relpath(os.path.join(top, f), folder))
    return out


def library_root(project_folder):
    # The library lies in the program's project folder, beside the road's project.
    path = os.path.join(os.path.dirname(project_folder), "GlobalMarkerLibrary", "GlobalMarkerLibrary.nalo")
    if not os.path.exists(path):
        raise StepFailed(f"library: no library project at {path}")
    return path


def open_library(program, T, step):
    """The library page: the function bar's library item where it shows one, else as a user reaches it, the
    marker scan with the scan panel's alignment combo set to its last entry, the framework alignment."""
    if any(x[0] == T["library"] and x[2] < 130 for x in road.where(program, "label")):
        road.click_bar_item(program, step, T["library"])
    else:
        entered = len(re.findall(PANEL_ENTERED, program.text()))
        road.click_bar_item(program, step, T["marker scan"])
        w = program.main_window(step)
        # The combo takes a choice once the scan panel has entered (it loads the project's scan settings into
        # its combos then) and the live preview runs. While the panel pushes the settings to the scanner its
        # combos are held off: a click that opens no list is made again.
        program.wait_log(step, PANEL_ENTERED, count=entered + 1, timeout=60)
        program.wait_state(step, 1, timeout=60)
        settled = time.monotonic() + 10
        while time.monotonic() < settled:
            text = program.text()
            if SETTINGS_PUSHED in text[text.rfind("ScanPanel::enter end"):]:
                break
            time.sleep(0.1)
        end = time.monotonic() + 40
        while time.monotonic() < end:
            combos = [c for c in road.where(program, "combo box")
                      if c[1] > w[1] + w[3] // 2 and c[0] == T["marker alignment"]]
            if not combos:
                time.sleep(0.5)
                continue
            _, x, y, cw, ch = combos[0]
            program.display.click(x + cw // 2, y + ch // 2)
            # The combo's list shows in a window of its own: its last entry, the framework alignment, clicked
            # where it shows.
            items = []
            shown = time.monotonic() + 2
            while not items and time.monotonic() < shown:
                popups = panel.popup_windows(program, w)
                if popups:
                    px, py, pw, ph = max(popups, key=lambda p: p[3] * p[4])[1:5]
                    items = [i for i in road.where_many(program, ("list item",), within=(px, py, pw, ph))
                             ["list item"] if i[3] > 0 and i[4] > 0]
                if not items:
                    time.sleep(0.1)
            if not items:
                note(f"{step}: the alignment combo opened no list; clicked again")
                continue
            program.display.click(*panel.centre(max(items, key=lambda i: i[2])))
            break
        else:
            raise StepFailed(f"{step}: the scan panel's \"{T['marker alignment']}\" combo offered no list")
    return panel.wait_button(program, step, T["import"], timeout=30, in_dialog=False, within=panel.LEFT_DOCK)


def open_model_page(program, T, step):
    road.click_bar_item(program, step, T["quick edit"])
    panel.wait_until(step, lambda: SCAN in panel.row_names(program), f"the model page shows no {SCAN}", 30, program)


def answer_file_dialog(program, w, step, text):
    """Qt's file dialog: the text typed into its name field, then Return."""
    panel.answer_save_dialog(program, w, step, text)


def success_box(program, T, step):
    ok = panel.wait_button(program, step, T["ok"], timeout=30)
    if not panel.has_text(program, step, T["saved"]):
        raise StepFailed(f"{step}: no \"{T['saved']}\" box")
    return ok


def import_two(program, w, T, work, library, step):
    sources = {OTHER_SET: os.path.join(work, f"{OTHER_SET}.mkf"), SCAN: os.path.join(work, f"{SCAN}.mkf")}
    write_framework(sources[OTHER_SET], 6, 100.0)
    write_framework(sources[SCAN], 9, -40.0)
    button = panel.wait_button(program, step, T["import"], timeout=30, in_dialog=False, within=panel.LEFT_DOCK)
    program.display.click(*panel.centre(button))
    answer_file_dialog(program, w, step, " ".join(f"\"{p}\"" for p in sources.values()))
    panel.wait_until(step, lambda: all(n in panel.row_names(program) for n in sources),
                     f"the library does not list {list(sources)} (it lists {panel.row_names(program)})", 30, program)
    panel.wait_until(step, lambda: not panel.popup_windows(program, w), "a dialog stays", 30, program)
    program.display.shot(panel.left_dock(w), "40-library-imported")
    sets = {}
    panel.wait_until(step, lambda: sets.update(nodes_of(library)) or all(n in sets for n in sources),
                     "the library's file does not list both sets", 20, program)
    for name, source in sources.items():
        kept = os.path.join(sets[name], "marker_framework.mkf")
        if not os.path.exists(kept) or read(kept) != read(source):
            raise StepFailed(f"{step}: the set {name} does not hold its file as marker_framework.mkf")
    note(f"{step}: two sets made from two framework files")
    return sources


def export_twice(program, w, T, work, sources, step):
    target = os.path.join(work, "exported.mkf")
    for attempt in range(2):
        menu = panel.open_row_menu(program, OTHER_SET, w, step)
        if attempt == 0:
            program.display.shot((0, 0, road.SCREEN[0] // 2, road.SCREEN[1] * 3 // 4), "41-library-row-menu")
            if program.language == "english":
                han = [t for t in menu if road.HAN.search(t)]
                if han:
                    raise StepFailed(f"{step}: the row menu in Chinese: {han}")
        panel.choose(program, step, menu, T["export"])
        answer_file_dialog(program, w, step, target)
        if attempt == 1:
            # The save dialog asks before it replaces the file.
            replace = None
            end = time.monotonic() + 15
            while replace is None and time.monotonic() < end:
                for name in REPLACE_BUTTONS:
                    try:
                        replace = panel.wait_button(program, step, name, timeout=0.5)
                        break
                    except StepFailed:
                        continue
            if replace is None:
                raise StepFailed(f"{step}: no replace question for the existing file")
            panel.answer(program, step, replace)
        ok = success_box(program, T, step)
        if attempt == 0:
            program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "42-library-exported")
        panel.answer(program, step, ok)
        if read(target) != read(sources[OTHER_SET]):
            raise StepFailed(f"{step}: export {attempt + 1} is not the set's framework byte for byte")
        if attempt == 0:
            with open(target, "wb") as f:
                f.write(b"spoilt")
    note(f"{step}: exported byte for byte, and replaced when exported again")


def move_scan(program, w, T, project_folder, library, step):
    project = root_file(project_folder)
    open_model_page(program, T, step)
    scan_folder = nodes_of(project).get(SCAN)
    if not scan_folder or not os.path.isdir(scan_folder):
        raise StepFailed(f"{step}: the project has no folder for {SCAN}")
    scan_files = files_below(scan_folder)
    menu = panel.open_row_menu(program, SCAN, w, step)
    panel.choose(program, step, menu, T["move"])
    panel.wait_until(step, lambda: SCAN not in panel.row_names(program), f"{SCAN} stays on the model page", 30,
                     program)
    # The move's deletion saves the project itself (a Ctrl+S on top would find nothing to write).
    panel.wait_until(step, lambda: SCAN not in nodes_of(project), f"the project file still lists {SCAN}", 15,
                     program)
    panel.wait_until(step, lambda: not os.path.exists(scan_folder),
                     f"the scan's folder {scan_folder} stays after the save", 15, program)
    moved = f"{SCAN}(2)"
    sets = nodes_of(library)
    if moved not in sets:
        raise StepFailed(f"{step}: the library lists no {moved} (it lists {sorted(sets)})")
    missing = scan_files - files_below(sets[moved])
    if missing:
        raise StepFailed(f"{step}: the library's {moved} lacks {sorted(missing)[:5]}")
    program.display.shot(panel.left_dock(w), "43-library-moved")
    note(f"{step}: {SCAN} moved into the library as {moved} with its {len(scan_files)} files")


def run(language, project_folder, shots_folder, program):
    program.language = language
    T = TEXTS[language]
    road.SHOTS = shots_folder
    step = "library"
    w = program.main_window(step)
    program.main_id = w[0]
    if getattr(program, "menus", None) is None:
        program.menus = panel.MenuWatch(program)
    work = os.path.join(os.path.dirname(project_folder), "library-files")
    os.makedirs(work, exist_ok=True)
    # The frame steps leave nothing unsaved (their last edit was not kept), so the import asks nothing.
    library = None
    try:
        open_library(program, T, "library: open")
        library = library_root(project_folder)
        sources = import_two(program, w, T, work, library, "library: import")
        export_twice(program, w, T, work, sources, "library: export")
        move_scan(program, w, T, project_folder, library, "library: move")
    except StepFailed:
        program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "failed-library")
        raise
    if language == "english":
        road.check_no_han(program, "library: the main window in English")
