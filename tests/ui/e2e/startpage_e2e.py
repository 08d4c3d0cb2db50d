#!/usr/bin/env python3
"""The start page through the real program, driven as a new user would (keys and mouse through an Xvfb of
our own), in one program start:

    startpage_e2e.py PROGRAM SHOTS_FOLDER EXAMPLE_DATA

- the first start's computer performance test shows, ends and stores a grade;
- the example card downloads its data from a loopback HTTP server of this road (EXAMPLE_DATA, the archive
  whose SHA-256 lies beside the program): the first try is cut short and fails, the second opens the
  example in the main window with its model; the main window's return-home brings the page back;
- a project is renamed in place (its folder, its root file and the recent list follow) and one deleted
  (it lands in the trash of the road's own XDG_DATA_HOME);
- the table view sorts by size;
- the language menu switches to English, and home (grid, table, delete bar), learn, contact and the
  performance test dialog show no Han character;
- the new-project tile starts a scan of the simulated scanner; back home, the new project heads the list.
Screenshots of each step (Chinese) and of each revisited screen (English) land in SHOTS_FOLDER (a failed
check leaves "failed-..." there); the program's stderr must hold no sanitizer report. The X server, the
per-user folders and the window texts are those of the scan road (scan_e2e.py), the buttons, menus and
waits those of the panel road (panel_e2e.py).
"""
import http.server
import json
import os
import shutil
import sys
import threading
import time
import zipfile

if len(sys.argv) != 4:
    sys.exit(__doc__)
EXAMPLE_DATA = os.path.realpath(sys.argv[3])
# The panel road reads its project generator from the third argument; none of its helpers used here runs
# it. The scan road reads PROGRAM and SHOTS_FOLDER from the same places as this road.
sys.argv = sys.argv[:3] + [sys.argv[1]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

PROG_DIR = os.path.dirname(road.PROG)
SKELETON = os.path.join(PROG_DIR, "res", "Project_Example.zip")
EXAMPLE = "Project_Example"
# The fixture projects: name, bytes of padding in its model folder (their sizes differ so that the order
# by size is known) and the edit time written into the root file (newest first: Charlie, Bravo, Alpha).
FIXTURES = (("Alpha", 3_000_000, 1_700_000_000), ("Bravo", 200_000, 1_700_000_100),
            ("Charlie", 1_000_000, 1_700_000_200))
RENAMED = ("Bravo", "Bravo2")
DELETED = "Alpha"
NEW_PROJECT = "FreshScan"


# ---- the loopback download server

class ExampleServer:
    """Serves EXAMPLE_DATA at /model/project_example.zip on 127.0.0.1: the first request is cut off after
    part of the archive (its announced length not reached), the later ones get all of it."""

    def __init__(self):
        with open(EXAMPLE_DATA, "rb") as f:
            body = f.read()
        served = self.served = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                served.append(self.path)
                if self.path != "/model/project_example.zip":
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/zip")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if len(served) == 1:
                    self.wfile.write(body[:len(body) // 3])
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# ---- the per-user folders and the fixture projects

def make_project(projects, name, padding, edit_time):
    """A project of one model (the example's skeleton with its data) named name; its root file."""
    folder = os.path.join(projects, name)
    with zipfile.ZipFile(SKELETON) as z:
        z.extractall(projects + "/.skeleton")
    shutil.move(os.path.join(projects, ".skeleton", EXAMPLE), folder)
    shutil.rmtree(os.path.join(projects, ".skeleton"))
    os.remove(os.path.join(folder, ".demo"))
    root = os.path.join(folder, name + ".nalo")
    os.rename(os.path.join(folder, EXAMPLE + ".nalo"), root)
    with open(root) as f:
        project = json.load(f)
    project.update(name=name, guid=f"00000000-0000-4000-8000-{edit_time:012d}",
                   edit_time=str(edit_time))
    with open(root, "w") as f:
        json.dump(project, f, indent=4)
    model = os.path.join(folder, "data", project["nodes"][0]["guid"])
    with zipfile.ZipFile(EXAMPLE_DATA) as z:
        for member in z.namelist():
            if member.endswith(".ply"):
                with open(os.path.join(model, os.path.basename(member)), "wb") as out:
                    out.write(z.read(member))
    with open(os.path.join(model, "padding.bin"), "wb") as f:
        f.write(b"\0" * padding)
    os.utime(root, (edit_time, edit_time))
    return root


def fresh_home(root, server):
    home = panel.fresh_home(root, "startpage", "zh_CN")
    projects = os.path.join(home, "projects")
    roots = [make_project(projects, name, padding, edit) for name, padding, edit in FIXTURES]
    path = os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")
    with open(path) as f:
        config = json.load(f)
    # A new user: the first start's test and example project are this road's.
    for key in road.RETURNING_USER:
        config["common"].pop(key, None)
    # The recent list is kept oldest first.
    config["common"].update(projectList=roots, demoServerLink=server.url, choosePrjSavePath=True)
    with open(path, "w") as f:
        json.dump(config, f)
    return home


def stored(home):
    with open(os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")) as f:
        return json.load(f)["common"]


def trashed(home, name):
    return os.path.isdir(os.path.join(home, "data", "Trash", "files", name))


# ---- the page and its cards

def start_page(program, step, timeout=60):
    """The start page's window (the program's frameless home, 1280 x 800 at first)."""
    return program.window(step, lambda w: 1200 <= w[3] < 1370 and 760 <= w[4] < 1000, "the start page", timeout)


def cards(program):
    """The project cards of the grid, first row first: [name, x, y, w, h] of each item on the screen."""
    items = road.where(program, "list item")
    return sorted(items, key=lambda c: (c[2], c[1]))


def card(program, step, index):
    found = cards(program)
    if len(found) <= index:
        raise StepFailed(f"{step}: the grid shows {len(found)} cards, not {index + 1}")
    return found[index]


def card_place(c, area):
    """Where to click on a card: its status control (check mark or download) at the top right, its "more"
    button at the picture's bottom right, or the middle of its picture."""
    _, x, y, w, h = c
    return {"status": (x + w - 40, y + 24), "more": (x + w - 40, y + h - 96),
            "picture": (x + (w - 16) // 2, y + (h - 72) // 2)}[area]


def button(program, step, name, timeout=20):
    """A showing push button of the name anywhere in the program's windows."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        hit = [b for b in road.where(program, "push button") if b[0] == name]
        if hit:
            return hit[0]
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.2)
    raise StepFailed(f"{step}: no button \"{name}\" showed within {timeout} s")


def click_button(program, step, name, timeout=20):
    program.display.click(*panel.centre(button(program, step, name, timeout)))


def click_label(program, step, text, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        hit = [b for b in road.where(program, "label") if b[0] == text]
        if hit:
            program.display.click(*panel.centre(hit[0]))
            return
        time.sleep(0.2)
    raise StepFailed(f"{step}: no \"{text}\" showed within {timeout} s")


def wait_config(program, step, test, what, timeout=30):
    panel.wait_until(step, lambda: test(stored(program.home)), what, timeout, program)


# ---- the steps

def first_start_test(program, step):
    """The first start's performance test: it shows over the page, ends with a grade, stores it."""
    page = start_page(program, step)
    program.main_id = page[0]
    ok = panel.wait_button(program, step, "确定", timeout=120)
    wait_config(program, step, lambda c: c.get("environmentCheckFlag") is True, "no stored test result", 120)
    grade = stored(program.home).get("environmentCheckResult")
    if grade not in (1, 2, 3, 4):
        raise StepFailed(f"{step}: the stored grade is {grade!r}, not 1 to 4")
    note(f"{step}: grade {grade} stored")
    program.display.shot(whole(page), "01-performance-test")
    panel.answer(program, step, ok)
    return page


def download_example(program, server, page, step):
    """The example card's download: the first try is cut short and says so, the second fills the project."""
    example = card(program, step, 0)
    program.display.shot(whole(page), "02-home")
    program.display.click(*card_place(example, "status"))
    panel.wait_until(step, lambda: len(server.served) >= 1, "no request reached the example server", 20, program)
    ok = panel.wait_button(program, step, "确定", timeout=30)
    if not panel.has_text(program, step, "网络异常"):
        raise StepFailed(f"{step}: the cut download did not say \"网络异常\"")
    program.display.shot(whole(page), "03-download-failed")
    panel.answer(program, step, ok)
    folder = os.path.join(program.home, "projects", EXAMPLE)
    left = [f for f in os.listdir(folder) if f.startswith(".example-data")]
    if left:
        raise StepFailed(f"{step}: the failed download left {left} in {folder}")
    program.display.click(*card_place(card(program, step, 0), "status"))
    marker = os.path.join(folder, ".demo")

    def has_data():
        with open(marker) as f:
            return json.load(f).get("hasData") is True
    panel.wait_until(step, has_data, "the example's data did not arrive", 60, program)
    models = [f for r, _, fs in os.walk(os.path.join(folder, "data")) for f in fs if f.endswith(".ply")]
    if len(models) < 2:
        raise StepFailed(f"{step}: the example's data folder holds {models}")
    time.sleep(0.5)
    program.display.shot(whole(page), "04-downloaded")


def open_example_and_return(program, page, step):
    """A double click on the example card opens it in the main window with its model; home returns."""
    program.display.click(*card_place(card(program, step, 0), "picture"), double=True)
    program.wait_log(step, r"end drawDIZTriMesh\.|CentralWidget::openDocument return false", timeout=60)
    if "CentralWidget::openDocument return false" in program.text():
        raise StepFailed(f"{step}: the example did not open")
    w = program.main_window(step)
    program.main_id = w[0]
    panel.close_guide_tips(program, w)
    time.sleep(1)
    program.display.shot(whole(w), "05-example-opened")
    home_button = panel.wait_button(program, step, "首页", in_dialog=False)
    program.display.click(*panel.centre(home_button))
    page = start_page(program, step)
    program.main_id = page[0]
    time.sleep(0.5)
    return page


def rename_project(program, page, step):
    """The card menu's rename: the name edited in place renames the folder, the root file and the recent
    entry."""
    old, new = RENAMED
    target = cards(program)[2]
    program.menus.forget()
    program.display.click(*card_place(target, "more"))
    entries = program.menus.entries(step)
    program.display.shot(whole(page), "06-project-menu")
    panel.choose(program, step, entries, "重命名")
    time.sleep(0.5)
    program.display.key("ctrl+a")
    program.display.type(new)
    program.display.key("Return")
    projects = os.path.join(program.home, "projects")
    root = os.path.join(projects, new, new + ".nalo")
    panel.wait_until(step, lambda: os.path.exists(root), f"no {root} after the rename", 15, program)
    if os.path.exists(os.path.join(projects, old)):
        raise StepFailed(f"{step}: the old folder {old} is still there")
    wait_config(program, step, lambda c: root in c.get("projectList", []) and
                not any(p.endswith(old + ".nalo") for p in c.get("projectList", [])),
                f"the recent list does not hold {root} in place of the old path", 10)
    program.display.shot(whole(page), "07-renamed")


def delete_project(program, page, step):
    """A card checked brings the delete bar; its delete button and the question's confirm move the
    project's folder to the trash and take it off the list."""
    target = cards(program)[3]
    program.display.click(*card_place(target, "status"))
    delete = button(program, step, "删除", timeout=10)
    program.display.shot(whole(page), "08-delete-bar")
    program.display.click(*panel.centre(delete))
    time.sleep(0.5)
    program.display.shot(whole(page), "09-delete-question")
    ok = panel.wait_button(program, step, "确定", timeout=10)
    panel.answer(program, step, ok)
    panel.wait_until(step, lambda: trashed(program.home, DELETED), f"{DELETED} is not in the trash", 15, program)
    if os.path.exists(os.path.join(program.home, "projects", DELETED)):
        raise StepFailed(f"{step}: {DELETED} is still in the projects folder")
    wait_config(program, step, lambda c: not any(p.endswith(DELETED + ".nalo") for p in c.get("projectList", [])),
                f"{DELETED} is still in the recent list", 10)
    time.sleep(0.5)
    program.display.shot(whole(page), "10-deleted")


def view_switch(program, step, mode):
    """The two view-mode buttons right of the projects title: the table ("list") first, then the grid."""
    found = sorted([b for b in road.where(program, "push button") if b[3] == 24 and b[4] == 24 and b[2] > 300],
                   key=lambda b: b[1])
    if len(found) < 2:
        raise StepFailed(f"{step}: no view-mode buttons (24 x 24 push buttons: {found})")
    program.display.click(*panel.centre(found[0 if mode == "table" else 1]))
    time.sleep(0.6)


def table_rows(program):
    """The table's rows as lists of their cells' texts, top to bottom."""
    cells_ = road.where(program, "table cell")
    rows = {}
    for c in cells_:
        rows.setdefault(c[2], []).append(c)
    return [[c[0] for c in sorted(r, key=lambda c: c[1])] for _, r in sorted(rows.items())]


def sort_table_by_size(program, page, step):
    """The table view; a click on the size column's header orders the rows by size."""
    view_switch(program, step, "table")
    program.display.shot(whole(page), "11-table")
    size = [h for h in road.where(program, "table column header") if h[0] == "大小"]
    if not size:
        raise StepFailed(f"{step}: no column header \"大小\"")

    def sizes():
        return [int(r[4]) for r in table_rows(program) if len(r) > 4 and r[4].isdigit()]
    seen = []
    for click in range(2):
        program.display.click(*panel.centre(size[0]))
        time.sleep(0.6)
        seen.append(sizes())
        if len(seen[-1]) != 3:
            raise StepFailed(f"{step}: the table shows the sizes {seen[-1]}, not three")
    if sorted(seen[0]) not in (seen[0], seen[1]) or sorted(seen[0], reverse=True) not in (seen[0], seen[1]) \
            or seen[0] == seen[1]:
        raise StepFailed(f"{step}: two clicks on the size header gave {seen[0]} and {seen[1]}, not both orders")
    program.display.shot(whole(page), "12-table-by-size")


def switch_to_english(program, page, step):
    """The language button's menu: English. The page's texts follow at once."""
    program.menus.forget()
    click_button(program, step, "语言")
    entries = program.menus.entries(step)
    program.display.shot(whole(page), "13-language-menu")
    english = [e for e in entries if e.lower().startswith("english")]
    if not english:
        raise StepFailed(f"{step}: the language menu offers {list(entries)}, no English")
    panel.choose(program, step, entries, english[0])
    wait_config(program, step, lambda c: c.get("language") == "en_US", "language en_US not stored", 10)
    panel.wait_until(step, lambda: panel.has_text(program, step, "Projects") or
                     panel.has_text(program, step, "New Project"), "the page did not turn English", 15, program)
    time.sleep(0.5)


def revisit_in_english(program, page, step):
    """Home as table and grid, the delete bar, learn and contact: no Han character anywhere."""
    program.display.shot(whole(page), "20-en-table")
    road.check_no_han(program, f"{step}: the table")
    view_switch(program, step, "grid")
    program.display.shot(whole(page), "21-en-grid")
    road.check_no_han(program, f"{step}: the grid")
    target = cards(program)[1]
    program.display.click(*card_place(target, "status"))
    button(program, step, "Delete", timeout=10)
    program.display.shot(whole(page), "22-en-delete-bar")
    road.check_no_han(program, f"{step}: the delete bar")
    program.display.click(*card_place(target, "status"))
    for tab, shot in (("Learn", "23-en-learn"), ("Contact Us", "24-en-contact")):
        click_label(program, step, tab)
        time.sleep(1.5)
        program.display.shot(whole(page), shot)
        road.check_no_han(program, f"{step}: {tab}")
    click_label(program, step, "Home")
    time.sleep(0.5)


def performance_test_in_english(program, page, step):
    """The settings' performance tab runs the test again; its dialog in English."""
    program.display.click(page[1] + page[3] + road.SETTINGS_BUTTON[0] + 16, page[2] + road.SETTINGS_BUTTON[1])
    tab = panel.wait_button(program, step, "Performance check", timeout=20)
    program.display.click(*panel.centre(tab))
    start = panel.wait_button(program, step, "Start performance check", timeout=10)
    program.display.click(*panel.centre(start))
    ok = panel.wait_button(program, step, "OK", timeout=120)
    program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "25-en-performance-test")
    road.check_no_han(program, f"{step}: the performance test")
    # The test runs over the settings, which stay open with its result: OK closes the test's dialog, then
    # Cancel the settings.
    program.display.click(*panel.centre(ok))
    panel.wait_until(step, lambda: not [b for b in road.where(program, "push button") if b[0] == "OK"],
                     "the performance test's dialog did not close", 15, program)
    panel.answer(program, step, panel.wait_button(program, step, "Cancel", timeout=10))


def new_scan_and_home(program, page, step):
    """The new-project tile: the save-project dialog names the project, the scanner's preview runs in the
    main window; back home, the new project heads the list."""
    program.display.click(page[1] + road.NEW_PROJECT_TILE[0], page[2] + road.NEW_PROJECT_TILE[1])
    dialog = program.window(f"{step} (save-project dialog)", lambda w: 400 <= w[3] <= 520 and w[4] < 600,
                            "the save-project dialog", timeout=20)
    program.display.shot(whole(dialog), "26-en-save-dialog")
    road.check_no_han(program, f"{step}: the save-project dialog")
    program.focus(dialog)
    program.display.key("ctrl+a")
    program.display.type(NEW_PROJECT)
    program.display.key("Return")
    w = program.main_window(step)
    program.main_id = w[0]
    program.wait_state(step, 1, timeout=60)
    road.start_scanning(program, w, step)
    time.sleep(2)
    program.display.shot(whole(w), "27-en-new-scan")
    program.display.click(w[1] + w[3] + road.END_BUTTON[0], w[2] + road.END_BUTTON[1])
    program.wait_state(f"{step} (end)", 4, timeout=60)
    program.focus(w)
    program.display.key("ctrl+s")
    folder = os.path.join(program.home, "projects", NEW_PROJECT)
    panel.wait_until(step, lambda: road.subproject_frames(folder), "the scan was not saved", 60, program)
    program.wait_quiet()
    home_button = panel.wait_button(program, step, "Home", in_dialog=False)
    program.display.click(*panel.centre(home_button))
    page = start_page(program, step)
    program.main_id = page[0]
    root = os.path.join(program.home, "projects", NEW_PROJECT, NEW_PROJECT + ".nalo")
    wait_config(program, step, lambda c: c.get("projectList", [None])[-1] == root,
                f"{root} does not head the recent list", 15)
    view_switch(program, step, "table")
    # Newest first: the time column's header until the times descend.
    header = [h for h in road.where(program, "table column header") if h[0] == "Last modified"]
    if not header:
        raise StepFailed(f"{step}: no column header \"Last modified\"")

    def newest_first():
        times = [int(r[3]) for r in table_rows(program) if len(r) > 3 and r[3].isdigit()]
        return len(times) == 4 and times == sorted(times, reverse=True)
    for _ in range(2):
        if newest_first():
            break
        program.display.click(*panel.centre(header[0]))
        time.sleep(0.6)
    head = (table_rows(program) or [[]])[0][2:3]
    if not newest_first() or head != [NEW_PROJECT]:
        raise StepFailed(f"{step}: newest first the list is {[r[2:4] for r in table_rows(program)]}, "
                         f"not headed by {NEW_PROJECT}")
    program.display.shot(whole(page), "28-en-home-after-scan")
    return page


def run_road(display, root):
    server = ExampleServer()
    home = fresh_home(root, server)
    program = road.Program(display, home, "startpage")
    # The local pages' web engine cannot start its sandbox as root.
    program.env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
    began = time.monotonic()
    try:
        program.start()
        program.wait_log("start", r"NaloScan5 start, version")
        program.menus = panel.MenuWatch(program)
        page = first_start_test(program, "first start")
        download_example(program, server, page, "example download")
        page = open_example_and_return(program, page, "example opened")
        rename_project(program, page, "rename")
        delete_project(program, page, "delete")
        sort_table_by_size(program, page, "table by size")
        switch_to_english(program, page, "language menu")
        revisit_in_english(program, page, "english")
        performance_test_in_english(program, page, "performance test again")
        new_scan_and_home(program, page, "new scan")
        program.check_stderr("the road")
        note(f"the road took {time.monotonic() - began:.1f} s")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        panel.end(program)
        server.close()


def main():
    failed = road.run_roads("naloscan-startpage-", [("startpage", run_road)])
    return road.verdict(failed, "start page end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
