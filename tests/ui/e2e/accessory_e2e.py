#!/usr/bin/env python3
"""The Bluetooth accessories through the real program, driven as a user would (keys and mouse through an
Xvfb of our own):

    accessory_e2e.py PROGRAM SHOTS_FOLDER

The program runs from a folder of this road that holds, beside the default simulated scanner, the road's
simulated accessories: a dual-axis turntable "NALO_DUAL_AXIS_TABLE" (firmware 3.28, which reports finished
turns), a stabiliser "NALO_STABILIZER" and a peripheral without a name. Each accessory logs what it was told
to accessory-<address>.log in the per-user log folder.

First start, in Chinese, on a new project with the live preview:
- 配件 -> 双轴转台 -> 连接: the scan finds both named accessories and never the unnamed one; the dialog,
  narrowed to the dual-axis turntable, lists it by name; its connect button connects it: it shows under
  "我的设备" as connected and partSetting.json holds it;
- 配件 -> 手持稳定器 -> 连接 (in both starts): the stabiliser connects; its notice and tutorial button show
  once the dialog is closed;
- its control panel (配件 -> 双轴转台 -> 设置): with the scanner linkage off, the speed bar, start, stop, the
  tilt bar and reset put exactly their frames in the turntable's log;
- the automatic scan (the scan panel's turntable settings, interval 30 degrees, one round) with the colour
  scan on (the row this pattern shows): the scanner shoots after each confirmed turn, 13 turns and shots,
  and the scan ends by itself after the 14th turn;
- that colour scan ended by the panel's end button, then fused, meshed and textured on the edit pages: it
  is saved as a colour scan, the property view names the textured model, the 3-D view shows the scene's
  colours on it, and its export as the textured model (贴图模型) writes an OBJ whose faces all carry
  texture coordinates, its material file naming the JPEG beside it.

Second start, in English (the restart): "My devices" lists the turntable and it connects from there. Its
description now drops the link right after the 5th turn of an automatic scan (it counts the commands the
first start sent up to there): the disconnect notice shows, no further turn is made, the scan ends and its
frames are saved, the notice's connect button leads to the connect dialog where the turntable connects
again, and partSetting.json still holds it once. The restart's check comes before the drop so that one
restart serves both; the file is checked again after the drop.

Screenshots of each step land in SHOTS_FOLDER (a failed check leaves "failed-..." there); the program's
stderr must hold no sanitizer report. The X server, the per-user folders and the window texts are those of
the scan road (scan_e2e.py), the buttons, menus and waits those of the panel road (panel_e2e.py).
"""
import json
import os
import re
import shutil
import struct
import sys
import time

if len(sys.argv) != 3:
    sys.exit(__doc__)
# The panel road reads a project generator from the third argument; none of its helpers used here runs it.
sys.argv = sys.argv[:3] + [sys.argv[1]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

PROG_DIR = os.path.dirname(road.PROG)
TURNTABLE = {"kind": "dualAxisTurntable", "name": "NALO_DUAL_AXIS_TABLE", "address": "C0:4E:30:00:00:01",
             "rssi": -52, "firmware": "3.28", "latencyMs": 10, "msPerDegree": 5}
STABILISER = {"kind": "stabilizer", "name": "NALO_STABILIZER", "address": "C0:4E:30:00:00:02", "rssi": -60,
              "firmware": "2.05"}
UNNAMED = {"kind": "plain", "name": "", "address": "C0:4E:30:00:00:04", "rssi": -85}
TEXTS = {
    "chinese": {"accessories": "配件", "turntable": "双轴转台", "connect": "连接 ", "settings": "设置",
                "save": "保存", "connected": "双轴转台已连接", "start": "开始", "stop": "停止", "reset": "复位",
                "ok": "确定", "auto row": "转台自动摄影设置",
                "gone": "双轴转台已断开连接，请重新尝试连接", "reconnect": "连接",
                "stabiliser": "手持稳定器", "stabiliser on": "手持稳定器已连接", "tutorial": "查看使用教程"},
    "english": {"accessories": "Accessories", "turntable": "Dual-Axis Turntable", "connect": "Connect ",
                "settings": "Settings", "save": "Save", "connected": "Dual-axis turntable connected",
                "start": "Start", "stop": "Stop", "reset": "Reset", "ok": "OK",
                "auto row": "Turntable auto-shot settings",
                "gone": "Dual-axis turntable was disconnected. Please connect again", "reconnect": "Connect",
                "stabiliser": "Hand-held Stabiliser", "stabiliser on": "Hand-held stabiliser connected",
                "tutorial": "View Tutorial"},
}


# ---- the program folder with the road's accessories

def program_folder(root, descriptions):
    """A folder that holds the program (linked) and everything beside it but the accessories: the road's
    descriptions instead."""
    folder = os.path.join(root, "program")
    if os.path.isdir(folder):
        shutil.rmtree(os.path.join(folder, "accessories"))
    else:
        os.makedirs(folder)
        for entry in os.listdir(PROG_DIR):
            if entry == "accessories" or entry.startswith("test_") or entry.startswith("bench_"):
                continue
            path = os.path.join(PROG_DIR, entry)
            if entry == os.path.basename(road.PROG):
                try:
                    os.link(path, os.path.join(folder, entry))
                except OSError:
                    shutil.copy2(path, os.path.join(folder, entry))
            else:
                os.symlink(path, os.path.join(folder, entry))
    accessories = os.path.join(folder, "accessories")
    os.makedirs(accessories)
    for name, description in descriptions.items():
        with open(os.path.join(accessories, name + ".json"), "w") as f:
            json.dump(description, f, indent=1)
    return os.path.join(folder, os.path.basename(road.PROG))


def log_path(home, description):
    return os.path.join(home, "config", "NaloScan5Tovani", "logs",
                        "accessory-" + re.sub(r"[^0-9A-Za-z_-]", "", description["address"]) + ".log")


class AccessoryLog:
    """The lines of a simulated accessory's log, read from a mark on."""

    def __init__(self, path):
        self.path = path
        self.start = 0

    def lines(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def mark(self):
        self.start = len(self.lines())

    def since(self):
        return self.lines()[self.start:]

    def received(self):
        return [line[3:] for line in self.since() if line.startswith("RX ")]


def part_setting(home):
    path = os.path.join(home, "config", "NaloScan5Tovani", "config", "partSetting.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (FileNotFoundError, ValueError):
        return None


# ---- windows, menus and buttons

def where(program, roles, within=None):
    return road.where_many(program, roles, within=within)


def menu_bar_item(program, step, caption):
    """The main window's menu bar entry of the caption (the bar's entries read once a start)."""
    end = time.monotonic() + 20
    while not getattr(program, "menu_bar", None):
        program.menu_bar = [x for x in where(program, ("menu item",), (0, 0, road.SCREEN[0], 50))["menu item"]
                            if x[2] < 50 and x[3] > 0]
        if not program.menu_bar:
            if time.monotonic() > end:
                raise StepFailed(f"{step}: the main window shows no menu bar")
            time.sleep(0.3)
    found = [x for x in program.menu_bar if x[0] == caption]
    if not found:
        raise StepFailed(f"{step}: the menu bar shows no \"{caption}\" (it shows {[x[0] for x in program.menu_bar]})")
    return found[0]


def received_settled(log, quiet=1.0, timeout=10):
    """Waits until the accessory has been told nothing new for `quiet` seconds; the commands it received."""
    end = time.monotonic() + timeout
    count, since = -1, time.monotonic()
    while time.monotonic() < end:
        now = len([line for line in log.lines() if line.startswith("RX ")])
        if now != count:
            count, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet:
            break
        time.sleep(0.1)
    return count


def check_no_han_in(program, box, step):
    """No Han character in the texts of the labels and buttons in that part of the screen (English only)."""
    found = where(program, ("label", "push button", "check box", "radio button"), box)
    han = sorted({x[0] for items in found.values() for x in items if road.HAN.search(x[0])})
    if han:
        road.failed_shot(program.display, step)
        program.faults.append(f"{step}: Chinese in the English window: {han}")


def open_menu_entry(program, step, T, path):
    """配件 -> the entries of path, each clicked where its menu shows it."""
    bar = menu_bar_item(program, step, T["accessories"])
    program.menus.forget()
    program.display.click(*panel.centre(bar))
    entries = program.menus.entries(step)
    for i, entry in enumerate(path):
        entries = panel.choose(program, step, entries, entry, submenu=i + 1 < len(path))


def dialog_window(program, step, test, what, timeout=30):
    return program.window(step, lambda w: w[0] != program.main_id and test(w), what, timeout)


# ---- the road

def start_with_preview(program, step):
    """A new project from the start page and its live preview; the main window over the whole screen with the
    menu listener up."""
    program.start()
    program.wait_log(step, r"NaloScan5 start, version")
    # The new-project tile of the start page; projects are saved without asking where.
    first = program.window(step, lambda x: 1200 <= x[3] < 1370 and 760 <= x[4] < 1000, "the start page")
    projects = os.path.join(program.home, "projects")
    before = set(os.listdir(projects))
    program.display.click(first[1] + road.NEW_PROJECT_TILE[0], first[2] + road.NEW_PROJECT_TILE[1])
    road.live_preview(program, step, check_pictures=False)
    made = sorted(set(os.listdir(projects)) - before)
    if len(made) != 1:
        raise StepFailed(f"{step}: the new project made {made} in {projects}")
    program.project = os.path.join(projects, made[0])
    w = panel.maximise(program, step)
    program.menus = panel.MenuWatch(program)
    panel.close_guide_tips(program, w)
    return w


CONNECT_DIALOG_WIDTH = 490
FOUND = re.compile(r"--BLE_DEV -- : (.*?)  id: (\S*)")


def connect_dialog(program, step):
    return dialog_window(program, step, lambda w: w[3] == CONNECT_DIALOG_WIDTH, "the accessory connect dialog")


def dialog_lists(program, dialog):
    """The connect dialog's two lists, top first ("我的设备", "可用设备"), each with its showing rows."""
    found = where(program, ("list", "list item"), dialog[1:5])
    lists = sorted(found["list"], key=lambda x: x[2])
    if len(lists) != 2:
        # Not laid out yet: two empty lists until it is.
        return [(None, []), (None, [])]

    def rows(box):
        return [i for i in found["list item"] if box[1] <= i[1] < box[1] + box[3] and box[2] <= i[2] < box[2] + box[4]
                and i[4] > 0]
    return [(box, rows(box)) for box in lists]


def connect_from_dialog(program, home, T, log, step):
    """配件 -> 双轴转台 -> 连接: the scan finds the two named accessories, never the unnamed one; the dialog,
    narrowed to the dual-axis turntable, lists it under "可用设备"; its connect button connects it, it moves
    under "我的设备" and partSetting.json holds it."""
    before = len(program.text())
    open_menu_entry(program, step, T, [T["turntable"], T["connect"]])
    dialog = connect_dialog(program, step)
    lists = []

    def found_row():
        lists[:] = dialog_lists(program, dialog)
        return len(lists[1][1]) == 1
    panel.wait_until(step, found_row, "\"可用设备\" did not list the turntable", 20, program)
    # Every accessory the scan reported reaches the dialog; the scan reports each within milliseconds.
    time.sleep(1)
    found = {name: address for name, address in FOUND.findall(program.text()[before:])}
    want = {TURNTABLE["name"]: TURNTABLE["address"], STABILISER["name"]: STABILISER["address"]}
    if found != want:
        raise StepFailed(f"{step}: the scan reported {found}, not the two named accessories {want}")
    lists[:] = dialog_lists(program, dialog)
    if lists[0][1] or len(lists[1][1]) != 1:
        raise StepFailed(f"{step}: narrowed to the dual-axis turntable the dialog shows {len(lists[0][1])} known and "
                         f"{len(lists[1][1])} found rows, not 0 and 1")
    row = lists[1][1][0]
    program.display.xdo("mousemove", "--sync", row[1] + row[3] // 2, row[2] + row[4] // 2)
    time.sleep(0.5)
    program.display.shot(whole(dialog), f"01-{program.label}-found")
    click_row_button(program, row, step)

    def known_row():
        lists[:] = dialog_lists(program, dialog)
        return len(lists[0][1]) == 1 and not lists[1][1]
    panel.wait_until(step, known_row, "the turntable did not move under \"我的设备\"", 20, program)
    entries = []

    def saved():
        entries[:] = part_setting(home) or []
        return entries
    panel.wait_until(step, saved, "partSetting.json was not written", 10, program)
    want_entry = {"name": TURNTABLE["name"], "uid": TURNTABLE["address"], "type": "0"}
    if [{k: e.get(k) for k in want_entry} for e in entries] != [want_entry]:
        raise StepFailed(f"{step}: partSetting.json holds {entries}, not {want_entry}")
    link_stays_up(program, T, log, step)
    program.display.shot((0, 0) + road.SCREEN, f"02-{program.label}-connected")
    note(f"{step}: both named accessories found, the turntable connected and kept in partSetting.json")
    return dialog


def status_text(program, step, text, timeout=20):
    """Waits until the status bar (the main window's bottom row) shows a label of the text."""
    w = program.main_window(step)
    row = (w[1], w[2] + w[4] - 40, w[3], 40)
    panel.wait_until(step, lambda: any(text in x[0] for x in where(program, ("label",), row)["label"]),
                     f"the status bar does not show \"{text}\"", timeout, program)


def close_dialog(program, dialog, T, step):
    """The connect dialog's bottom button ("保存") closes it."""
    button = panel.wait_button(program, step, T["save"])
    panel.answer(program, step, button)


PANEL_SIZE = (385, 579)
BAR_SIZE = (345, 60)
# The dual-axis turntable's speed range (seconds a turn) as the simulated one reports it: the bar runs from
# the slowest on the left to the fastest on the right, and reset goes back to the middle, truncated.
SPEED_RANGE = (5, 60)
DEFAULT_SPEED = int((SPEED_RANGE[1] - SPEED_RANGE[0]) * 0.5 + SPEED_RANGE[0])


def value_at_x(x, width, left, right):
    """The value bar's value under x (its own rule: truncated toward zero)."""
    span = width - 10
    if x < 0:
        return left
    if x > span:
        return right
    n = x * (right - left) + left * span
    return int(n / span) if n >= 0 else -int(-n / span)


def x_of_value(value, width, left, right):
    for x in range(0, width - 9):
        if value_at_x(x, width, left, right) == value:
            return x
    raise StepFailed(f"no place on the bar reads {value}")


def control_panel(program, T, step):
    """配件 -> 双轴转台 -> 设置: the panel, its two bars (speed, tilt) and its buttons by name."""
    open_menu_entry(program, step, T, [T["turntable"], T["settings"]])
    w = dialog_window(program, step, lambda x: (x[3], x[4]) == PANEL_SIZE, "the turntable control panel")
    found = where(program, ("filler", "push button"), w[1:5])
    bars = sorted([f for f in found["filler"] if (f[3], f[4]) == BAR_SIZE], key=lambda f: f[2])
    if len(bars) != 2:
        raise StepFailed(f"{step}: the panel shows {len(bars)} value bars, not 2")
    return w, bars, found["push button"]


def expect_frames(program, log, step, action, frames, timeout=10):
    """Runs the action and waits until the turntable has received exactly the frames since, in order."""
    log.mark()
    action()
    got = []

    def complete():
        got[:] = log.received()
        return len(got) >= len(frames)
    try:
        panel.wait_until(step, complete, "", timeout, program)
    except StepFailed:
        pass
    # Nothing more comes after the frames asked for.
    time.sleep(0.3)
    got[:] = log.received()
    if got != frames:
        raise StepFailed(f"{step}: the turntable received {got}, not {frames}")
    note(f"{step}: {' '.join(frames)}")


def panel_frames(program, T, log, step):
    """The control panel: linkage off (the scanner is connected, so start and stop are held off until then),
    then the speed bar, start, stop, the tilt bar and reset, each with exactly its frames."""
    w, (speed_bar, tilt_bar), buttons = control_panel(program, T, step)
    program.display.shot(whole(w), f"03-{program.label}-panel")
    by_name = {b[0]: b for b in buttons if b[0]}
    switches = [b for b in buttons if (b[3], b[4]) == (28, 16)]
    if not switches or T["start"] not in by_name or T["reset"] not in by_name:
        raise StepFailed(f"{step}: the panel shows no linkage switch, \"{T['start']}\" or \"{T['reset']}\" "
                         f"(buttons {[b[0] for b in buttons]})")
    display = program.display

    def click_bar(bar, value, left, right):
        x = bar[1] + x_of_value(value, bar[3], left, right)
        display.xdo("mousemove", "--sync", x, bar[2] + bar[4] // 2, "click", 1)

    def press(name):
        # Start and stop are one button that changes its text.
        display.click(*panel.centre(by_name[T["start"] if name == T["stop"] else name]))

    expect_frames(program, log, f"{step}: linkage off", lambda: display.click(*panel.centre(switches[0])), [])
    expect_frames(program, log, f"{step}: speed 40 s/r", lambda: click_bar(speed_bar, 40, SPEED_RANGE[1],
                                                                            SPEED_RANGE[0]), ["+CT,TURNSPEED=40;"])
    expect_frames(program, log, f"{step}: start", lambda: press(T["start"]),
                  ["+CT,TURNSPEED=40;", "+CT,TURNCONTINUE=-1;"])
    panel.wait_button(program, step, T["stop"], timeout=10)
    display.shot(whole(w), f"04-{program.label}-panel-turning")
    expect_frames(program, log, f"{step}: stop", lambda: press(T["stop"]), ["+CT,STOP;"])
    panel.wait_button(program, step, T["start"], timeout=10)
    expect_frames(program, log, f"{step}: tilt 15", lambda: click_bar(tilt_bar, 15, -30, 30), ["+CR,TILTVALUE=15;"])
    display.shot(whole(w), f"05-{program.label}-panel-tilted")
    expect_frames(program, log, f"{step}: reset", lambda: press(T["reset"]),
                  [f"+CT,TURNSPEED={DEFAULT_SPEED};", "+CR,TOZERO;"])
    # The title bar's close button (its rightmost button).
    close = max((b for b in buttons if b[2] < w[2] + 40), key=lambda b: b[1])
    display.click(*panel.centre(close))
    panel.wait_until(step, lambda: not [x for x in display.windows(program.proc.pid) if x[0] == w[0]],
                     "the panel did not close", 10, program)


AUTO_SIZE = (304, 560)
STEP = 30
# One round of 30-degree turns: the turns that bring the sum to 30 ... 390 degrees end with a shot, the one
# to 420 ends the sequence.
TURNS_WITH_SHOT = (360 + STEP) // STEP
TURN_FRAME = f"+CT,TURNANGLE=-{STEP};"
TURN_DONE = f"+OK,TURNANGLE=-{STEP};"
PUSHED = "update scan param threshold complete"
# The second start's turntable drops its link right after this turn.
DROP_TURN = 5


def choose_turntable_pattern(program, w, T, step):
    """The scan panel's pattern combo set to its last entry, the automatic turntable scan; the panel then
    shows the row of its settings."""
    before = len(re.findall(PUSHED, program.text()))
    combos = sorted((c for c in where(program, ("combo box",), (w[1] + w[3] // 2, w[2], w[3] // 2, w[4]))["combo box"]
                     if c[1] > w[1] + w[3] // 2), key=lambda c: c[2])
    if not combos:
        raise StepFailed(f"{step}: no combo box in the scan panel")
    _, x, y, cw, ch = combos[0]
    program.focus(w)
    # The combo's list shows in a window of its own: its last entry clicked where it shows. A click while the
    # panel is busy opens no list: clicked again.
    for attempt in range(3):
        program.display.click(x + cw // 2, y + ch // 2)
        items = []
        shown = time.monotonic() + 3
        while not items and time.monotonic() < shown:
            popups = panel.popup_windows(program, w)
            if popups:
                box = max(popups, key=lambda p: p[3] * p[4])[1:5]
                items = [i for i in where(program, ("list item",), box)["list item"] if i[3] > 0 and i[4] > 0]
            if not items:
                time.sleep(0.2)
        if items:
            program.display.click(*panel.centre(max(items, key=lambda i: i[2])))
            break
        note(f"{step}: the pattern combo opened no list; clicked again")
    else:
        raise StepFailed(f"{step}: the pattern combo opened no list")
    program.wait_log(step, re.escape(PUSHED), count=before + 1, timeout=60)
    program.wait_state(step, 1, timeout=60)


def auto_settings(program, w, T, step):
    """The scan panel's row of the automatic scan settings opens their window: interval 30, one round, OK."""
    rows = []

    def shown():
        rows[:] = [x for x in where(program, ("label",), (w[1] + w[3] - 400, w[2], 400, w[4]))["label"]
                   if x[0] == T["auto row"]]
        return rows
    panel.wait_until(step, shown, f"the scan panel shows no \"{T['auto row']}\"", 20, program)
    # A window just mapped may not list its widgets yet: they are read again for a while. Should the window
    # be gone meanwhile (seen once on a busy machine, cause not known), the row is clicked again and the
    # log says so.
    for attempt in range(3):
        program.display.click(*panel.centre(rows[0]))
        d = dialog_window(program, step, lambda x: (x[3], x[4]) == AUTO_SIZE, "the automatic scan settings", 15)
        spins, gone, end = [], False, time.monotonic() + 10
        while time.monotonic() < end:
            spins = sorted(where(program, ("spin button",), d[1:5])["spin button"], key=lambda x: x[2])
            gone = not any(x[0] == d[0] for x in program.display.windows(program.proc.pid))
            if len(spins) >= 2 or gone:
                break
            time.sleep(0.3)
        if len(spins) >= 2:
            break
        note(f"{step}: the settings window {'went away' if gone else 'showed no number boxes'}; clicked again")
    else:
        raise StepFailed(f"{step}: the settings show {len(spins)} number boxes")
    _, x, y, sw, sh = spins[0]
    program.display.click(x + sw // 3, y + sh // 2)
    program.display.key("ctrl+a")
    program.display.type(str(STEP))
    program.display.key("Tab")
    time.sleep(0.3)
    program.display.shot(whole(d), f"{'06' if program.language == 'chinese' else '09'}-{program.label}-auto-settings")
    if program.language == "english":
        check_no_han_in(program, whole(d), f"{step}: the settings window")
    ok = panel.wait_button(program, step, T["ok"], timeout=10)
    panel.answer(program, step, ok)


def scan_ends(program, w, T, step, timeout=20):
    """Waits until the automatic scan has ended: the scan manager left scanning, or the scan panel's start
    button, which reads "暂停" while the automatic scan runs, reads "开始" again."""
    def ended():
        if program.state() != 2:
            return True
        labels = where(program, ("label",), (w[1] + w[3] - 300, w[2] + 100, 300, 250))["label"]
        return any(x[0] == T["start"] for x in labels)
    panel.wait_until(step, ended, "the scan did not end by itself", timeout, program)


# What the program's log says of the step sequence: a turn begins, a turn is done (reported by the
# turntable), a shot is done.
SEQUENCE = re.compile(r"doTurnAngle ready!|processSigleShotTurn|slotSingleShotFinished")


def auto_scan(program, w, T, log, step):
    """The automatic scan: a shot, then each turn the turntable reports done is followed by a shot, and the
    turn after the last shot ends the scan by itself."""
    log.mark()
    before = len(program.text())
    program.focus(w)
    program.display.click(w[1] + w[3] // 2, w[2] + w[4] // 2)
    program.display.key("space")
    program.wait_state(step, 2, timeout=30)
    began = time.monotonic()
    turns = TURNS_WITH_SHOT + 1
    panel.wait_until(step, lambda: log.received().count(TURN_FRAME) >= turns or program.state() != 2,
                     f"the turntable was not told {turns} turns", 30 + turns * 3, program)
    scan_ends(program, w, T, step)
    # The shots after the confirmed turns give registered frames, which the frame counter shows: the object
    # turns with the simulated plate in front of the scanner, whose hand-held path goes on meanwhile, so a
    # shot whose view moved too far may find too few of the plate's markers it saw before.
    shown = {}

    def counted():
        shown["frames"] = frame_counter(program, w)
        return (shown["frames"] or 0) > TURNS_WITH_SHOT // 2
    try:
        panel.wait_until(step, counted, "", 5, program)
    except StepFailed:
        raise StepFailed(f"{step}: the frame counter shows {shown.get('frames')} after {TURNS_WITH_SHOT} turns with a shot")
    program.display.shot(whole(w), f"07-{program.label}-auto-scanned")
    time.sleep(0.5)
    sent = log.received()
    confirmed = [line[3:] for line in log.since() if line.startswith("TX ")].count(TURN_DONE)
    if sent.count(TURN_FRAME) != turns or confirmed != turns:
        raise StepFailed(f"{step}: the turntable was told {sent.count(TURN_FRAME)} turns and reported {confirmed} "
                         f"done, not {turns}")
    events = ["turn" if e.startswith("doTurn") else "done" if e.startswith("process") else "shot"
              for e in SEQUENCE.findall(program.text()[before:])]
    want = ["shot"] + ["turn", "done", "shot"] * TURNS_WITH_SHOT + ["turn", "done"]
    if events != want:
        raise StepFailed(f"{step}: the sequence was {events}, not a shot after each confirmed turn")
    note(f"{step}: {turns} confirmed turns and {TURNS_WITH_SHOT + 1} shots in {time.monotonic() - began:.1f} s; "
         f"the scan ended by itself (state {program.state()}); the frame counter shows {shown['frames']}")


# ---- the colour scan: the automatic scan with colour on, textured and exported

COLOUR_ON = r"Set scan param, name=scan_texture, value=1"
COLOUR_TEXTS = {"colour": "彩色扫描", "fusion": "点云融合", "meshing": "构网", "texture": "纹理贴图",
                "fused": "点云融合成功", "meshed": "构网成功", "textured": "贴图生成成功", "experience": "使用体验",
                "saving": "正在保存文件", "render state": "当前渲染状态", "textured state": "贴 图", "saved": "保存成功"}
# The scene's colours, as the 3-D view shows them lit: the pedestal's blue cap, the body's orange checks, the
# cone's green and the ring's red. The textured model shows at least SCENE_COLOURS of them, each on at least
# SCENE_COLOUR_SHARE of its pixels; a grey or a one-colour picture shows fewer. Which parts face the view
# follows the scan's first pose: seen, the body's orange on 5-8 % of the pixels, the blue on 2-3 %, the
# green on 0.5-0.9 %, the red on 1.7 % or, with the ring turned away, 0.04 %.
SCENE_HUES = {
    "blue": lambda r, g, b: b > r + 50 and b > g + 30,
    "orange": lambda r, g, b: r > b + 80 and g > b + 20 and r > g + 20,
    "green": lambda r, g, b: g > r + 30 and g > b + 30,
    "red": lambda r, g, b: r > g + 80 and r > b + 80,
}
SCENE_COLOURS = 2
SCENE_COLOUR_SHARE = 0.002
EXPORT_NAME = "colour-scan"


def colour_scan_on(program, w, step):
    """The colour-scan row (the automatic turntable pattern shows it): its switch, the 28 x 16 button right of
    the row's caption, turned on."""
    C = COLOUR_TEXTS
    found = []

    def shown():
        nodes = where(program, ("label", "push button"), (w[1] + w[3] - 400, w[2], 400, w[4]))
        captions = [x for x in nodes["label"] if x[0] == C["colour"] and x[3] > 0]
        if captions:
            _, cx, cy, _, ch = captions[0]
            found[:] = [b for b in nodes["push button"] if (b[3], b[4]) == (28, 16) and b[1] > cx and
                        abs(b[2] + b[4] // 2 - (cy + ch // 2)) <= ch]
        return found
    panel.wait_until(step, shown, f"the scan panel shows no \"{C['colour']}\" switch", 20, program)
    before = len(re.findall(COLOUR_ON, program.text()))
    program.display.click(*panel.centre(found[0]))
    program.wait_log(step, COLOUR_ON, count=before + 1, timeout=20)


def scene_colours(program, w):
    """{colour: share of the 3-D view's model pixels that show it}."""
    pixels = road.view_model_pixels(program, w)
    return {name: round(sum(1 for p in pixels if test(*p)) / len(pixels), 4) if pixels else 0.0
            for name, test in SCENE_HUES.items()}


def jpeg_size(path):
    """(width, height) of a baseline or progressive JPEG from its frame header, None when it is no JPEG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xd8":
        return None
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            return None
        marker, length = data[i + 1], struct.unpack_from(">H", data, i + 2)[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack_from(">HH", data, i + 5)
            return width, height
        i += 2 + length
    return None


def colour_model(program, w, step):
    """The automatic colour scan ended by the panel's end button; fused, meshed (at the scan road's level)
    and textured on the edit pages: the view shows the scene's colours on the textured model; exported as
    the textured model (an OBJ, its material file and its picture beside it)."""
    C = COLOUR_TEXTS
    display = program.display
    display.click(w[1] + w[3] + road.END_BUTTON[0], w[2] + road.END_BUTTON[1])
    program.wait_state(step, 4, timeout=60)

    road.click_bar_item(program, step, C["fusion"])
    road.press_button(program, step, road.APPLY)
    road.wait_text(program, step, C["fused"], 120)
    program.wait_quiet()
    # The fusion saved the scan's properties.
    folder = road.subproject_folder(program.project)
    colour_type = road.properties(folder).get("scan_param", {}).get("color_type")
    if colour_type != 1:
        program.faults.append(f"{step}: the scan is saved with color_type {colour_type!r}, not as a colour scan (1)")
    road.click_bar_item(program, step, C["meshing"])
    road.type_into_spin(program, step, road.MESH_LEVEL)
    road.press_button(program, step, road.APPLY)
    road.wait_text(program, step, C["meshed"], 180)
    program.wait_quiet()
    display.shot(whole(w), "07b-zh-colour-meshed")

    road.click_bar_item(program, step, C["texture"])
    road.press_button(program, step, road.APPLY)
    road.wait_text(program, step, C["textured"], 180)
    road.close_thanks_note(program, w, step, "07c-zh-experience-note", C["experience"], C["saving"])
    program.wait_quiet()
    labels = {}
    panel.wait_until(step, lambda: labels.update(panel.property_labels(program)) or
                     labels.get(C["render state"]) == C["textured state"],
                     f"the property view shows the render state {labels.get(C['render state'])!r}, not "
                     f"{C['textured state']!r}", 15, program)
    shown = scene_colours(program, w)
    display.shot(whole(w), "07d-zh-colour-textured")
    if sum(share >= SCENE_COLOUR_SHARE for share in shown.values()) < SCENE_COLOURS:
        program.faults.append(f"{step}: the textured model shows the scene's colours on {shown} of its pixels "
                              f"({SCENE_COLOURS} of them on at least {SCENE_COLOUR_SHARE} each wanted)")

    target = os.path.join(program.home, "export")
    os.makedirs(target, exist_ok=True)
    road.export_menu_entry(program, w, step, "chinese", 4)
    panel.answer_save_dialog(program, w, step, os.path.join(target, EXPORT_NAME + ".obj"))
    ok = panel.wait_button(program, step, TEXTS["chinese"]["ok"], timeout=120)
    if not any(C["saved"] in t for t in panel.texts(program, step)):
        program.faults.append(f"{step}: the export brought no \"{C['saved']}\" box")
    panel.answer(program, step, ok)
    names = {kind: os.path.join(target, f"{EXPORT_NAME}.{kind}") for kind in ("obj", "mtl", "jpg")}
    missing = [os.path.basename(p) for p in names.values() if not os.path.exists(p)]
    if missing:
        raise StepFailed(f"{step}: the textured export wrote {sorted(os.listdir(target))}, not {missing}")
    with open(names["obj"], "rb") as f:
        obj = f.read()
    with open(names["mtl"], "rb") as f:
        mtl = f.read()
    _, faces = road.obj_counts(names["obj"])
    saved_faces = road.mesh_triangles(folder)
    textured_faces = len(re.findall(rb"^f \d+/\d+", obj, re.M))
    size = jpeg_size(names["jpg"])
    if (f"mtllib {EXPORT_NAME}.mtl".encode() not in obj or f"map_Kd ./{EXPORT_NAME}.jpg".encode() not in mtl or
            not faces or textured_faces != faces or (saved_faces and faces != saved_faces) or not size or
            min(size) < 256):
        raise StepFailed(f"{step}: the export holds {faces} faces ({textured_faces} with texture coordinates, the "
                         f"saved mesh {saved_faces}), its material names the picture: "
                         f"{f'map_Kd ./{EXPORT_NAME}.jpg'.encode() in mtl}, the picture is {size}")
    note(f"{step}: {faces} textured faces, a {size[0]} x {size[1]} picture; the scene's colours on the textured "
         f"model's pixels: {shown}")


# ---- the link dropped during an automatic scan

def drop_count(commands_at_connect, commands_to_fifth_turn):
    """The command count after which the turntable drops its link in the second start: the commands of its
    connection, then those from the automatic scan's settings to the 5th turn (both as the first start sent
    them)."""
    return commands_at_connect + commands_to_fifth_turn


def red_button(program, box):
    """The centre of the red button (#FF5557) a list row shows while the pointer is over it, or None."""
    w, h, rgb = program.display.grab(box)
    xs, ys = [], []
    for y in range(0, h, 2):
        for x in range(w // 2, w, 2):
            i = 3 * (y * w + x)
            if abs(rgb[i] - 255) < 12 and abs(rgb[i + 1] - 85) < 12 and abs(rgb[i + 2] - 87) < 12:
                xs.append(x)
                ys.append(y)
    if len(xs) < 20:
        return None
    return box[0] + (min(xs) + max(xs)) // 2, box[1] + (min(ys) + max(ys)) // 2


def connect_stabiliser(program, T, step, shot):
    """配件 -> 手持稳定器 -> 连接: the dialog on the stabiliser's page lists it (found, or known after a restart);
    its button connects it under "我的设备"; after the bottom button the connected notice shows with its
    tutorial button, and the status bar names it."""
    open_menu_entry(program, step, T, [T["stabiliser"], T["connect"]])
    dialog = connect_dialog(program, step)
    lists = []

    def one_row():
        lists[:] = dialog_lists(program, dialog)
        return len(lists[0][1]) + len(lists[1][1]) == 1
    panel.wait_until(step, one_row, "the stabiliser's page does not list the stabiliser alone", 20, program)
    click_row_button(program, (lists[0][1] or lists[1][1])[0], step)
    panel.wait_until(step, lambda: T["stabiliser on"] in " | ".join(panel.texts(program, step)) or
                     "已连接" in [x[0] for x in where(program, ("label",), dialog[1:5])["label"]] or
                     "Connected" in [x[0] for x in where(program, ("label",), dialog[1:5])["label"]],
                     "the stabiliser did not connect", 20, program)
    program.display.shot(whole(dialog), shot)
    log_start = len(program.text())
    close_dialog(program, dialog, T, step)
    # The notice slides in at the bottom right and hides itself after 10 s: only that corner is read (the whole
    # window, with the live preview drawing, takes a loaded machine seconds to read).
    corner = (road.SCREEN[0] - 560, road.SCREEN[1] - 300, 560, 300)
    how = notice_button(program, step, T["tutorial"], corner, log_start)
    status_text(program, step, T["stabiliser on"])
    program.display.shot((0, 0) + road.SCREEN, shot + "-notice")
    note(f"{step}: the stabiliser connected from its menu entry, its notice usable after the dialog ({how})")


def notice_button(program, step, name, corner, log_start, timeout=20):
    """Waits for the button of the name on the notice in the corner of the screen. The notice hides itself
    after 10 s, and on two loaded cores one reading of the corner has taken longer than the notice showed:
    when no reading found the button, its red face seen on the screen (read from the X server, not from the
    program) while the log says the notice showed and hid by itself counts. Says which it was."""
    end = time.monotonic() + timeout
    seen = False
    read_at = 0.0
    while time.monotonic() < end:
        # The red face is looked for between the readings too: a reading of the corner costs a loaded
        # machine seconds, the look at the screen a fraction of one. The corner is read when the face shows,
        # and every few seconds in case it is covered.
        face = red_button(program, corner) is not None
        seen = seen or face
        if face or time.monotonic() >= read_at:
            found = road.where_many(program, ("push button",), within=corner)["push button"]
            read_at = time.monotonic() + 3
            seen = seen or red_button(program, corner) is not None
            if any(b[0] == name for b in found):
                return "its button read" + (", its red face seen" if seen else ", its red face not seen")
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.1)
    # The notice's timer started (an earlier notice's timer may be stopped first) and stopped by itself.
    timer = re.findall(r"CommonSysMessage\.cpp:\d+ timer (start|stop)", program.text()[log_start:])
    if seen and "start" in timer and "stop" in timer[timer.index("start"):]:
        return "its red button seen on the screen; the notice hid after its 10 s before a reading found it"
    raise StepFailed(f"{step}: no button \"{name}\" showed within {timeout} s (red face seen: {seen}, "
                     f"the notice's timer: {timer})")


def click_row_button(program, row, step):
    """Points at the row until its connect button shows, and clicks it."""
    box = tuple(row[1:5])
    end = time.monotonic() + 10
    while time.monotonic() < end:
        program.display.xdo("mousemove", "--sync", row[1] + 30, row[2] + row[4] // 2)
        time.sleep(0.3)
        at = red_button(program, box)
        if at:
            program.display.xdo("mousemove", "--sync", *at, "click", 1)
            return
    raise StepFailed(f"{step}: the row shows no connect button under the pointer")


def connect_known(program, T, log, step, shot, check_han=False):
    """The connect dialog (配件 -> 双轴转台 -> 连接, or the one the disconnect notice opened): "我的设备" lists
    the turntable; its connect button connects it again."""
    dialog = connect_dialog(program, step)
    lists = []

    def listed():
        lists[:] = dialog_lists(program, dialog)
        return len(lists[0][1]) == 1
    panel.wait_until(step, listed, "the known list does not hold the turntable", 15, program)
    program.display.shot(whole(dialog), shot)
    if check_han:
        check_no_han_in(program, whole(dialog), f"{step}: the connect dialog")
    ups = log.lines().count("LINK up")
    click_row_button(program, lists[0][1][0], step)
    panel.wait_until(step, lambda: log.lines().count("LINK up") > ups, "the turntable's link did not come up", 20,
                     program)
    link_stays_up(program, T, log, step)
    close_dialog(program, dialog, T, step)


def link_stays_up(program, T, log, step):
    """Once the connection's commands are through, the turntable's link is still up and the status bar says
    so."""
    received_settled(log)
    links = [line for line in log.lines() if line.startswith("LINK ")]
    if links[-1] != "LINK up":
        raise StepFailed(f"{step}: the turntable's link went down again right after it came up ({links[-3:]})")
    status_text(program, step, T["connected"])


def notice_shown(program, w, T, step, timeout=20):
    """The main window's notice that the turntable went away: its text and its connect button."""
    area = (w[1] + w[3] // 2, w[2] + w[4] // 2, w[3] // 2, w[4] // 2)
    found = {}

    def shown():
        got = where(program, ("label", "push button"), area)
        found["labels"] = [x[0] for x in got["label"]]
        found["button"] = [x for x in got["push button"] if x[0] == T["reconnect"]]
        return any(T["gone"] in t for t in found["labels"]) and found["button"]
    panel.wait_until(step, shown, f"no notice \"{T['gone']}\" with a \"{T['reconnect']}\" button", timeout, program)
    return found["button"][0]


def journal_frames(project_folder):
    """The frames the scan's frame journals hold (by sub-project folder): records of kind 1 add a frame,
    kind 2 removes one, kind 3 a whole fusion; the last record of a frame counts."""
    counts = {}
    for folder in road.subproject_frames(project_folder):
        with open(os.path.join(project_folder, folder, "frame_journal.bin"), "rb") as f:
            data = f.read()
        frames = set()
        at = 8 if data[:4] == b"NSFJ" else len(data)
        while at + 12 <= len(data):
            kind, _, length = struct.unpack_from("<HHI", data, at + 4)
            payload = data[at + 12: at + 12 + length]
            if kind == 1:
                frames.add(struct.unpack_from("<ii", payload, 0))
            elif kind == 2:
                frames.discard(struct.unpack_from("<ii", payload, 0))
            elif kind == 3:
                fusion = struct.unpack_from("<i", payload, 0)[0]
                frames = {k for k in frames if k[0] != fusion}
            at += 12 + length + 4
        counts[folder] = len(frames)
    return counts


def frame_counter(program, w):
    """The number the 3-D view's frame counter ("累计帧数:" / "Frames:") shows, or None."""
    labels = where(program, ("label",), whole(w))["label"]
    titles = [x for x in labels if x[0] in ("累计帧数:", "Frames:")]
    if not titles:
        return None
    _, x, y, tw, th = titles[0]
    right = sorted((v for v in labels if v[1] >= x + tw - 2 and abs(v[2] - y) <= th // 2 and re.match(r"\d+", v[0])),
                   key=lambda v: v[1])
    return int(re.match(r"\d+", right[0][0]).group()) if right else None


def dropped_scan(program, w, T, log, home, step):
    """The automatic scan whose turntable drops its link right after the 5th turn: the notice shows, no further
    turn is commanded, the scan ends and its frames are saved; the notice's connect button leads to the
    connect dialog, where the turntable connects again."""
    log.mark()
    began = len(program.text())
    program.focus(w)
    program.display.click(w[1] + w[3] // 2, w[2] + w[4] // 2)
    program.display.key("space")
    program.wait_state(step, 2, timeout=30)
    panel.wait_until(step, lambda: any(line.startswith("LINK dropped") for line in log.since()),
                     "the turntable's link did not drop", 60, program)
    sent = log.received()
    if sent.count(TURN_FRAME) != DROP_TURN or sent[-1] != TURN_FRAME:
        raise StepFailed(f"{step}: the link dropped after {sent[-3:]}, not right after turn {DROP_TURN} "
                         f"({sent.count(TURN_FRAME)} turns)")
    notice_shown(program, w, T, step)
    program.display.shot(whole(w), f"10-{program.label}-dropped")
    # The scan ends by itself and nothing more is told to turn: the program starts no further turn.
    scan_ends(program, w, T, step)
    shots = len(re.findall(r"slotSingleShotFinished", program.text()[began:]))
    counter = frame_counter(program, w)
    turns = len(re.findall(r"doTurnAngle ready!", program.text()))
    time.sleep(2)
    if len(re.findall(r"doTurnAngle ready!", program.text())) != turns:
        raise StepFailed(f"{step}: turns go on after the link dropped")
    note(f"{step}: the link dropped after turn {DROP_TURN}, the scan ended (state {program.state()})")
    if program.state() != 4:
        # A scan that only stopped shooting is finished with the panel's end button, as a user would.
        program.display.click(w[1] + w[3] + road.END_BUTTON[0], w[2] + road.END_BUTTON[1])
        program.wait_state(f"{step} (end)", 4, timeout=30)
    folder = program.project
    try:
        # The program may have saved the ended scan itself; else Ctrl+S, as a user would.
        panel.wait_until(step, lambda: sum(journal_frames(folder).values()) > 0, "", 3, program)
    except StepFailed:
        panel.save(program, w, step)
    frames = journal_frames(folder)
    saved = sum(frames.values())
    # The shots give registered frames: the object on the simulated plate turns in front of the scanner and
    # the plate's markers place it. The shot taken right before the link dropped may still be on its way
    # when the scan stops (a stopped scan drops what it has not registered yet).
    if saved < 1 or saved > shots:
        raise StepFailed(f"{step}: the saved scan holds {frames} frames after {shots} shots (in {folder})")
    if counter != saved:
        try:
            panel.wait_until(step, lambda: frame_counter(program, w) == saved, "", 5, program)
        except StepFailed:
            raise StepFailed(f"{step}: the frame counter shows {frame_counter(program, w)}, the saved scan holds "
                             f"{saved} frames")
    note(f"{step}: {shots} shots, {saved} frames saved {frames}, the counter showed {counter}")
    try:
        button = notice_shown(program, w, T, step, timeout=3)
        program.display.click(*panel.centre(button))
    except StepFailed:
        note(f"{step}: the notice has gone; 配件 -> 双轴转台 -> 连接 instead")
        open_menu_entry(program, step, T, [T["turntable"], T["connect"]])
    connect_known(program, T, log, f"{step} (connect again)", f"11-{program.label}-connect-again")


# ---- the road

def first_start(display, root, home, log, T):
    """Connect, control panel and automatic scan in Chinese. Returns the command counts the second start's
    turntable drops its link by, or None when the automatic scan did not turn."""
    program = road.Program(display, home, "zh")
    program.language = "chinese"
    counts = None
    try:
        w = start_with_preview(program, "zh: start")
        program.main_id = w[0]
        dialog = connect_from_dialog(program, home, T, log, "zh: connect")
        close_dialog(program, dialog, T, "zh: connect")
        connect_stabiliser(program, T, "zh: stabiliser", "02b-zh-stabiliser")
        # The commands of a connection: everything the turntable heard until it is told nothing more.
        at_connect = received_settled(log)
        try:
            panel_frames(program, T, log, "zh: panel")
        except StepFailed as e:
            road.failed_shot(display, "zh panel")
            program.faults.append(str(e))
        try:
            before_pattern = received_settled(log)
            choose_turntable_pattern(program, w, T, "zh: pattern")
            colour_scan_on(program, w, "zh: colour scan on")
            auto_settings(program, w, T, "zh: automatic scan settings")
            auto_scan(program, w, T, log, "zh: automatic scan")
            sent = [line[3:] for line in log.lines() if line.startswith("RX ")][before_pattern:]
            last = [i for i, c in enumerate(sent) if c == TURN_FRAME][DROP_TURN - 1]
            counts = (at_connect, last + 1)
        except StepFailed as e:
            road.failed_shot(display, "zh automatic scan")
            program.faults.append(str(e))
        if counts:
            try:
                colour_model(program, w, "zh: colour model")
            except StepFailed as e:
                road.failed_shot(display, "zh colour model")
                program.faults.append(str(e))
        program.quit("zh: quit")
    except StepFailed as e:
        road.failed_shot(display, " ".join(str(e).split(":")[:2]))
        raise
    finally:
        panel.end(program)
    return counts


def second_start(display, root, home, log, T, counts):
    """In English, after the restart: "My devices" lists the turntable and it connects from there. Then, when
    the first start's automatic scan turned, the turntable drops its link at the 5th turn of another one: the
    drop, the end of the scan, the save and the connection again; partSetting.json still holds it once."""
    descriptions = {"1-turntable": dict(TURNTABLE), "2-stabiliser": STABILISER, "3-unnamed": UNNAMED}
    if counts:
        descriptions["1-turntable"]["dropAfter"] = drop_count(*counts)
    road.PROG = program_folder(root, descriptions)
    program = road.Program(display, home, "en")
    program.language = "english"
    try:
        w = start_with_preview(program, "en: start")
        program.main_id = w[0]
        open_menu_entry(program, "en: restart", T, [T["turntable"], T["connect"]])
        connect_known(program, T, log, "en: restart", "08-en-known-after-restart", check_han=True)
        connect_stabiliser(program, T, "en: stabiliser", "08b-en-stabiliser")
        note("en: restart: \"My devices\" lists the turntable, and it connects from there")
        if counts:
            received_settled(log)
            choose_turntable_pattern(program, w, T, "en: pattern")
            auto_settings(program, w, T, "en: automatic scan settings")
            dropped_scan(program, w, T, log, home, "en: dropped")
            entries = part_setting(home) or []
            if [e.get("uid") for e in entries if e.get("uid") != STABILISER["address"]] != [TURNTABLE["address"]]:
                raise StepFailed(f"en: partSetting.json holds {entries} after the drop, not the turntable once")
        else:
            program.faults.append("en: dropped: not tried, the automatic scan of the first start made no turns")
        program.quit("en: quit")
    except StepFailed as e:
        road.failed_shot(display, " ".join(str(e).split(":")[:2]))
        raise
    finally:
        panel.end(program)


def run_road(display, root):
    home = panel.fresh_home(root, "accessories", "zh_CN")
    road.PROG = program_folder(root, {"1-turntable": TURNTABLE, "2-stabiliser": STABILISER, "3-unnamed": UNNAMED})
    log = AccessoryLog(log_path(home, TURNTABLE))
    began = time.monotonic()
    counts = first_start(display, root, home, log, TEXTS["chinese"])
    note(f"first start: {time.monotonic() - began:.1f} s")
    config_path = os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")
    config = panel.read_json(config_path)
    config["common"]["language"] = "en_US"
    with open(config_path, "w") as f:
        json.dump(config, f)
    second_start(display, root, home, log, TEXTS["english"], counts)
    note(f"the road took {time.monotonic() - began:.1f} s")


def main():
    failed = road.run_roads("naloscan-accessory-", [("accessories", run_road)])
    return road.verdict(failed, "accessories end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
