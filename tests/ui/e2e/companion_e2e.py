#!/usr/bin/env python3
"""The companion scanner's USB import through the real program, driven as a user would (keys and mouse
through an Xvfb of our own), in one program start:

    companion_e2e.py PROGRAM SHOTS_FOLDER PROJECT_MAKER

PROJECT_MAKER (naloscan_companion_project) writes projects with the project store as the companion keeps
them. The program runs from a folder of this road that holds one simulated companion, "QUENDA PRO", whose
storage is a folder of the road: three projects (Bridge, Cairn, and Dune with a marker framework "Frame"),
a screen recording with its thumbnail clip_duration75.jpg and a screenshot. Bridge is also in the projects
folder, as Bridge and Bridge(1). Reads from the companion run at a set pace.

- plugged in, the import page opens by itself: its storage and battery gauges, the three projects, Bridge
  marked imported;
- the recording and the screenshot, and then the framework, saved into a folder that already holds files
  of those names, land as clip(2).mp4, shot(2).png and Frame(2).mkf, equal to the companion's files, and
  the folder is opened;
- Bridge and Cairn imported: Bridge(2)/Bridge.nalo holds the project named "Bridge(2)", every other file
  equal to the companion's (the scan's property file but for the edit time the import's save writes), Cairn
  lands as Cairn, and no temporary folder stays;
- Cairn and Dune imported, the companion pulled out while Dune's model is being read: the page closes,
  "QUENDA断开连接" shows, Cairn(1) is kept and nothing of Dune lands;
- switched to English and plugged in again, the page opens in English and Dune is imported.

Screenshots of each step land in SHOTS_FOLDER (a failed check leaves "failed-..." there); the program's
stderr must hold no sanitizer report. The X server, the per-user folders and the window texts are those
of the scan road (scan_e2e.py), the buttons, menus and waits those of the panel road (panel_e2e.py).
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import time

if len(sys.argv) != 4:
    sys.exit(__doc__)
MAKER = os.path.realpath(sys.argv[3])
# The panel road reads a project generator from the third argument; none of its helpers used here runs it.
sys.argv = sys.argv[:3] + [sys.argv[1]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

PROG_DIR = os.path.dirname(road.PROG)
# Projects on the companion: name, model bytes, edit time (the grid shows the newest first), preview colour.
# Dune's model is read long enough for the companion to be pulled out in the middle of it.
DEVICE_PROJECTS = (("Bridge", 65536, 1_700_000_300, "#3a7bd5"), ("Cairn", 65536, 1_700_000_200, "#2e8b57"),
                   ("Dune", 3_000_000, 1_700_000_100, "#8a6d3b"))
FRAMEWORK = "Frame"
READ_PACE = 1_500_000  # bytes a second
# The gauges of 162 GB free of 256 GB and of a battery at 76 %.
STORAGE_TEXT = ("94.0", "256.0GB")
BATTERY_TEXT = "74%"
MODEL = "QUENDA PRO"
TEXTS = {
    "chinese": {"projects": "工程", "media": "媒体文件", "framework": "全局标记点", "select all": "全选",
                "save as": "另存为", "import": "导入工程", "ok": "确定", "done": "工程数据导入完成",
                "gone": "QUENDA断开连接"},
    "english": {"projects": "Projects", "media": "Media files", "framework": "Global markers",
                "select all": "Select all", "save as": "Save as", "import": "Import projects", "ok": "OK",
                "done": "Projects imported", "gone": "QUENDA disconnected"},
}
# The badge of an imported project: red, at the card's top right corner (8 pixels inside its right end).
BADGE = (-20, 9)


# ---- the companion and the folders

def make_project(parent, name, model_bytes, edit_time, colour, framework=None):
    args = [MAKER, parent, name, "--model", str(model_bytes), "--edit-time", str(edit_time), "--colour", colour]
    if framework:
        args += ["--framework", framework]
    run = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        raise StepFailed(f"project maker {name}: exit {run.returncode}: {run.stderr.strip()[-400:]}")
    return run.stdout.strip()


def program_folder(root):
    """A folder that holds the program (linked) and everything beside it except the simulated devices: no
    scanner, and this road's one companion. Returns (program, companion description, storage folder)."""
    folder = os.path.join(root, "program")
    os.makedirs(folder)
    for entry in os.listdir(PROG_DIR):
        if entry in ("devices", "companions") or entry.startswith("test_") or entry.startswith("bench_"):
            continue
        path = os.path.join(PROG_DIR, entry)
        if entry == os.path.basename(road.PROG):
            try:
                os.link(path, os.path.join(folder, entry))
            except OSError:
                shutil.copy2(path, os.path.join(folder, entry))
        else:
            os.symlink(path, os.path.join(folder, entry))
    companions = os.path.join(folder, "companions")
    storage = os.path.join(companions, "quenda")
    for sub in ("Projects", "ScreenRecordings", "Screenshots"):
        os.makedirs(os.path.join(storage, sub))
    description = {"name": "QUENDA", "model": MODEL, "subType": "1M2", "battery": 76,
                   "storage": {"totalGB": 256, "freeGB": 162}, "content": "quenda",
                   "plugMarker": "quenda.plugged", "readBytesPerSecond": READ_PACE}
    with open(os.path.join(companions, "quenda.json"), "w") as f:
        json.dump(description, f, indent=1)
    for name, size, edit, colour in DEVICE_PROJECTS:
        make_project(os.path.join(storage, "Projects"), name, size, edit, colour,
                     FRAMEWORK if name == "Dune" else None)
    with open(os.path.join(storage, "ScreenRecordings", "clip.mp4"), "wb") as f:
        f.write(os.urandom(200_000))
    shutil.copyfile(os.path.join(PROG_DIR, "osgImages", "side1.jpg"),
                    os.path.join(storage, "ScreenRecordings", "clip_duration75.jpg"))
    road.write_png(os.path.join(storage, "Screenshots", "shot.png"), 64, 48, bytes([200, 120, 40]) * 64 * 48)
    # A launcher that notes what the program opens (no file browser on the road's display).
    tools = os.path.join(root, "tools")
    os.makedirs(tools)
    with open(os.path.join(tools, "xdg-open"), "w") as f:
        f.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{os.path.join(root, 'opened.txt')}'\n")
    os.chmod(os.path.join(tools, "xdg-open"), 0o755)
    return os.path.join(folder, os.path.basename(road.PROG)), os.path.join(companions, "quenda.plugged"), storage


def fresh_home(root):
    home = panel.fresh_home(root, "companion", "zh_CN")
    projects = os.path.join(home, "projects")
    make_project(projects, "Bridge", 65536, 1_600_000_000, "#777777")
    scratch = os.path.join(root, "scratch")
    make_project(scratch, "Bridge", 65536, 1_600_000_100, "#777777")
    os.rename(os.path.join(scratch, "Bridge"), os.path.join(projects, "Bridge(1)"))
    # Saved media beside which the companion's files must not overwrite anything.
    saved = os.path.join(home, "saved")
    os.makedirs(saved)
    for name in ("clip.mp4", "shot.png", f"{FRAMEWORK}.mkf"):
        with open(os.path.join(saved, name), "wb") as f:
            f.write(b"kept " + name.encode())
    return home


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def same_file(a, b):
    """Equal bytes; a scan's property file, which the project store writes again with the save's time, equal
    but for its edit time."""
    if os.path.basename(a) == "property.nlproj":
        first, second = panel.read_json(a), panel.read_json(b)
        first.pop("edit_time", None)
        second.pop("edit_time", None)
        return first == second
    return digest(a) == digest(b)


def files_below(folder):
    out = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            out[os.path.relpath(path, folder)] = path
    return out


def project_name(root_file):
    return panel.read_json(root_file).get("name")


# ---- the page and its controls

def page_window(program, step, timeout=60):
    """The import page: a frameless window of 1280 x 720."""
    return program.window(step, lambda w: 1270 <= w[3] <= 1300 and 700 <= w[4] <= 740, "the companion import page",
                          timeout)


def page_gone(program, step, timeout=30):
    panel.wait_until(step, lambda: not any(1270 <= w[3] <= 1300 and 700 <= w[4] <= 740
                                           for w in program.display.windows(program.proc.pid)),
                     "the import page stays", timeout, program)


def find(program, role, name, within=None):
    return [n for n in road.where_many(program, (role,), within=within)[role] if n[0] == name]


def wait_node(program, step, role, name, timeout=20, within=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        hit = find(program, role, name, within)
        if hit:
            return hit[0]
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.2)
    raise StepFailed(f"{step}: no {role} \"{name}\" showed within {timeout} s")


def click(program, step, role, name, timeout=20, within=None):
    node = wait_node(program, step, role, name, timeout, within)
    program.display.click(*panel.centre(node))
    return node


def cards(program, page):
    """The project grid's cards [checked, x, y, w, h] in the grid's order (newest first): the page's own, not
    the start page's behind it."""
    items = road.where_many(program, ("list item",), within=page[1:5], own_window=True)["list item"]
    return sorted((c for c in items if c[0] in ("true", "false")), key=lambda c: (c[2], c[1]))


def wait_cards(program, step, page, count, timeout=40):
    found = []

    def enough():
        found[:] = cards(program, page)
        return len(found) == count
    panel.wait_until(step, enough, f"the grid does not show {count} projects (it shows {len(found)})", timeout,
                     program)
    return found


def set_checks(program, step, page, wanted):
    """Clicks on the cards' pictures toggle their check marks until the grid shows the wanted ones."""
    for index, want in enumerate(wanted):
        card = cards(program, page)[index]
        if (card[0] == "true") == want:
            continue
        _, x, y, w, _ = card
        program.display.click(x + (w - 16) // 2, y + 74)
        panel.wait_until(step, lambda: (cards(program, page)[index][0] == "true") == want,
                         f"card {index} did not turn {want}", 10, program)


def badge_shown(program, card):
    _, x, y, w, _ = card
    r, g, b = panel.pixels(program, (x + w + BADGE[0], y + BADGE[1], 1, 1))
    return r > 150 and g < 120 and b < 120


def check_badges(program, step, page, imported):
    shown = [badge_shown(program, c) for c in cards(program, page)]
    if shown != imported:
        raise StepFailed(f"{step}: imported badges {shown}, not {imported}")


def answer_folder_dialog(program, step, before, folder):
    """Qt's folder dialog: the folder typed into its name field, then Return."""
    dialog = program.window(step, lambda w: w[0] not in before and w[3] > 300 and w[4] > 200,
                            "the folder dialog", 20)
    program.focus(dialog)
    time.sleep(0.3)
    program.display.key("ctrl+a")
    program.display.type(folder)
    program.display.key("Return")
    panel.wait_until(step, lambda: not any(w[0] == dialog[0] for w in program.display.windows(program.proc.pid)),
                     "the folder dialog stays", 15, program)


def opened(root):
    path = os.path.join(root, "opened.txt")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().split()


# ---- the steps

def arrival(program, marker, T, step):
    open(marker, "w").close()
    page = page_window(program, step, timeout=40)
    wait_cards(program, step, page, len(DEVICE_PROJECTS))
    shown = " | ".join(panel.texts(program, step))
    for want in (MODEL, BATTERY_TEXT) + STORAGE_TEXT:
        if want not in shown:
            raise StepFailed(f"{step}: the device panel does not show \"{want}\" ({shown[:500]})")
    if not any(t == "3" for t in panel.texts(program, step)):
        raise StepFailed(f"{step}: the project count 3 does not show")
    check_badges(program, step, page, [True, False, False])
    program.display.shot(whole(page), "01-page")
    note(f"{step}: the page lists {len(DEVICE_PROJECTS)} projects, Bridge marked imported")
    return page


def save_files(program, page, T, step, tab, names, saved, storage_files, root, shot):
    """A tab's files, all selected and saved into the folder that holds files of their names: each lands as
    name(2).ext, equal to the companion's file, and the folder is opened."""
    click(program, step, "push button", T[tab], within=page[1:5])
    for name in names:
        wait_node(program, step, "list item", name, timeout=30, within=page[1:5])
    time.sleep(0.5)
    program.display.shot(whole(page), shot)
    click(program, step, "check box", T["select all"], within=page[1:5])
    before = {w[0] for w in program.display.windows(program.proc.pid)}
    opened_before = len(opened(root))
    click(program, step, "push button", T["save as"], within=page[1:5])
    answer_folder_dialog(program, step, before, saved)
    for name, source in zip(names, storage_files):
        stem, ext = os.path.splitext(name if tab != "framework" else name + ".mkf")
        target = os.path.join(saved, f"{stem}(2){ext}")
        panel.wait_until(step, lambda: os.path.exists(target) and os.path.getsize(target) == os.path.getsize(source),
                         f"no {target} of {os.path.getsize(source)} bytes", 30, program)
        if digest(target) != digest(source):
            raise StepFailed(f"{step}: {target} differs from the companion's {source}")
        kept = os.path.join(saved, stem + ext)
        with open(kept, "rb") as f:
            if f.read() != b"kept " + (stem + ext).encode():
                raise StepFailed(f"{step}: {kept} was overwritten")
    panel.wait_until(step, lambda: len(opened(root)) > opened_before, "the folder was not opened", 10, program)
    if os.path.realpath(opened(root)[-1].replace("file://", "")) != os.path.realpath(saved):
        raise StepFailed(f"{step}: opened {opened(root)[-1]}, not {saved}")
    note(f"{step}: {names} saved as their (2) names")


def import_checked(program, page, T, step):
    """The import button; the progress dialog (a panel over the page) ends with its OK button, which it
    gives back (a run that does not end raises)."""
    click(program, step, "push button", T["import"], within=page[1:5])
    return wait_node(program, step, "push button", T["ok"], timeout=90, within=page[1:5])


def first_import(program, page, T, home, storage, step):
    projects = os.path.join(home, "projects")
    click(program, step, "push button", T["projects"], within=page[1:5])
    set_checks(program, step, page, [True, True, False])
    ok = import_checked(program, page, T, step)
    if not panel.has_text(program, step, T["done"]):
        raise StepFailed(f"{step}: the dialog does not say \"{T['done']}\"")
    program.display.shot(whole(page), "04-imported")
    bridge = os.path.join(projects, "Bridge(2)", "Bridge.nalo")
    for path in (bridge, os.path.join(projects, "Cairn", "Cairn.nalo")):
        if not os.path.isfile(path):
            raise StepFailed(f"{step}: no {path}")
    if project_name(bridge) != "Bridge(2)":
        raise StepFailed(f"{step}: the project in Bridge(2) is named {project_name(bridge)!r}, not Bridge(2)")
    device = files_below(os.path.join(storage, "Projects", "Bridge"))
    local = files_below(os.path.join(projects, "Bridge(2)"))
    if set(device) != set(local):
        raise StepFailed(f"{step}: Bridge(2) holds {sorted(local)}, the companion {sorted(device)}")
    differ = [f for f in device if f != "Bridge.nalo" and not same_file(device[f], local[f])]
    if differ:
        raise StepFailed(f"{step}: files of Bridge(2) differ from the companion's: {differ}")
    if os.path.exists(os.path.join(projects, "tempImport")):
        raise StepFailed(f"{step}: the temporary folder stays")
    program.display.click(*panel.centre(ok))
    panel.wait_until(step, lambda: not find(program, "push button", T["ok"], page[1:5]), "the import dialog stays",
                     15, program)
    note(f"{step}: Bridge(2) and Cairn imported")


def pulled_out(program, page, T, home, marker, step):
    """Cairn and Dune imported; the companion pulled out while Dune's model is read."""
    projects = os.path.join(home, "projects")
    time.sleep(0.5)
    check_badges(program, step, page, [True, True, False])
    set_checks(program, step, page, [False, True, True])
    click(program, step, "push button", T["import"], within=page[1:5])
    temp = os.path.join(projects, "tempImport")

    def dune_partly_read():
        for top, _, files in os.walk(os.path.join(temp, "Dune")):
            if "mesh.ply" in files and 0 < os.path.getsize(os.path.join(top, "mesh.ply")) < DEVICE_PROJECTS[2][1]:
                return True
        return False
    panel.wait_until(step, dune_partly_read, "Dune's model is not being read", 60, program)
    program.display.shot(whole(page), "05-importing")
    os.remove(marker)
    box = wait_node(program, step, "push button", T["ok"], timeout=30)
    if not panel.has_text(program, step, T["gone"]):
        raise StepFailed(f"{step}: no \"{T['gone']}\" box")
    page_gone(program, step)
    program.display.shot((0, 0) + road.SCREEN, "06-disconnected")
    panel.wait_until(step, lambda: not os.path.exists(temp), "the temporary folder stays", 30, program)
    if not os.path.isfile(os.path.join(projects, "Cairn(1)", "Cairn.nalo")):
        raise StepFailed(f"{step}: the finished Cairn(1) was not kept")
    left = [d for d in os.listdir(projects) if d.startswith("Dune")]
    if left:
        raise StepFailed(f"{step}: a partial project landed: {left}")
    program.display.click(*panel.centre(box))
    panel.wait_until(step, lambda: not panel.has_text(program, step, T["gone"]), "the box stays", 15, program)
    note(f"{step}: pulled out during Dune: Cairn(1) kept, nothing of Dune, the box shown")


def switch_to_english(program, step):
    """The start page's language menu (Auto, English, 简体中文): its second entry by the keys."""
    click(program, step, "push button", "语言")
    time.sleep(0.8)
    program.display.shot((0, 0) + road.SCREEN, "07-language-menu")
    program.display.key("Down", "Down", "Return")
    panel.wait_until(step, lambda: panel.has_text(program, step, "Language"), "the start page did not turn English",
                     15, program)


def plugged_again(program, page_before, T, home, marker, step):
    projects = os.path.join(home, "projects")
    open(marker, "w").close()
    page = page_window(program, step, timeout=40)
    wait_cards(program, step, page, len(DEVICE_PROJECTS))
    wait_node(program, step, "push button", T["import"], within=page[1:5])
    time.sleep(0.5)
    check_badges(program, step, page, [True, True, False])
    program.display.shot(whole(page), "08-en-page")
    road.check_no_han(program, step)
    set_checks(program, step, page, [False, False, True])
    ok = import_checked(program, page, T, step)
    program.display.shot(whole(page), "09-en-imported")
    road.check_no_han(program, step)
    dune = os.path.join(projects, "Dune", "Dune.nalo")
    if not os.path.isfile(dune) or project_name(dune) != "Dune":
        raise StepFailed(f"{step}: Dune did not land whole")
    model = [p for f, p in files_below(os.path.dirname(dune)).items() if f.endswith("mesh.ply")]
    if not model or os.path.getsize(model[0]) != DEVICE_PROJECTS[2][1]:
        raise StepFailed(f"{step}: Dune's model did not arrive whole")
    program.display.click(*panel.centre(ok))
    note(f"{step}: plugged in again, Dune imported")


def run_road(display, root):
    home = fresh_home(root)
    road.PROG, marker, storage = program_folder(root)
    program = road.Program(display, home, "companion")
    program.env["PATH"] = os.path.join(root, "tools") + ":" + program.env.get("PATH", "/usr/bin:/bin")
    began = time.monotonic()
    try:
        program.start()
        program.wait_log("start", r"start page shown")
        start = program.window("start", lambda w: 1200 <= w[3] < 1370 and 760 <= w[4] < 1000, "the start page")
        program.main_id = start[0]
        T = TEXTS["chinese"]
        page = arrival(program, marker, T, "arrival")
        saved = os.path.join(home, "saved")
        save_files(program, page, T, "media", "media", ["clip.mp4", "shot.png"], saved,
                   [os.path.join(storage, "ScreenRecordings", "clip.mp4"),
                    os.path.join(storage, "Screenshots", "shot.png")], root, "02-media")
        dune = files_below(os.path.join(storage, "Projects", "Dune"))
        save_files(program, page, T, "framework", "framework", [FRAMEWORK], saved,
                   [p for f, p in dune.items() if f.endswith("fuse.mkf")], root, "03-framework")
        first_import(program, page, T, home, storage, "first import")
        pulled_out(program, page, T, home, marker, "pulled out")
        switch_to_english(program, "language")
        plugged_again(program, page, TEXTS["english"], home, marker, "plugged again")
        note(f"the road took {time.monotonic() - began:.1f} s")
        program.check_stderr("the road")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        panel.end(program)


def main():
    failed = road.run_roads("naloscan-companion-", [("companion", run_road)])
    return road.verdict(failed, "companion import end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
