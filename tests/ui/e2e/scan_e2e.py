#!/usr/bin/env python3
"""The whole scan through the real program, driven as a person would: keys and
mouse through the X server of an Xvfb of our own (fixed screen size).

    scan_e2e.py PROGRAM SHOTS_FOLDER [--pattern=full-field] [road ...]

Roads: "scan" (new project through the save-project dialog, preview, scan,
pause, undo and redo of the last fragment in the full-field pattern, resume, finish, save, close, start again and open the project from the
recent list), "quit-preview" and "quit-scanning" (the window closed while the
preview or the scan runs: exit code 0, the project stays openable; the scan's
save prompt is answered "save" and the scan must be kept). Without
roads all three run. Screenshots land in SHOTS_FOLDER. Every step that fails
says which step and why; the program's stderr must hold no sanitizer report.
The scans run in the pattern the scan panel offers first for the scanner;
--pattern=full-field chooses the full-field pattern in the panel's combo before
the scan starts.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROG = os.path.realpath(sys.argv[1])
SHOTS = os.path.realpath(sys.argv[2])
PATTERNS = ("default", "full-field")
PATTERN = "default"
ROADS = []
for arg in sys.argv[3:]:
    if arg.startswith("--pattern="):
        PATTERN = arg.split("=", 1)[1]
        if PATTERN not in PATTERNS:
            sys.exit(f"unknown pattern {PATTERN} (known: {', '.join(PATTERNS)})")
    else:
        ROADS.append(arg)
ROADS = ROADS or ["scan", "quit-preview", "quit-scanning"]
SCREEN = (1920, 1080)
PROJECT = "e2eScan"
# Places in the frameless main window's title row (fonts of the test machine):
# the close button from the right edge, the File menu from the left.
CLOSE_BUTTON = (-42, 22)
FILE_MENU = (328, 24)
# The scan panel's end button (right dock, fixed width), from the window's
# right edge.
END_BUTTON = (-105, 276)
# The scan panel's pattern combo (scene block, expanded), from the window's
# right edge; the full-field pattern is its first entry.
PATTERN_COMBO = (-205, 540)
# The start page's recent list: its first row (below the title, the buttons
# and the list's title, each 16 apart, from the page's 48/40 margins).
RECENT_FIRST_ROW = (48 + 80, 40 + 138)
SANITIZER = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")


class StepFailed(Exception):
    pass


# Checks of the road at hand that failed while the road went on.
FAULTS = []


def note(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


# ---- the X server, its windows and pictures

class Display:
    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp"],
            pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise StepFailed("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)

    def close(self):
        self.server.terminate()
        self.server.wait(10)

    def xdo(self, *args, check=True):
        run = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True)
        if check and run.returncode != 0:
            raise StepFailed(f"xdotool {' '.join(map(str, args))}: {run.stderr.strip()}")
        return run.stdout

    def windows(self, pid):
        """The visible windows of the process: [(id, x, y, w, h, name)], largest first."""
        found = []
        for wid in self.xdo("search", "--onlyvisible", "--pid", pid, check=False).split():
            shell = self.xdo("getwindowgeometry", "--shell", wid, check=False)
            g = dict(line.split("=", 1) for line in shell.split() if "=" in line)
            if "WIDTH" not in g:
                continue
            name = self.xdo("getwindowname", wid, check=False).strip()
            found.append((wid, int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]), name))
        return sorted(found, key=lambda w: -w[3] * w[4])

    def grab(self, box):
        """The screen rectangle (x, y, w, h) as (w, h, rgb bytes)."""
        x, y, w, h = box
        out = subprocess.run(["import", "-display", self.name, "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                              "+repage", "ppm:-"], capture_output=True).stdout
        parts = out.split(maxsplit=4)
        if len(parts) < 5 or parts[0] != b"P6":
            raise StepFailed("no screenshot")
        return int(parts[1]), int(parts[2]), parts[4]

    def shot(self, box, name):
        x, y, w, h = box
        path = os.path.join(SHOTS, name + ".png")
        subprocess.run(["import", "-display", self.name, "-window", "root", "-crop", f"{w}x{h}+{x}+{y}",
                        "+repage", path], check=True)
        note(f"screenshot {path}")
        return path

    def click(self, x, y, double=False):
        # From a little way off, so that the widget under the pointer sees it enter.
        self.xdo("mousemove", "--sync", x - 40, y + 40)
        self.xdo("mousemove", "--sync", x, y)
        self.xdo("click", *(["--repeat", 2, "--delay", 80] if double else []), 1)

    def key(self, *keys):
        self.xdo("key", "--delay", 60, *keys)

    def type(self, text):
        self.xdo("type", "--delay", 40, text)


def spread(picture):
    """Standard deviation of the grey values: a flat area is near 0."""
    _, _, rgb = picture
    grey = [rgb[i] + rgb[i + 1] + rgb[i + 2] for i in range(0, len(rgb), 3 * 7)]
    mean = sum(grey) / len(grey)
    return (sum((g - mean) ** 2 for g in grey) / len(grey)) ** 0.5 / 3


def changed(a, b):
    """Share of sampled pixels that differ noticeably between two pictures of one area."""
    ra, rb = a[2], b[2]
    n = min(len(ra), len(rb)) // 3
    step = 5
    differ = sum(1 for i in range(0, n, step) if abs(ra[3 * i] - rb[3 * i]) + abs(ra[3 * i + 1] - rb[3 * i + 1]) > 24)
    return differ / max(1, n // step)


# ---- the program in a per-user folder of its own

class Program:
    # The program's two-button question (the save prompt among them) is this wide.
    SAVE_PROMPT_WIDTH = 366

    def __init__(self, display, home, label):
        self.display = display
        self.home = home
        self.label = label
        self.log = os.path.join(home, "config", "NaloScan5Tovani", "logs", "nlScan5.log")
        self.err_path = os.path.join(home, f"stderr-{label}.txt")
        self.log_start = os.path.getsize(self.log) if os.path.exists(self.log) else 0
        env = dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), XDG_CACHE_HOME=os.path.join(home, "cache"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"), LIBGL_ALWAYS_SOFTWARE="1")
        env.pop("QT_QPA_PLATFORM", None)
        # The leaks of system libraries the tests cannot free (as ctest sets it).
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lsan.supp")
        env.setdefault("LSAN_OPTIONS", f"suppressions={os.path.normpath(supp)}")
        # Mesa unloads its software renderer at exit, before the leak check:
        # the leaks it keeps would show as "<unknown module>" and miss their
        # suppression. Loaded from the start it stays, and is named. A shared
        # sanitizer runtime (GCC's) comes first, as it must; Clang links its
        # runtime into the program.
        asan = re.search(r"(\S*libasan\.so\S*) \(", subprocess.run(["ldd", PROG], capture_output=True,
                                                                     text=True).stdout)
        dri = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"
        if os.path.exists(dri):
            env["LD_PRELOAD"] = f"{asan.group(1)} {dri}" if asan else dri
        self.env = env
        self.err = open(self.err_path, "w")
        self.faults = FAULTS

    def start(self, *args):
        note(f"{self.label}: start {' '.join(args)}")
        self.proc = subprocess.Popen([PROG, *args], env=self.env, stdout=self.err, stderr=subprocess.STDOUT,
                                     cwd=self.home)
        return self

    def alive(self):
        return self.proc.poll() is None

    def text(self):
        try:
            with open(self.log, "rb") as f:
                f.seek(self.log_start)
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def wait_log(self, step, pattern, count=1, timeout=60):
        regex = re.compile(pattern)
        end = time.time() + timeout
        while time.time() < end:
            if len(regex.findall(self.text())) >= count:
                return
            if not self.alive():
                raise StepFailed(f"{step}: the program ended ({self.proc.returncode}) before '{pattern}'")
            time.sleep(0.1)
        raise StepFailed(f"{step}: no '{pattern}' (x{count}) in the log within {timeout} s")

    def state(self):
        """The scan manager's state after its last switch (0 none, 1 preview, 2 scanning, 3 pause, 4 finish)."""
        ends = re.findall(r"ScanManager::switchState, from (\d) to (\d) end", self.text())
        return int(ends[-1][1]) if ends else 0

    def wait_state(self, step, state, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            if self.state() == state:
                return
            if not self.alive():
                raise StepFailed(f"{step}: the program ended ({self.proc.returncode})")
            time.sleep(0.1)
        why = re.findall(r"(?:error|warning) [^\]]*\]: (.*(?:not loaded|failed|refused).*)", self.text())
        raise StepFailed(f"{step}: the scan did not reach state {state} within {timeout} s (it is {self.state()})"
                         + ("; the log says:\n  " + "\n  ".join(why[-6:]) if why else ""))

    def window(self, step, test, what, timeout=60):
        end = time.time() + timeout
        while time.time() < end:
            for w in self.display.windows(self.proc.pid):
                if test(w):
                    return w
            if not self.alive():
                raise StepFailed(f"{step}: the program ended ({self.proc.returncode}) before {what} showed")
            time.sleep(0.2)
        shown = [(w[3], w[4], w[5]) for w in self.display.windows(self.proc.pid)]
        raise StepFailed(f"{step}: {what} did not show within {timeout} s (windows shown: {shown})")

    def main_window(self, step):
        return self.window(step, lambda w: w[3] >= 1370 and w[4] >= 760, "the main window")

    def focus(self, w):
        self.display.xdo("windowfocus", "--sync", w[0], check=False)

    def wait_quiet(self, quiet=1.5, timeout=20):
        """Waits until the log has not grown for `quiet` seconds (the program is idle)."""
        end = time.time() + timeout
        size, since = -1, time.time()
        while time.time() < end:
            now = os.path.getsize(self.log) if os.path.exists(self.log) else 0
            if now != size:
                size, since = now, time.time()
            elif time.time() - since >= quiet:
                return
            time.sleep(0.1)

    def answer_save_prompt(self, step, timeout=30):
        """The save prompt a modified project brings up on the close: its confirm button ("save", the
        focused one) by Return. A running scan is ended and kept by that answer."""
        prompt = self.window(step, lambda x: x[3] == self.SAVE_PROMPT_WIDTH and x[4] < 400, "the save prompt",
                             timeout=timeout)
        self.display.shot(whole(prompt), f"{self.label}-save-prompt")
        self.focus(prompt)
        self.display.key("Return")

    def quit_by_close_button(self, step, w, timeout=90, save_prompt=False):
        """Clicks the window's own close button (top right of the frameless window) and waits for the end;
        with save_prompt the save prompt must come and is answered "save". A click the busy program
        swallowed (its progress dialog was up) is repeated once."""
        self.wait_quiet()
        self.display.click(w[1] + w[3] + CLOSE_BUTTON[0], w[2] + CLOSE_BUTTON[1])
        clicked = time.time()
        if save_prompt:
            self.answer_save_prompt(f"{step} (save prompt)")
        else:
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                note(f"{step}: no reaction to the close click within 10 s; clicked again")
                self.display.click(w[1] + w[3] + CLOSE_BUTTON[0], w[2] + CLOSE_BUTTON[1])
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            shown = [(x[3], x[4], x[5]) for x in self.display.windows(self.proc.pid)]
            self.proc.send_signal(signal.SIGABRT)
            self.proc.wait(30)
            raise StepFailed(f"{step}: the program did not end within {timeout} s of the close click "
                             f"(windows shown: {shown})")
        self.check_stderr(step)
        if rc != 0:
            raise StepFailed(f"{step}: the program ended with {rc}, not 0")
        note(f"{self.label}: ended with 0, {time.time() - clicked:.1f} s after the close click")

    def check_stderr(self, step):
        self.err.flush()
        with open(self.err_path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if SANITIZER.search(text):
            lines = text.splitlines()
            at = next(i for i, line in enumerate(lines) if SANITIZER.search(line))
            raise StepFailed(f"{step}: sanitizer report in the program's output:\n" + "\n".join(lines[at:at + 40]))

    def kill(self):
        if getattr(self, "proc", None) and self.alive():
            self.proc.kill()
            self.proc.wait(30)


def fresh_home(root, label):
    home = os.path.join(root, label)
    for sub in ("config/NaloScan5Tovani/config", "data", "cache", "run", "projects"):
        os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    config = {"common": {"language": "zh_CN", "naloServerLink": "https://127.0.0.1:9/",
                         "choosePrjSavePath": True, "savePath": os.path.join(home, "projects")}}
    with open(os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg"), "w") as f:
        json.dump(config, f)
    return home


# ---- areas of the main window (its layout: camera views in the left dock,
# the scan panel 320 wide in the right dock, the 3-D view between)

def camera_area(w):
    """The left dock below the function bar (camera views and their settings)."""
    return (w[1] + 8, w[2] + 150, 304, w[4] - 150 - 45)


def view_area(w):
    """The 3-D view between the docks, below the frame counter, left of the distance gauge."""
    return (w[1] + 345, w[2] + 200, w[3] - 345 - 530, w[4] - 200 - 130)


# A live camera picture changes much of its area from one second to the
# next; the settings beside it (numbers, a slider) change little.
LIVE_SHARE = 0.05
GROW_SHARE = 0.01


def whole(w):
    return (w[1], w[2], w[3], w[4])


def wait_live(step, display, area, share, timeout=15):
    """Polls until the area changes by `share` in two successive 0.7 s steps: a live picture,
    not a panel that settled once."""
    end = time.time() + timeout
    last = display.grab(area)
    hits, seen = 0, 0.0
    while time.time() < end:
        time.sleep(0.7)
        now = display.grab(area)
        seen = changed(last, now)
        hits = hits + 1 if seen >= share else 0
        if hits >= 2:
            return
        last = now
    raise StepFailed(f"{step}: no live picture ({seen:.4f} of the pixels changed in the last 0.7 s)")


def wait_change(step, display, area, before, share=0.01, timeout=20):
    """Polls the area until it differs from `before` in at least `share` of its pixels."""
    end = time.time() + timeout
    seen = 0.0
    while time.time() < end:
        now = display.grab(area)
        seen = changed(before, now)
        if seen >= share:
            return now
        time.sleep(0.3)
    raise StepFailed(f"{step}: the picture did not change ({seen:.4f} of the pixels) within {timeout} s")


# ---- steps shared by the roads

def new_project(program, step):
    """From whatever the program opens on: the start page's new button or File -> New (Ctrl+N)."""
    first = program.window(step, lambda w: w[3] >= 400 and w[4] >= 300, "the first window")
    start_page = first[3] < 1370 or first[4] < 760 or first[5] == "Nalo Scan"
    if start_page:
        note(f"{step}: the program opened on the start page {first[3]}x{first[4]}")
        program.display.shot(whole(first), f"{program.label}-start-page")
        # The new-project button: first of the button row under the title
        # (margins 48, 40; the title line above it).
        program.display.click(first[1] + 48 + 60, first[2] + 40 + 64)
    else:
        note(f"{step}: the program opened on the main window, not the start page; File -> New")
        program.focus(first)
        program.display.click(first[1] + FILE_MENU[0], first[2] + FILE_MENU[1])
        time.sleep(0.5)
        program.display.key("Down", "Return")
    dialog = program.window(f"{step} (save-project dialog)", lambda w: 400 <= w[3] <= 520 and w[4] < 600,
                            "the save-project dialog (is File -> New / action 101 connected to the new-project command?)",
                            timeout=20)
    program.display.shot(whole(dialog), f"{program.label}-save-dialog")
    program.focus(dialog)
    program.display.key("ctrl+a")
    program.display.type(PROJECT)
    program.display.key("Return")
    nalo = os.path.join(program.home, "projects", PROJECT, PROJECT + ".nalo")
    end = time.time() + 30
    while not os.path.exists(nalo) and time.time() < end:
        time.sleep(0.1)
    if not os.path.exists(nalo):
        raise StepFailed(f"{step}: no project file {nalo} after the dialog's create")
    return nalo


def live_preview(program, step, check_pictures=True):
    w = program.main_window(step)
    program.wait_log(step, r"ScanManager::scannerConnect", timeout=60)
    program.wait_state(step, 1, timeout=60)
    if check_pictures:
        check_live_pictures(program, w, step)
    return w


def check_live_pictures(program, w, step):
    """The camera views and the 3-D view show the live preview. Checked, and the road goes on without
    them: what follows still tells."""
    try:
        wait_live(f"{step}: the depth and colour camera views show no live picture",
                  program.display, camera_area(w), LIVE_SHARE)
    except StepFailed as e:
        stream = "; no stream: " + "; ".join(sorted(set(re.findall(r"resume scanner Stream failed.*", program.text())))) \
            if "stream 0 started" not in program.text() else ""
        program.faults.append(str(e) + stream)
    try:
        wait_live(f"{step}: the 3-D view shows no live preview", program.display, view_area(w), GROW_SHARE)
    except StepFailed as e:
        program.faults.append(str(e))


def choose_pattern(program, w, step):
    """The pattern of --pattern chosen in the panel's combo: the preview goes on, on the pattern's stream."""
    if PATTERN == "default":
        return
    program.focus(w)
    applied = r"update scan param threshold complete"
    before = len(re.findall(applied, program.text()))
    program.display.click(w[1] + w[3] + PATTERN_COMBO[0], w[2] + PATTERN_COMBO[1])
    time.sleep(1)
    program.display.key("Home", "Return")
    program.wait_log(f"{step}: the {PATTERN} pattern taken", r"Set scan param, name=scan_pattern, value=0", timeout=30)
    program.wait_log(f"{step}: the {PATTERN} pattern's settings applied", applied, count=before + 1, timeout=60)
    program.wait_state(step, 1, timeout=60)
    time.sleep(2)


def start_scanning(program, w, step):
    program.focus(w)
    program.display.click(w[1] + w[3] // 2, w[2] + w[4] // 2)
    program.display.key("space")
    program.wait_state(step, 2, timeout=30)
    before = program.display.grab(view_area(w))
    wait_change(f"{step} (the model grows in the 3-D view)", program.display, view_area(w), before,
                share=GROW_SHARE, timeout=30)


def undo_and_redo(program, w):
    """In the pause: Ctrl+Z takes the last fragment out of the 3-D view, Ctrl+Y brings it back (the
    full-field pattern offers it)."""
    display = program.display
    program.wait_quiet()
    for step, keys, log, shot in (("undo (Ctrl+Z)", "ctrl+z", r"Rollback UNDO", "3a-undone"),
                                  ("redo (Ctrl+Y)", "ctrl+y", r"Rollback REDO", "3b-redone")):
        before = display.grab(view_area(w))
        program.focus(w)
        display.key(keys)
        program.wait_log(step, log, timeout=20)
        wait_change(f"{step}: the 3-D view", display, view_area(w), before, share=GROW_SHARE)
        display.shot(whole(w), shot)


def subproject_frames(project_folder):
    """The scan's frames on disk: the frame journals of the project's sub-projects (bytes, by folder)."""
    found = {}
    for root, _, files in os.walk(project_folder):
        if "frame_journal.bin" in files:
            size = os.path.getsize(os.path.join(root, "frame_journal.bin"))
            if size > 0:
                found[os.path.relpath(root, project_folder)] = size
    return found


# ---- the roads

def road_scan(display, root):
    home = fresh_home(root, "scan")
    program = Program(display, home, "scan").start()
    try:
        program.wait_log("start", r"NaloScan5 start, version")
        nalo = new_project(program, "new project")
        w = live_preview(program, "live preview", check_pictures=False)
        choose_pattern(program, w, "pattern")
        check_live_pictures(program, w, "live preview")
        display.shot(whole(w), "1-preview")
        start_scanning(program, w, "scanning")
        grown = display.grab(view_area(w))
        time.sleep(2)
        wait_change("scanning (the model keeps growing)", display, view_area(w), grown, share=GROW_SHARE / 5)
        display.shot(whole(w), "2-scanning")
        display.key("space")
        program.wait_state("pause", 3, timeout=30)
        display.shot(whole(w), "3-paused")
        if PATTERN == "full-field":
            undo_and_redo(program, w)
        display.key("space")
        program.wait_state("resume", 2, timeout=30)
        time.sleep(2)
        # Finish: the panel's end button.
        display.click(w[1] + w[3] + END_BUTTON[0], w[2] + END_BUTTON[1])
        program.wait_state("finish (the panel's end button)", 4, timeout=60)
        display.shot(whole(w), "4-finished")
        display.key("ctrl+s")
        folder = os.path.dirname(nalo)
        end = time.time() + 60
        while not subproject_frames(folder) and time.time() < end:
            time.sleep(0.2)
        frames = subproject_frames(folder)
        if not frames:
            listing = [os.path.relpath(os.path.join(r, f), folder) for r, _, fs in os.walk(folder) for f in fs]
            raise StepFailed(f"saved: no sub-project with frames in {folder} (files: {listing[:30]})")
        note(f"saved: {frames}")
        program.quit_by_close_button("close after the scan", w)
        with open(os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")) as f:
            recent = json.load(f).get("common", {}).get("projectList", [])
        if os.path.normpath(nalo) not in [os.path.normpath(p) for p in recent]:
            raise StepFailed(f"recent list: {nalo} is not in {recent}")

        again = Program(display, home, "scan-again").start()
        program = again
        again.wait_log("start again", r"NaloScan5 start, version")
        first = again.window("start again", lambda x: x[3] >= 400 and x[4] >= 300, "the first window")
        if first[3] < 1370 or first[5] == "Nalo Scan":
            display.shot(whole(first), "5-start-page-recent")
            # The recent list fills the start page below the buttons; its first row.
            display.click(first[1] + RECENT_FIRST_ROW[0], first[2] + RECENT_FIRST_ROW[1], double=True)
        else:
            note("start again: the main window, not the start page: File menu -> recent projects -> first entry")
            again.focus(first)
            # The File menu is the first entry of the menu bar at the top left.
            display.click(first[1] + FILE_MENU[0], first[2] + FILE_MENU[1])
            time.sleep(0.5)
            display.key("Down", "Down", "Down", "Down", "Right", "Return")
        again.wait_log("open from the recent list", re.escape("openDocument: ") + r".*" + PROJECT, timeout=30)
        if "CentralWidget::openDocument return false" in again.text():
            raise StepFailed("open from the recent list: the project did not open")
        w = again.main_window("opened")
        # The project panel opens the first model behind a progress dialog,
        # then shows it.
        again.wait_log("opened: the project panel shows the scan", r"disPlayEditModel start\.", timeout=60)
        time.sleep(2)
        opened = display.grab(view_area(w))
        display.shot(whole(w), "6-opened-again")
        if spread(opened) < 4:
            raise StepFailed("opened: the 3-D view shows nothing of the scan")
        again.quit_by_close_button("close after opening", w)
    finally:
        program.kill()


def road_quit(display, root, scanning):
    label = "quit-scanning" if scanning else "quit-preview"
    home = fresh_home(root, label)
    program = Program(display, home, label).start()
    try:
        program.wait_log("start", r"NaloScan5 start, version")
        nalo = new_project(program, f"{label}: new project")
        # The pictures are the scan road's to check; here the preview state
        # with its stream running is what the close meets.
        w = live_preview(program, f"{label}: live preview", check_pictures=False)
        if scanning:
            choose_pattern(program, w, f"{label}: pattern")
            start_scanning(program, w, f"{label}: scanning")
            time.sleep(2)
        display.shot(whole(w), f"{label}-before-close")
        # The running scan leaves the project modified: the close asks, and
        # "save" ends the scan and keeps it.
        program.quit_by_close_button(f"{label}: close", w, save_prompt=scanning)
        if not os.path.exists(nalo):
            raise StepFailed(f"{label}: the project file {nalo} is gone")
        if scanning:
            frames = subproject_frames(os.path.dirname(nalo))
            if not frames:
                raise StepFailed(f"{label}: the scan answered \"save\" on the close was not kept")
            note(f"{label}: frames kept {frames}")
        again = Program(display, home, label + "-reopen").start(nalo)
        program = again
        again.wait_log(f"{label}: reopen", re.escape("openDocument: ") + r".*" + PROJECT, timeout=60)
        if "CentralWidget::openDocument return false" in again.text():
            raise StepFailed(f"{label}: the project does not open after the quit")
        w = again.main_window(f"{label}: reopen")
        display.shot(whole(w), f"{label}-reopened")
        again.quit_by_close_button(f"{label}: close after reopen", w)
    finally:
        program.kill()


def main():
    os.makedirs(SHOTS, exist_ok=True)
    for old in os.listdir(SHOTS):
        if old.endswith(".png"):
            os.remove(os.path.join(SHOTS, old))
    root = tempfile.mkdtemp(prefix="naloscan-e2e-")
    display = Display()
    note(f"Xvfb on {display.name}, screenshots in {SHOTS}, per-user folders in {root}")
    failed = []
    try:
        for road in ROADS:
            note(f"== {road}")
            FAULTS.clear()
            try:
                if road == "scan":
                    road_scan(display, root)
                elif road in ("quit-preview", "quit-scanning"):
                    road_quit(display, root, road == "quit-scanning")
                else:
                    raise StepFailed(f"unknown road {road}")
                if FAULTS:
                    raise StepFailed("\n  ".join(FAULTS))
                note(f"== {road}: ok")
            except StepFailed as e:
                note(f"FAIL {road}: {e}" + "".join(f"\n  also: {f}" for f in FAULTS if f not in str(e)))
                failed.append(road)
                for f in sorted(os.listdir(os.path.join(root, road))) if os.path.isdir(os.path.join(root, road)) else []:
                    if f.startswith("stderr-"):
                        with open(os.path.join(root, road, f), errors="replace") as t:
                            tail = t.read().splitlines()[-15:]
                        note(f"{f} (last lines):\n  " + "\n  ".join(tail))
    finally:
        display.close()
        if not failed and not os.environ.get("NALOSCAN_E2E_KEEP"):
            shutil.rmtree(root, ignore_errors=True)
        else:
            note(f"per-user folders kept in {root}")
    if failed:
        print("FAILED roads: " + ", ".join(failed))
        return 1
    print("scan end to end: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
