#!/usr/bin/env python3
"""The whole scan through the real program, driven as a person would: keys and
mouse through the X server of an Xvfb of our own (fixed screen size).

    scan_e2e.py PROGRAM SHOTS_FOLDER [--pattern=full-field] [--work=FOLDER] [road ...]

Roads: "scan" (new project through the save-project dialog, preview, scan,
pause, undo and redo of the last fragment in the full-field pattern, resume,
finish, save, close, start again and open the project from the recent list;
there the 3-D view's context menu with the model chosen, the model screenshot's
result box and the settings dialog), "quit-preview" and "quit-scanning" (the
window closed while the preview or the scan runs: exit code 0, the project
stays openable; the scan's save prompt is answered "save" and the scan must be
kept). Without roads all three run. The scan road in two parts, each a
program start of its own: "scan-live" (up to the close after the save and the
recent list) and "scan-edit" (the rest, on the project and the per-user
folders "scan-live" left in the --work FOLDER), so that only the first streams
while nothing else that streams runs. Screenshots land in SHOTS_FOLDER, and a
check that fails leaves a screenshot "failed-..." of the whole screen there.
Every step that fails says which step and why; the program's stderr must hold
no sanitizer report.
The scans run in the pattern the scan panel offers first for the scanner;
--pattern=full-field chooses the full-field pattern in the panel's combo before
the scan starts. The default pattern's road runs the program in Chinese, the
full-field one in English; there no window may show a Han character.
The saved scan must stand the right way up: the object above its plate and the
capture positions on the camera's side of it.
The texts the windows show are read from outside through the accessibility bus
(a D-Bus session of the road's own, the program started with Qt's
accessibility on, window_texts.py run by the system's Python).
"""
import ctypes
import json
import math
import os
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import xvfb  # noqa: E402

PROG = os.path.realpath(sys.argv[1])
SHOTS = os.path.realpath(sys.argv[2])
PATTERNS = ("default", "full-field")
PATTERN = "default"
ROADS = []
# Where "scan-live" leaves its per-user folders (with the project) for "scan-edit".
WORK = None
for arg in sys.argv[3:]:
    if arg.startswith("--pattern="):
        PATTERN = arg.split("=", 1)[1]
        if PATTERN not in PATTERNS:
            sys.exit(f"unknown pattern {PATTERN} (known: {', '.join(PATTERNS)})")
    elif arg.startswith("--work="):
        WORK = os.path.realpath(arg.split("=", 1)[1])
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
# The scan panel's pattern combo is the topmost combo box of the right dock
# (its place depends on the language's fonts); the full-field pattern is its
# first entry.
# The start page (1280 x 800 at first): right of its 288-wide left column,
# below the 36-high title row and 24 more, the device panel and the
# new-project tile (each 476 x 220, 20 apart); below them the projects
# title row and the grid of project cards (each 296 x 276 with its margin),
# newest first.
NEW_PROJECT_TILE = (288 + 476 + 20 + 238, 36 + 24 + 110)
RECENT_FIRST_ROW = (288 + 140, 346 + 100)
# The title row's settings button (the gear left of the window buttons),
# from the right edge.
SETTINGS_BUTTON = (-129, 22)
# The language of each pattern's road.
LANGUAGE = {"default": "zh_CN", "full-field": "en_US"}
# The texts of the windows: a helper on the system's Python, which holds the
# accessibility bindings.
TEXTS_HELPER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "window_texts.py")
SYSTEM_PYTHON = "/usr/bin/python3"
# Han characters (unified ideographs, extension A, compatibility forms).
HAN = re.compile("[\u3400-\u4dbf\u4e00-\u9fff\uf900-\ufaff]")
# What an English window may still show in Chinese: the language choice
# names each language in its own script.
OWN_SCRIPT_NAMES = {"中文", "简体中文", "中文(简体)", "中文（简体）"}
# The File menu's last entry, Exit, in each language.
EXIT_ENTRIES = ("退出", "Exit")
SANITIZER = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")


class StepFailed(Exception):
    pass


# Checks of the road at hand that failed while the road went on.
FAULTS = []

# The roads' waits and durations run on time.monotonic(): a step of the
# system clock, or the machine paused and resumed (a virtual machine's
# snapshot), moves time.time() forward at once and ended a wait at its
# first look. Only a time compared with a file's time is taken from
# time.time() (save_and_wait).


def note(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


# ---- the X server, its windows and pictures

class Display:
    def __init__(self):
        try:
            self.server, self.name = xvfb.start(*SCREEN)
        except RuntimeError as e:
            raise StepFailed(str(e))
        self.env = dict(os.environ, DISPLAY=self.name)

    def close(self):
        if getattr(self, "xlib", None) is not None:
            self.xlib.close()
            self.xlib = None
        self.server.terminate()
        self.server.wait(10)

    def xdo(self, *args, check=True):
        run = subprocess.run(["xdotool", *map(str, args)], env=self.env, capture_output=True, text=True)
        if check and run.returncode != 0:
            raise StepFailed(f"xdotool {' '.join(map(str, args))}: {run.stderr.strip()}")
        return run.stdout

    def windows(self, pid):
        """The visible windows of the process: [(id, x, y, w, h, name)], largest first (their geometries and
        names from one more xdotool run: six lines and the name, window by window)."""
        ids = self.xdo("search", "--onlyvisible", "--pid", pid, check=False).split()
        if not ids:
            return []
        asks = []
        for wid in ids:
            asks += ["getwindowgeometry", "--shell", wid, "getwindowname", wid]
        out = self.xdo(*asks, check=False).splitlines()
        found = []
        while len(out) >= 7 and out[0].startswith("WINDOW="):
            g = dict(line.split("=", 1) for line in out[:6] if "=" in line)
            name, out = out[6], out[7:]
            if {"WINDOW", "X", "Y", "WIDTH", "HEIGHT"} <= set(g):
                found.append((g["WINDOW"], int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]), name.strip()))
        return sorted(found, key=lambda w: -w[3] * w[4])

    def grab(self, box):
        """The screen rectangle (x, y, w, h) as (w, h, rgb bytes), read from the X server directly (a
        picture program for each reading cost a fifth of a second)."""
        x, y, w, h = box
        if getattr(self, "xlib", None) is None:
            self.xlib = XScreen(self.name)
        return w, h, self.xlib.rgb(x, y, w, h)

    def shot(self, box, name):
        path = os.path.join(SHOTS, name + ".png")
        w, h, rgb = self.grab(box)
        write_png(path, w, h, rgb)
        note(f"screenshot {path}")
        return path

    def click(self, x, y, double=False):
        # From a little way off, so that the widget under the pointer sees it enter.
        self.xdo("mousemove", "--sync", x - 40, y + 40, "mousemove", "--sync", x, y,
                 "click", *(["--repeat", 2, "--delay", 80] if double else []), 1)

    def key(self, *keys):
        self.xdo("key", "--delay", 60, *keys)

    def type(self, text):
        self.xdo("type", "--delay", 12, text)


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XScreen:
    """Pictures of the root window over one Xlib connection (the server's 24-bit screen: 32 bits a pixel,
    blue first)."""
    Z_PIXMAP = 2

    def __init__(self, name):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.lib.XDefaultRootWindow.restype = ctypes.c_ulong
        self.lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.lib.XGetImage.restype = ctypes.POINTER(XImage)
        self.lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.lib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        self.lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.lib.XOpenDisplay(name.encode())
        if not self.display:
            raise StepFailed(f"no connection to the X server {name}")
        self.root = self.lib.XDefaultRootWindow(self.display)

    def close(self):
        self.lib.XCloseDisplay(self.display)

    def rgb(self, x, y, w, h):
        image = self.lib.XGetImage(self.display, self.root, x, y, w, h, 0xFFFFFFFF, self.Z_PIXMAP)
        if not image:
            raise StepFailed(f"no picture of {(x, y, w, h)}")
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0:
                raise StepFailed(f"a screen of {im.bits_per_pixel} bits a pixel, byte order {im.byte_order}")
            raw = ctypes.string_at(im.data, im.bytes_per_line * h)
        finally:
            self.lib.XDestroyImage(image)
        if im.bytes_per_line != 4 * w:
            raw = b"".join(raw[r * im.bytes_per_line:r * im.bytes_per_line + 4 * w] for r in range(h))
        out = bytearray(3 * w * h)
        out[0::3], out[1::3], out[2::3] = raw[2::4], raw[1::4], raw[0::4]
        return bytes(out)


def write_png(path, w, h, rgb):
    """An 8-bit RGB PNG of the picture, compressed lightly (fast)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    rows = b"".join(b"\0" + rgb[r * 3 * w:(r + 1) * 3 * w] for r in range(h))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


class Bus:
    """A D-Bus session of one program start: its accessibility bridge and the texts helper meet on it (the
    accessibility bus itself is started on demand by the session). A program started while the
    accessibility bus of the session was up already did not come onto it: one session per start."""

    def __init__(self, env):
        self.proc = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.address = self.proc.stdout.readline().decode().strip()
        if not self.address:
            raise StepFailed("dbus-daemon did not start")

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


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
                   XDG_RUNTIME_DIR=os.path.join(home, "run"), LIBGL_ALWAYS_SOFTWARE="1",
                   QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        env.pop("QT_QPA_PLATFORM", None)
        # The leaks of system libraries the tests cannot free (as ctest sets it).
        supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "lsan.supp")
        env.setdefault("LSAN_OPTIONS", f"suppressions={os.path.normpath(supp)}")
        # As the test programs have it (tests/support/TestMain.cpp): the runtime's __tls_get_addr interceptor
        # can misread a dynamic TLS block, and the exit leak check's tracer then dies now and then.
        env["LSAN_OPTIONS"] += ":intercept_tls_get_addr=0"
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
        self.bus = Bus(self.display.env)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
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
        end = time.monotonic() + timeout
        while time.monotonic() < end:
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
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.state() == state:
                return
            if not self.alive():
                raise StepFailed(f"{step}: the program ended ({self.proc.returncode})")
            time.sleep(0.1)
        why = re.findall(r"(?:error|warning) [^\]]*\]: (.*(?:not loaded|failed|refused).*)", self.text())
        raise StepFailed(f"{step}: the scan did not reach state {state} within {timeout} s (it is {self.state()})"
                         + ("; the log says:\n  " + "\n  ".join(why[-6:]) if why else ""))

    def window(self, step, test, what, timeout=60):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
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
        end = time.monotonic() + timeout
        size, since = -1, time.monotonic()
        while time.monotonic() < end:
            now = os.path.getsize(self.log) if os.path.exists(self.log) else 0
            if now != size:
                size, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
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
        clicked = time.monotonic()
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
            self.kill()
            raise StepFailed(f"{step}: the program did not end within {timeout} s of the close click "
                             f"(windows shown: {shown})")
        self.kill()
        self.check_stderr(step)
        if rc != 0:
            raise StepFailed(f"{step}: the program ended with {rc}, not 0")
        note(f"{self.label}: ended with 0, {time.monotonic() - clicked:.1f} s after the close click")

    def quit(self, step, timeout=90):
        """Ends the program as a user ends a session: File -> Exit (the File menu's last entry) in the main
        window, a save prompt answered "save" (its focused button); where only the start page shows, which
        has no menu, its close button. The program must end with 0 and no sanitizer report in its output."""
        self.wait_quiet()
        shown = self.display.windows(self.proc.pid)
        main = [x for x in shown if x[3] >= 1370 and x[4] >= 760 and x[5] != "Nalo Scan"]
        if main:
            w = main[0]
            self.focus(w)
            menus = getattr(self, "menus", None)
            if menus is not None:
                menus.forget()
            self.display.click(w[1] + FILE_MENU[0], w[2] + FILE_MENU[1])
            if menus is not None:
                entries = menus.entries(f"{step} (File menu)")
                exit_entry = [e for name, e in entries.items() if name in EXIT_ENTRIES]
                if not exit_entry or not exit_entry[0][1]:
                    raise StepFailed(f"{step}: the File menu offers no enabled Exit (it offers {list(entries)})")
                e = exit_entry[0]
                self.display.click(e[3] + e[5] // 2, e[4] + e[6] // 2)
            else:
                time.sleep(0.5)
                self.display.key("Up", "Return")
            how = "File -> Exit"
            end = time.monotonic() + 10
            while self.alive() and time.monotonic() < end:
                prompt = [x for x in self.display.windows(self.proc.pid)
                          if x[3] == self.SAVE_PROMPT_WIDTH and x[4] < 400]
                if prompt:
                    self.focus(prompt[0])
                    self.display.key("Return")
                    break
                time.sleep(0.2)
        else:
            def close_button(p):
                buttons = [b for b in where_many(self, ("push button",), within=(p[1], p[2], p[3], 40))["push button"]
                           if b[2] < p[2] + 40 and b[3] > 0]
                if not buttons:
                    raise StepFailed(f"{step}: the window {p[3]}x{p[4]} shows no close button")
                b = max(buttons, key=lambda b: b[1])
                self.display.click(b[1] + b[3] // 2, b[2] + b[4] // 2)

            page = [x for x in shown if 1200 <= x[3] < 1370 and 760 <= x[4] < 1000]
            if not page:
                raise StepFailed(f"{step}: neither the main window nor the start page shows (windows: "
                                 f"{[(x[3], x[4], x[5]) for x in shown]})")
            # A page of its own the road left open over the start page (the companion's import page) is closed
            # by its close button first.
            for other in [x for x in shown if x[0] != page[0][0] and x[3] >= 1000 and x[4] >= 600]:
                close_button(other)
                end = time.monotonic() + 10
                while time.monotonic() < end and any(x[0] == other[0] for x in self.display.windows(self.proc.pid)):
                    time.sleep(0.2)
            close_button(page[0])
            how = "the start page's close button"
        began = time.monotonic()
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            shown = [(x[3], x[4], x[5]) for x in self.display.windows(self.proc.pid)]
            self.proc.send_signal(signal.SIGABRT)
            self.proc.wait(30)
            self.kill()
            self.check_stderr(step)
            raise StepFailed(f"{step}: the program did not end within {timeout} s of {how} (windows shown: {shown})")
        self.kill()
        self.check_stderr(step)
        if rc != 0:
            raise StepFailed(f"{step}: the program ended with {rc}, not 0, after {how}")
        note(f"{self.label}: ended with 0 by {how}, {time.monotonic() - began:.1f} s after it")

    def query(self, step, request):
        """The answer of the texts helper to one request (window_texts.py --serve), over the one connection to
        the accessibility bus it keeps for this start (a fresh helper for each question cost most of it)."""
        if getattr(self, "atspi", None) is not None and (self.atspi.poll() is not None or
                                                         self.atspi_pid != self.proc.pid):
            self.close_atspi()
        if getattr(self, "atspi", None) is None:
            self.atspi_pid = self.proc.pid
            self.atspi_err = open(os.path.join(self.home, f"atspi-{self.label}.txt"), "a")
            self.atspi = subprocess.Popen([SYSTEM_PYTHON, TEXTS_HELPER, str(self.proc.pid), "--serve"], env=self.env,
                                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.atspi_err,
                                          text=True)
        self.atspi.stdin.write(json.dumps(request) + "\n")
        self.atspi.stdin.flush()
        ready, _, _ = select.select([self.atspi.stdout], [], [], 120)
        line = self.atspi.stdout.readline() if ready else ""
        if not line:
            self.atspi.kill()
            raise StepFailed(f"{step}: the window texts could not be read (no answer within 120 s)")
        answer = json.loads(line)
        if isinstance(answer, dict) and "error" in answer:
            raise StepFailed(f"{step}: the window texts could not be read: {answer['error']}")
        return answer

    def close_atspi(self):
        if getattr(self, "atspi", None) is not None:
            self.atspi.kill()
            self.atspi.wait(10)
            self.atspi_err.close()
            self.atspi = None

    def texts(self, step):
        """The showing windows of the program as the accessibility bus tells them: a list of trees of
        {"role", "name", "enabled", "text", "children"}."""
        return self.query(step, {"texts": True})

    def check_english(self, step):
        """No Han character in any window the program shows (English only): a fault for the road."""
        if LANGUAGE[PATTERN] == "en_US":
            check_no_han(self, step)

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
        self.close_atspi()
        if getattr(self, "bus", None):
            self.bus.close()
            self.bus = None


def all_texts(trees):
    """Every name and text of the window trees."""
    out = []
    for node in trees:
        out += [t for t in (node.get("name"), node.get("text")) if t]
        out += all_texts(node.get("children", []))
    return out


def nodes(trees, test):
    """The nodes of the window trees that pass the test, depth first."""
    out = []
    for node in trees:
        if test(node):
            out.append(node)
        out += nodes(node.get("children", []), test)
    return out


def failed_shot(display, step):
    """The whole screen at a failed check, kept as "failed-<step>"."""
    name = "failed-" + re.sub(r"[^A-Za-z0-9]+", "-", step).strip("-")[:60]
    try:
        display.shot((0, 0, SCREEN[0], SCREEN[1]), name)
    except (subprocess.CalledProcessError, OSError):
        pass


# A user who has run the program before: the first start's performance test
# and example project belong to the start page's own road.
RETURNING_USER = {"environmentCheckFlag": True, "environmentCheckResult": 2, "projectDemoFlag": True}


def fresh_home(root, label):
    home = os.path.join(root, label)
    for sub in ("config/NaloScan5Tovani/config", "data", "cache", "run", "projects"):
        os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    # The update services point at a closed loopback port: nothing leaves the machine.
    config = {"common": {"language": LANGUAGE[PATTERN], "naloServerLink": "https://127.0.0.1:9/",
                         "otaServerLink": "https://127.0.0.1:9/",
                         "choosePrjSavePath": True, "savePath": os.path.join(home, "projects"),
                         **RETURNING_USER}}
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


# A live camera picture changes much of its area from one look to the next;
# the settings beside it (numbers, a slider) change little. A live picture
# keeps changing: LIVE_CHANGES changes of the share, not one change of a
# panel that settled once. How often it changes is not judged: on a busy
# machine of two cores a picture may come only every few seconds.
LIVE_SHARE = 0.05
GROW_SHARE = 0.01
LIVE_CHANGES = 3


def whole(w):
    return (w[1], w[2], w[3], w[4])


def wait_live(step, display, area, share, timeout=60):
    """Polls until the area has changed by `share` from one look to the next LIVE_CHANGES times: a live
    picture, not a panel that settled once. Returns the seconds it took."""
    begin = time.monotonic()
    end = begin + timeout
    last = display.grab(area)
    seen = []
    while time.monotonic() < end:
        time.sleep(0.3)
        now = display.grab(area)
        change = changed(last, now)
        if change >= share:
            seen.append(change)
            if len(seen) >= LIVE_CHANGES:
                return time.monotonic() - begin
        last = now
    raise StepFailed(f"{step}: no live picture ({len(seen)} changes of at least {share} of the pixels in "
                     f"{timeout} s, {LIVE_CHANGES} wanted)")


def wait_change(step, display, area, before, share=0.01, timeout=20):
    """Polls the area until it differs from `before` in at least `share` of its pixels."""
    end = time.monotonic() + timeout
    seen = 0.0
    while time.monotonic() < end:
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
        program.check_english(f"{step}: the start page")
        # The new-project tile: a click anywhere on it starts a new project.
        program.display.click(first[1] + NEW_PROJECT_TILE[0], first[2] + NEW_PROJECT_TILE[1])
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
    program.check_english(f"{step}: the save-project dialog")
    program.focus(dialog)
    program.display.key("ctrl+a")
    program.display.type(PROJECT)
    program.display.key("Return")
    nalo = os.path.join(program.home, "projects", PROJECT, PROJECT + ".nalo")
    end = time.monotonic() + 30
    while not os.path.exists(nalo) and time.monotonic() < end:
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
        took = wait_live(f"{step}: the depth and colour camera views show no live picture",
                         program.display, camera_area(w), LIVE_SHARE)
        note(f"{step}: the camera views are live ({LIVE_CHANGES} changes in {took:.1f} s)")
    except StepFailed as e:
        stream = "; no stream: " + "; ".join(sorted(set(re.findall(r"resume scanner Stream failed.*", program.text())))) \
            if "stream 0 started" not in program.text() else ""
        failed_shot(program.display, f"{step} camera views")
        program.faults.append(str(e) + stream)
    try:
        took = wait_live(f"{step}: the 3-D view shows no live preview", program.display, view_area(w), GROW_SHARE)
        note(f"{step}: the 3-D view is live ({LIVE_CHANGES} changes in {took:.1f} s)")
    except StepFailed as e:
        failed_shot(program.display, f"{step} 3-D view")
        program.faults.append(str(e))


def choose_pattern(program, w, step):
    """The pattern of --pattern chosen in the panel's combo: the preview goes on, on the pattern's stream."""
    if PATTERN == "default":
        return
    program.focus(w)
    applied = r"update scan param threshold complete"
    before = len(re.findall(applied, program.text()))
    # The panel may still be filling in on a loaded machine: look again for a while.
    combos = placed_until(program, "combo box", lambda c: c[1] > w[1] + w[3] // 2, 1, 20,
                          f"{step}: no combo box in the scan panel")
    _, x, y, cw, ch = combos[0]
    program.display.click(x + cw // 2, y + ch // 2)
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


# The frames a scan keeps (in the frame store) before its pause and before its end, by pattern; a quiet
# machine of two cores keeps a few more in the two seconds the scan used to take each time.
FRAMES_KEPT = {"default": (20, 36), "full-field": (16, 34)}


def frames_kept(project_folder):
    """The frames the engine has kept of the scan so far: one file each in a sub-project's frame store."""
    count = 0
    for root, _, files in os.walk(project_folder):
        if os.path.basename(root) == "frames" and os.path.basename(os.path.dirname(root)) == "cache":
            count += len(files)
    return count


def scan_until(program, step, project_folder, frames, timeout=120):
    """Scans on until the engine has kept at least `frames` frames: on a busy machine, where the engine keeps
    fewer of the stream's frames a second, the same scan takes longer rather than ending thinner."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        count = frames_kept(project_folder)
        if count >= frames:
            note(f"{step}: {count} frames kept")
            return count
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.2)
    raise StepFailed(f"{step}: {frames_kept(project_folder)} frames kept after {timeout} s, {frames} wanted")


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


# ---- what the reopened project offers: the context menu, the screenshot's
# result box, the settings

# Where the context menu is asked for: in the 3-D view, below its tips and
# far enough from the window's bottom for the whole menu to open below it.
CONTEXT_MENU_AT = (520, 260)
# The context menu's first two entries (fit to the view, the home view) have
# no rule but a chosen model.
CONTEXT_MENU_FREE = 2
# The result box's texts in Chinese and the name of its OK button.
SAVED_BOX_TEXTS = ("保存成功", "打开文件夹")
OK_BUTTON = {"zh_CN": "确定", "en_US": "OK"}


def helper(program, *args):
    return subprocess.Popen([SYSTEM_PYTHON, TEXTS_HELPER, str(program.proc.pid), *args], env=program.env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def check_context_menu(program, w):
    """A right click on the 3-D view with the model chosen (the project panel's first model after the
    opening): the menu opens and its entries without a rule of their own are enabled."""
    step = "context menu of the 3-D view with the model chosen"
    display = program.display
    # The program is on the accessibility bus (it comes a moment after the first question) before the
    # menu is asked for.
    program.texts(step)
    # The program learns of a new listener on the bus a moment later: a menu shown before that goes
    # unheard, and is asked for once more.
    for attempt in range(2):
        listen = helper(program, "--popup", "20")
        try:
            if listen.stdout.readline().strip() != "ready":
                raise StepFailed(f"{step}: the accessibility bus does not answer: {listen.stderr.read()[-400:]}")
            time.sleep(1)
            program.focus(w)
            display.xdo("mousemove", "--sync", w[1] + CONTEXT_MENU_AT[0], w[2] + CONTEXT_MENU_AT[1])
            display.xdo("click", 3)
            out, err = listen.communicate(timeout=90)
        finally:
            if listen.poll() is None:
                listen.kill()
                listen.wait()
        if listen.returncode == 0:
            break
        if attempt == 0:
            note(f"{step}: no menu heard ({err.strip()[-200:]}); asked once more")
        else:
            failed_shot(display, step)
            program.faults.append(f"{step}: no menu showed ({err.strip()[-200:]})")
        display.key("Escape")
        time.sleep(0.5)
    if listen.returncode != 0:
        return
    time.sleep(0.5)
    display.shot(whole(w), "7-context-menu")
    menu = json.loads(out)
    entries = [(c["name"], c["enabled"]) for c in menu.get("children", []) if c["role"] != "separator"]
    note(f"{step}: {entries}")
    dead = [name for name, enabled in entries[:CONTEXT_MENU_FREE] if not enabled]
    if len(entries) < CONTEXT_MENU_FREE or dead:
        failed_shot(display, step)
        program.faults.append(f"{step}: disabled: {dead} (entries and whether enabled: {entries})")
    if LANGUAGE[PATTERN] == "en_US":
        found = sorted({t for t in all_texts([menu]) if HAN.search(t)})
        if found:
            failed_shot(display, step)
            program.faults.append(f"{step}: Chinese in the English menu: {found}")
    display.key("Escape")
    time.sleep(0.5)


def check_screenshot_box(program, w):
    """The 3-D view's screenshot (Ctrl+Shift+M) tells where it went: the result box with its title, its
    message, OK and the open-folder button; closed by OK."""
    step = "the model screenshot's result box"
    display = program.display
    before = {x[0] for x in display.windows(program.proc.pid)}
    program.focus(w)
    display.key("ctrl+shift+m")
    box = program.window(step, lambda x: x[0] not in before and x[3] < 900 and x[4] < 500, "the result box",
                         timeout=30)
    time.sleep(0.5)
    display.shot(whole(w), "8-screenshot-box")
    trees = program.texts(step)
    buttons = [n["name"] for n in nodes([t for t in trees if t["role"] == "dialog"],
                                        lambda n: n["role"] == "push button" and n["name"])]
    missing = [t for t in SAVED_BOX_TEXTS if t not in all_texts(trees)] if LANGUAGE[PATTERN] == "zh_CN" else []
    if missing or len(buttons) < 2:
        failed_shot(display, step)
        program.faults.append(f"{step}: {missing} not shown; its named buttons: {buttons}")
    program.check_english(step)
    press = helper(program, "--press", OK_BUTTON[LANGUAGE[PATTERN]])
    _, err = press.communicate(timeout=60)
    if press.returncode != 0:
        raise StepFailed(f"{step}: its OK button cannot be pressed: {err.strip()[-200:]}")
    end = time.monotonic() + 20
    while any(x[0] == box[0] for x in display.windows(program.proc.pid)):
        if time.monotonic() > end:
            raise StepFailed(f"{step}: the box stays after its OK button")
        time.sleep(0.2)


def check_settings(program, w):
    """The settings dialog from the title row's gear, shown and closed by Esc."""
    step = "the settings dialog"
    display = program.display
    before = {x[0] for x in display.windows(program.proc.pid)}
    display.click(w[1] + w[3] + SETTINGS_BUTTON[0], w[2] + SETTINGS_BUTTON[1])
    dialog = program.window(step, lambda x: x[0] not in before and x[3] >= 300 and x[4] >= 200, "the settings dialog",
                            timeout=30)
    time.sleep(1)
    display.shot(whole(dialog), "9-settings")
    program.check_english(step)
    program.focus(dialog)
    display.key("Escape")
    end = time.monotonic() + 20
    while any(x[0] == dialog[0] for x in display.windows(program.proc.pid)):
        if time.monotonic() > end:
            raise StepFailed(f"{step}: Esc does not close it")
        time.sleep(0.2)


# ---- the edit pages on the reopened scan: fusion, meshing at a typed level,
# a simplification, saves and undo; what lands on disk.

# The function bar's captions of the pages, in both languages: (bar group,
# caption). The groups tell the point-cloud and mesh items of one caption
# apart (left to right: point cloud, then mesh).
EDIT_ITEMS = {"fusion": "点云融合", "meshing": "构网", "simplify": "简化"}
APPLY = "应用"
# The function bar's items of the edit pages: the first ones of its caption
# row, left to right, before merge, export and the design application.
EDIT_PAGE_ITEMS = 12
# Share of the triangles a simplification of SIMPLIFY_PERCENT % keeps, and
# how far off the count may be.
SIMPLIFY_PERCENT = 40
SIMPLIFY_TOLERANCE = 0.02
MESH_LEVEL = "3"


def where(program, role):
    """[name, x, y, w, h] of the showing nodes of the role, on the screen."""
    return where_many(program, (role,))[role]


def placed_until(program, role, keep, count, timeout, failure):
    """The showing nodes of the role that keep() takes, top to bottom, read again until there are count of
    them (a page may still be filling in on a loaded machine); StepFailed(failure) after timeout s."""
    deadline = time.monotonic() + timeout
    while True:
        found = sorted((n for n in where(program, role) if keep(n)), key=lambda n: n[2])
        if len(found) >= count:
            return found
        if time.monotonic() > deadline:
            raise StepFailed(failure)
        time.sleep(0.4)


def where_many(program, roles, within=None, own_window=False):
    """{role: [[name, x, y, w, h], ...]} of the showing nodes of the roles, from one reading of the windows;
    with within (x, y, w, h) of those in that part of the screen, with own_window only of the windows that lie
    inside it."""
    request = {"where": list(roles)}
    if within:
        request["within"] = list(within)
        request["own_window"] = own_window
    return program.query(f"where {', '.join(roles)}", request)


def click_bar_item(program, step, caption, last=False):
    """Clicks the function bar's item of the caption (the last of two with one caption: the mesh group's)."""
    found = [x for x in where(program, "label") if x[0] == caption and x[2] < 130]
    if not found:
        raise StepFailed(f"{step}: no function bar item \"{caption}\"")
    _, x, y, w, h = sorted(found, key=lambda f: f[1])[-1 if last else 0]
    program.display.click(x + w // 2, y + h // 2)
    time.sleep(0.8)


def type_into_spin(program, step, value, right_of=1000, index=0):
    """Types the value into the right dock's spin box (by its place) and confirms it."""
    # The page may still be opening on a loaded machine: look again for a while.
    spins = placed_until(program, "spin button", lambda f: f[1] >= right_of, index + 1, 15,
                         f"{step}: the page shows no spin box")
    _, x, y, w, h = spins[index]
    program.display.click(x + w // 3, y + h // 2)
    program.display.key("ctrl+a")
    program.display.type(value)
    program.display.key("Return")
    time.sleep(0.5)


def press_button(program, step, name):
    press = helper(program, "--press", name)
    _, err = press.communicate(timeout=60)
    if press.returncode != 0:
        raise StepFailed(f"{step}: the button \"{name}\" cannot be pressed: {err.strip()[-200:]}")


# The document's log line at the end of a mesh simplification. The simplification logs nothing while it
# runs, and an undo pressed before this line changes nothing.
SIMPLIFY_END = r"triMesh simplify end"


def simplify(program, step, timeout=120):
    """The simplify page's apply pressed; returns once the simplification has ended and the program is
    idle."""
    before = len(re.findall(SIMPLIFY_END, program.text()))
    press_button(program, step, APPLY)
    program.wait_log(step, SIMPLIFY_END, count=before + 1, timeout=timeout)
    program.wait_quiet()


def wait_text(program, step, text, timeout, log_start=None):
    """Polls the windows' texts until one holds the text, or one of the texts of a tuple, and gives the
    text that showed. A toast shows for 2 s, less than one reading of the windows may take on a busy
    machine: one the program's log says it showed since the wait began (or since the log offset given,
    taken before the action) counts too."""
    wanted = text if isinstance(text, tuple) else (text,)
    if log_start is None:
        log_start = len(program.text())
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        shown = all_texts(program.texts(step))
        for want in wanted:
            if any(want in t for t in shown):
                return want
        toasts = re.findall(r"toast shows: ([^\n]*)", program.text()[log_start:])
        for want in wanted:
            if any(want in t for t in toasts):
                note(f"{step}: the toast \"{want}\" showed (from the log: it closed before the windows were read)")
                return want
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
    raise StepFailed(f"{step}: \"{' or '.join(wanted)}\" did not show within {timeout} s")


def subproject_folder(project_folder):
    """The scan sub-project's folder (the one with a property file and frames)."""
    for root, _, files in os.walk(project_folder):
        if "property.nlproj" in files and "cache" in os.listdir(root):
            return root
    raise StepFailed(f"no scan sub-project in {project_folder}")


def properties(folder):
    with open(os.path.join(folder, "property.nlproj"), encoding="utf-8") as f:
        return json.load(f)


def mesh_triangles(folder):
    """The triangles of the sub-project's saved mesh (its PLY header), 0 without one."""
    name = properties(folder).get("mesh_file") or ""
    path = os.path.join(folder, name)
    if not name or not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        head = f.read(4096).split(b"end_header")[0].decode("ascii", "replace")
    found = re.search(r"element face (\d+)", head)
    return int(found.group(1)) if found else 0


def focus_view(program, w):
    """Keys to the 3-D view: a click on an empty place of it, away from the model."""
    program.focus(w)
    x, y, _, h = view_area(w)
    program.display.click(x + 10, y + h - 10)


def save_and_wait(program, step, folder, changed_since):
    """Ctrl+S in the main window; waits until the property file is written after changed_since (a time.time(),
    as the file's time is; or 5 s pass when nothing is to be written) and the program is idle."""
    program.display.key("ctrl+s")
    end = time.monotonic() + 5
    while time.monotonic() < end and os.path.getmtime(os.path.join(folder, "property.nlproj")) <= changed_since:
        time.sleep(0.2)
    program.wait_quiet()


def edit_scan(program, w, project_folder):
    """In Chinese: fuses the reopened scan, meshes it at a level typed in the page's spin box and simplifies the mesh; the
    saves and an undo leave the mesh file as the document's rules say: a save is final (it empties the
    undo stacks), an undone simplification is not written."""
    items = EDIT_ITEMS
    folder = subproject_folder(project_folder)
    display = program.display

    step = "edit: fusion"
    click_bar_item(program, step, items["fusion"])
    display.shot(whole(w), "10-fusion-page")
    before = spread(display.grab(view_area(w)))
    press_button(program, step, APPLY)
    wait_text(program, step, "点云融合成功", 120)
    program.wait_quiet()
    display.shot(whole(w), "11-fused")
    if spread(display.grab(view_area(w))) < 4:
        raise StepFailed(f"{step}: the 3-D view shows no fused cloud (spread before {before:.1f})")
    props = properties(folder)
    if props.get("fuse_type") != 2 or props.get("can_fuse_optimize") not in (1, True, "1"):
        raise StepFailed(f"{step}: saved properties fuse_type {props.get('fuse_type')}, "
                         f"can_fuse_optimize {props.get('can_fuse_optimize')} (2 and 1 expected)")
    check_cloud_lit(program, w, folder, step)

    step = "edit: meshing"
    click_bar_item(program, step, items["meshing"])
    type_into_spin(program, step, MESH_LEVEL)
    display.shot(whole(w), "12-meshing-page")
    press_button(program, step, APPLY)
    program.wait_log(step, r"triMeshMeshing start, quality is " + re.escape(MESH_LEVEL) + r"\b", timeout=30)
    wait_text(program, step, "构网成功", 180)
    program.wait_quiet()
    display.shot(whole(w), "13-meshed")
    meshed = mesh_triangles(folder)
    if meshed <= 0:
        raise StepFailed(f"{step}: no mesh saved in {folder}")
    note(f"{step}: {meshed} triangles at level {MESH_LEVEL}")
    check_mesh_faces_out(program, w, folder, step)

    step = "edit: simplify, undo, save"
    click_bar_item(program, step, items["simplify"], last=True)
    type_into_spin(program, step, str(SIMPLIFY_PERCENT))
    display.shot(whole(w), "14-simplify-page")
    simplify(program, step)
    # Undo before any save: the simplification is taken back and not written.
    # The key goes to the 3-D view (a click there first): in the page's spin
    # box it would undo the typing.
    focus_view(program, w)
    display.key("ctrl+z")
    program.wait_quiet()
    saved_at = time.time()
    save_and_wait(program, step, folder, saved_at)
    if mesh_triangles(folder) != meshed:
        raise StepFailed(f"{step}: after the undo and a save the mesh has {mesh_triangles(folder)} triangles, "
                         f"not the {meshed} of the meshing")

    step = "edit: simplify, save, undo, save"
    simplify(program, step)
    focus_view(program, w)
    save_and_wait(program, step, folder, time.time())
    kept = mesh_triangles(folder)
    want = meshed * (100 - SIMPLIFY_PERCENT) / 100
    if abs(kept - want) > SIMPLIFY_TOLERANCE * want:
        raise StepFailed(f"{step}: the saved simplification has {kept} triangles, not about {want:.0f}")
    display.shot(whole(w), "15-simplified")
    display.key("ctrl+z")
    program.wait_quiet()
    save_and_wait(program, step, folder, time.time())
    if mesh_triangles(folder) != kept:
        raise StepFailed(f"{step}: an undo after the save changed the saved mesh ({mesh_triangles(folder)} "
                         f"triangles, {kept} saved)")
    note(f"edit: meshed {meshed}, simplified {kept}")


# ---- the fused cloud is lit and the mesh faces outward: from the saved files
# and from the 3-D view

# Shares of the cloud's points that must carry a normal and whose normal must face the scanner's side, and
# of the mesh's area that must face the way the cloud's normals there do.
LIT_SHARE = 0.99
OUTWARD_SHARE = 0.95
MESH_OUT_SHARE = 0.99
# Points and faces looked at (evenly spread over the files).
NORMAL_SAMPLE = 4000
# The edge of the cells the nearest cloud point of a face is looked for in (mm).
NEAR_CELL = 3.0
# The 3-D view's background and the mesh shader's back-face colour (the light only scales it: the
# colour's proportions stay); a model pixel differs from the background by more than MODEL_DIFF.
VIEW_BACKGROUND = (43, 43, 43)
BACK_FACE = (92, 76, 68)
MODEL_DIFF = 40
# A cloud drawn unlit shows one brightness; lit, the brightness of its pixels in the cloud's own colour
# spreads (quartile range over median) by more than this. The light only scales the colour; the points'
# edges, blended with the background, change its proportions and are left out, so that the figure does
# not follow how densely the points lie. Lit, the road's laser clouds give 0.15 (dense) to 0.27 (sparse);
# one colour with the same blended edges gives at most about 0.06.
LIT_SPREAD = 0.1
# A pixel is in the cloud's colour when each channel's share of its sum is within this of the median
# pixel's.
OWN_COLOUR_SHARE = 0.02
# The share of a mesh's pixels in the back-face colour that an outward mesh may show: edge-on triangles,
# and the inside of the far wall seen through the openings of a partial scan, which depend on how much of
# the object the scan covered (0.001 to 0.03 of the pixels seen, the more on a busy machine, where the
# same frames spread over more of the hand's path). A mesh turned inward shows about half of its pixels
# so; whether each patch faces out is judged by its area against the cloud's normals.
BACK_FACE_PIXELS = 0.08


def ply_vertices(path):
    """The vertex properties of a binary little-endian PLY as {name: [values]}."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n", data.index(b"end_header")) + 1
    header = data[:end].decode("ascii", "replace").splitlines()
    if "binary_little_endian" not in header[1]:
        raise StepFailed(f"{path}: not a binary little-endian PLY ({header[:3]})")
    elements = []
    for line in header:
        parts = line.split()
        if parts[:1] == ["element"]:
            elements.append((parts[1], int(parts[2]), []))
        elif parts[:1] == ["property"] and elements:
            elements[-1][2].append(parts[1:])
    if not elements or elements[0][0] != "vertex" or any(p[0] == "list" for p in elements[0][2]):
        raise StepFailed(f"{path}: no vertices of plain properties first ({header[:12]})")
    _, count, props = elements[0]
    names = [p[1] for p in props]
    layout = "<" + "".join(PLY_TYPES[p[0]] for p in props)
    at = end
    rows = list(struct.iter_unpack(layout, data[at:at + count * struct.calcsize(layout)]))
    return {name: [r[i] for r in rows] for i, name in enumerate(names)}


def unit(v):
    length = math.sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])
    return (v[0] / length, v[1] / length, v[2] / length) if length > 1e-9 else None


def cloud_with_normals(path, step):
    columns = ply_vertices(path)
    if not {"nx", "ny", "nz"} <= set(columns):
        raise StepFailed(f"{step}: the saved cloud {os.path.basename(path)} has no normals "
                         f"({sorted(columns)})")
    return list(zip(columns["x"], columns["y"], columns["z"])), list(zip(columns["nx"], columns["ny"], columns["nz"]))


def view_model_pixels(program, w):
    """The 3-D view's pixels that differ from its background (texts in white left out) as (r, g, b)."""
    _, _, rgb = program.display.grab(view_area(w))
    out = []
    for i in range(0, len(rgb), 3):
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        if abs(r - VIEW_BACKGROUND[0]) + abs(g - VIEW_BACKGROUND[1]) + abs(b - VIEW_BACKGROUND[2]) > MODEL_DIFF \
                and min(r, g, b) < 150:
            out.append((r, g, b))
    return out


def own_colour_brightness(pixels):
    """The brightness (r + g + b), ascending, of the pixels whose channels keep the median pixel's shares."""
    coloured = [p for p in pixels if sum(p) > 0]
    shares = [(p[0] / sum(p), p[1] / sum(p), p[2] / sum(p)) for p in coloured]
    if not shares:
        return []
    median = [sorted(s[c] for s in shares)[len(shares) // 2] for c in range(3)]
    return sorted(sum(p) for p, s in zip(coloured, shares)
                  if all(abs(s[c] - median[c]) <= OWN_COLOUR_SHARE for c in range(3)))


def check_cloud_lit(program, w, folder, step):
    """The fused cloud on disk has a normal on (nearly) every point, facing the side the scanner saw it from
    (towards the nearest capture position), and the 3-D view draws it lit (its brightness spreads). Faults
    for the road."""
    models = saved_models(folder)
    if not models["cloud"]:
        program.faults.append(f"{step}: no saved cloud in {folder}")
        return
    points, normals = cloud_with_normals(models["cloud"], step)
    cameras = [(m[3], m[7], m[11]) for m in read_poses(os.path.join(folder, "cache", "frame_journal.bin")).values()]
    if len(points) < 100 or not cameras:
        program.faults.append(f"{step}: the saved cloud holds {len(points)} points, the journal {len(cameras)} "
                              f"capture positions")
        return
    with_normal = [i for i, n in enumerate(normals) if unit(n)]
    lit = len(with_normal) / len(points)
    stride = max(1, len(with_normal) // NORMAL_SAMPLE)
    looked = with_normal[::stride]
    outward = 0
    for i in looked:
        p, n = points[i], normals[i]
        c = min(cameras, key=lambda c: (c[0] - p[0]) ** 2 + (c[1] - p[1]) ** 2 + (c[2] - p[2]) ** 2)
        outward += n[0] * (c[0] - p[0]) + n[1] * (c[1] - p[1]) + n[2] * (c[2] - p[2]) > 0
    out_share = outward / max(1, len(looked))
    # The texts over the view (their grey edges) left out: the cloud's pixels are coloured.
    pixels = own_colour_brightness([p for p in view_model_pixels(program, w) if max(p) - min(p) >= 12])
    spread = (pixels[3 * len(pixels) // 4] - pixels[len(pixels) // 4]) / max(1, pixels[len(pixels) // 2]) \
        if pixels else 0.0
    note(f"{step}: {len(points)} points, {lit:.4f} with a normal, {out_share:.4f} of {len(looked)} facing the "
         f"nearest of {len(cameras)} capture positions; the view's cloud brightness spreads {spread:.2f} "
         f"({len(pixels)} pixels)")
    if lit < LIT_SHARE or out_share < OUTWARD_SHARE:
        program.faults.append(f"{step}: of the saved cloud's {len(points)} points {lit:.4f} carry a normal "
                              f"({LIT_SHARE} wanted) and {out_share:.4f} face the scanner's side "
                              f"({OUTWARD_SHARE} wanted)")
    if spread < LIT_SPREAD:
        failed_shot(program.display, f"{step} unlit cloud")
        program.faults.append(f"{step}: the fused cloud is drawn unlit (its brightness spreads {spread:.2f}, more "
                              f"than {LIT_SPREAD} wanted)")


def check_mesh_faces_out(program, w, folder, step):
    """The saved mesh's triangles face the way the cloud's normals at their nearest points do, over (nearly)
    all of its area, and the 3-D view shows hardly any pixel in the back-face colour. Faults for the road."""
    models = saved_models(folder)
    points, normals = cloud_with_normals(models["cloud"], step)
    columns = ply_vertices(models["mesh"])
    vertices = list(zip(columns["x"], columns["y"], columns["z"]))
    _, faces = read_ply(models["mesh"])
    cells = {}
    for i, (p, n) in enumerate(zip(points, normals)):
        if unit(n):
            cells.setdefault(tuple(int(math.floor(c / NEAR_CELL)) for c in p), []).append(i)
    stride = max(1, len(faces) // NORMAL_SAMPLE)
    agree = total = unmatched = 0.0
    for face in faces[::stride]:
        a, b, c = (vertices[k] for k in face[:3])
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        f = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        area = math.sqrt(f[0] ** 2 + f[1] ** 2 + f[2] ** 2) / 2
        if area <= 0:
            continue
        m = [(a[i] + b[i] + c[i]) / 3 for i in range(3)]
        key = tuple(int(math.floor(x / NEAR_CELL)) for x in m)
        near = [k for dx in (-1, 0, 1) for dy in (-1, 0, 1) for dz in (-1, 0, 1)
                for k in cells.get((key[0] + dx, key[1] + dy, key[2] + dz), ())]
        if not near:
            unmatched += area
            continue
        k = min(near, key=lambda k: sum((points[k][i] - m[i]) ** 2 for i in range(3)))
        total += area
        agree += area * (sum(f[i] * normals[k][i] for i in range(3)) > 0)
    share = agree / total if total else 0.0
    pixels = view_model_pixels(program, w)
    ref = sum(BACK_FACE)

    def back(p):
        s = sum(p)
        return s >= 60 and p[0] >= p[1] >= p[2] and all(abs(p[i] / s - BACK_FACE[i] / ref) < 0.03 for i in range(3))

    backs = sum(1 for p in pixels if back(p)) / max(1, len(pixels))
    note(f"{step}: {share:.4f} of the area of {len(faces[::stride])} of {len(faces)} triangles faces as the cloud's "
         f"normals do ({unmatched / max(1e-9, unmatched + total):.4f} of it far from the cloud); {backs:.4f} of the "
         f"view's {len(pixels)} mesh pixels in the back-face colour")
    if share < MESH_OUT_SHARE:
        program.faults.append(f"{step}: only {share:.4f} of the saved mesh's area faces the way the cloud's normals "
                              f"do ({MESH_OUT_SHARE} wanted): patches face inward")
    if backs > BACK_FACE_PIXELS:
        failed_shot(program.display, f"{step} back faces")
        program.faults.append(f"{step}: {backs:.4f} of the view's mesh pixels show the back-face colour "
                              f"(at most {BACK_FACE_PIXELS})")


# ---- hole filling and exports, after the edits

FILL_ITEM = "手动补洞"
NO_HOLES = "未检测到数据"
EXPORT_ITEM = {"chinese": "导出模型", "english": "Export"}
# Hole outlines are drawn green; a picked one in another colour.
OUTLINE_GREEN = (lambda r, g, b: g > 150 and r < 110 and b < 110)
# The name the exports are given in the save dialog.
EXPORT_NAME = "e2eExport"
PLY_TYPES = {"char": "b", "int8": "b", "uchar": "B", "uint8": "B", "short": "h", "int16": "h", "ushort": "H",
             "uint16": "H", "int": "i", "int32": "i", "uint": "I", "uint32": "I", "float": "f", "float32": "f",
             "double": "d", "float64": "d"}


def panel_road():
    """The panel road's menu, dialog and button helpers (panel_e2e.py, which imports this road as
    scan_e2e: the same module, so its steps fail with this road's StepFailed)."""
    sys.modules.setdefault("scan_e2e", sys.modules[__name__])
    saved = sys.argv
    sys.argv = [saved[0], PROG, SHOTS, PROG]
    try:
        import panel_e2e
    finally:
        sys.argv = saved
    return panel_e2e


def hover_click(program, x, y):
    """A click as a hand's: the pointer comes over the place first (a button of a window that just showed
    may let a click from a pointer that jumped onto it pass)."""
    program.display.xdo("mousemove", "--sync", x + 30, y + 30)
    time.sleep(0.15)
    program.display.xdo("mousemove", "--sync", x, y)
    time.sleep(0.15)
    program.display.xdo("click", 1)


def close_thanks_note(program, w, step, shot, experience, saving, wait=30):
    """The note of thanks the first textured model brings (once): closed by the close button at the right
    of its title bar, and kept as a screenshot. Nothing when it does not show within wait seconds. The
    texts: the note's ("使用体验") and the saving box's ("正在保存文件") in the program's language.
    On a road's fresh per-user folders the note always shows; on a busy machine its window may reach the
    accessibility bus seconds late, and a note left open takes the next step's clicks: hence the long wait,
    which costs nothing where the note shows."""
    panel = panel_road()
    # The note opens without holding the task up: a quick edit's save runs meanwhile, its box over the
    # note. The note is looked at once the save is done.
    saving_end = time.monotonic() + 30
    while time.monotonic() < saving_end and any(
            saving in t[0] for t in where_many(program, ("label",), within=whole(w))["label"]):
        time.sleep(0.3)
    end = time.monotonic() + wait
    note_window = None
    while time.monotonic() < end and note_window is None:
        for x in panel.popup_windows(program, w):
            if x[3] > 300 and any(experience in t[0] for t in
                                  where_many(program, ("label",), within=whole(x))["label"]):
                note_window = x
                break
        else:
            time.sleep(0.3)
    if note_window is None:
        return
    program.display.shot(whole(note_window), shot)
    x, y, nw = note_window[1], note_window[2], note_window[3]
    buttons = []
    looked = time.monotonic()
    # A window that just showed is on the accessibility bus a moment later.
    while not buttons and time.monotonic() - looked < 10:
        buttons = [b for b in where_many(program, ("push button",), within=whole(note_window))["push button"]
                   if x <= b[1] and b[1] + b[3] <= x + nw and y <= b[2] < y + 60]
        if not buttons:
            time.sleep(0.3)
    if not buttons:
        raise StepFailed(f"{step}: the note of thanks has no close button")
    cx, cy = panel.centre(max(buttons, key=lambda b: b[1]))
    # A click that comes while the new window is not yet taking clicks is lost: again until it closes
    # (below it lies the 3-D view, where a stray click changes nothing).
    for attempt in range(6):
        hover_click(program, cx, cy)
        try:
            panel.wait_until(step, lambda: note_window[0] not in [p[0] for p in panel.popup_windows(program, w)],
                             "the note of thanks did not close", 1.0, program)
            return
        except StepFailed:
            if attempt == 5:
                raise
            note(f"{step}: the note of thanks stays; its close button clicked again")


def read_ply(path):
    """(vertex count, faces as tuples of vertex indices) of a binary little-endian PLY."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"\n", data.index(b"end_header")) + 1
    header = data[:end].decode("ascii", "replace").splitlines()
    if "binary_little_endian" not in header[1]:
        raise StepFailed(f"{path}: not a binary little-endian PLY ({header[:3]})")
    elements = []
    for line in header:
        parts = line.split()
        if parts and parts[0] == "element":
            elements.append((parts[1], int(parts[2]), []))
        elif parts and parts[0] == "property":
            elements[-1][2].append(parts[1:])
    at, vertices, faces = end, 0, []
    for name, count, props in elements:
        if name == "vertex":
            vertices = count
        if all(p[0] != "list" for p in props):
            at += count * struct.calcsize("<" + "".join(PLY_TYPES[p[0]] for p in props))
            continue
        for _ in range(count):
            row = ()
            for p in props:
                if p[0] != "list":
                    at += struct.calcsize("<" + PLY_TYPES[p[0]])
                    continue
                n = struct.unpack_from("<" + PLY_TYPES[p[1]], data, at)[0]
                at += struct.calcsize("<" + PLY_TYPES[p[1]])
                fmt = f"<{n}{PLY_TYPES[p[2]]}"
                values = struct.unpack_from(fmt, data, at)
                at += struct.calcsize(fmt)
                if name == "face":
                    row = values
            if name == "face":
                faces.append(row)
    return vertices, faces


def boundary_loops(faces):
    """The number of closed boundary loops of a mesh: the parts of the graph of edges only one face uses."""
    uses = {}
    for face in faces:
        for i in range(len(face)):
            edge = tuple(sorted((face[i], face[(i + 1) % len(face)])))
            uses[edge] = uses.get(edge, 0) + 1
    parent = {}

    def root(v):
        while parent.setdefault(v, v) != v:
            parent[v] = parent[parent[v]]
            v = parent[v]
        return v

    for (a, b), n in uses.items():
        if n == 1:
            parent[root(a)] = root(b)
    return len({root(v) for v in parent})


def saved_models(folder):
    """{"cloud": path, "mesh": path} of the sub-project's saved point cloud and mesh."""
    props = properties(folder)
    mesh = props.get("mesh_file") or ""
    clouds = [v for k, v in props.items() if isinstance(v, str) and v.endswith(".ply") and v != mesh and
              "mesh" not in k and os.path.exists(os.path.join(folder, v))]
    return {"cloud": os.path.join(folder, clouds[0]) if clouds else "", "mesh": os.path.join(folder, mesh)}


def green_pixels(picture):
    _, _, rgb = picture
    return sum(1 for i in range(0, len(rgb), 3) if OUTLINE_GREEN(rgb[i], rgb[i + 1], rgb[i + 2]))


def export_menu_entry(program, w, step, language, downs, shot=None):
    """Opens the function bar's export menu and takes its entry downs places from the top by the keys (the
    menu is made afresh at each click, too late for the menu listener to hear of it)."""
    panel = panel_road()
    click_bar_item(program, step, EXPORT_ITEM[language])
    panel.wait_until(step, lambda: panel.popup_windows(program, w), "the export menu did not show", 10, program)
    if shot:
        program.display.shot(whole(w), shot)
    program.display.key(*(["Down"] * downs))
    program.display.key("Return")


def fill_holes_and_export(program, w, folder):
    """In Chinese, after the edits: 手动补洞, 检测 draws the hole outlines; the selection tools' select
    all (Ctrl+A in the view) picks them, 曲面, 应用 fills them ("补洞成功"); after Ctrl+S the saved mesh has more triangles and
    fewer boundary loops. Then export menu -> 全部模型 -> a path typed into the save dialog -> Return: 保存成功,
    and the folder holds just name_pc.ply and name_mesh.ply, whose counts are those of the saved cloud and
    mesh."""
    display = program.display
    program.main_id = w[0]

    step = "edit: fill holes"
    models = saved_models(folder)
    _, faces = read_ply(models["mesh"])
    loops = boundary_loops(faces)
    if loops == 0:
        raise StepFailed(f"{step}: the saved mesh {models['mesh']} has no hole to fill")
    click_bar_item(program, step, FILL_ITEM)
    display.shot(whole(w), "20-fill-holes-page")
    before = green_pixels(display.grab(view_area(w)))
    press_button(program, step, "检测")
    # A live scan's mesh may have no hole but the rims of its parts, which are no holes to fill (a scan
    # recorded on a busy machine keeps few frames): the page then says so, and the export follows.
    # The button reads 取消检测 while the detection runs as well: the program's log tells the outcome.
    wait_text(program, step, (NO_HOLES, "取消检测"), 60)
    program.wait_quiet()
    if "No holes detected." in program.text():
        note(f"{step}: the scan's mesh has no hole besides its rims ({loops} boundary loops); nothing to fill")
        export_all(program, w, folder)
        return
    outlined = display.grab(view_area(w))
    display.shot(whole(w), "21-hole-outlines")
    if green_pixels(outlined) <= before:
        raise StepFailed(f"{step}: no green hole outline in the view ({green_pixels(outlined)} green pixels, "
                         f"{before} before)")
    # Select all: the selection tools' Ctrl+A in the 3-D view (a click on an empty place of it first).
    focus_view(program, w)
    display.key("ctrl+a")
    # Picked outlines turn from green to the selection's colour.
    green = green_pixels(outlined)
    panel_road().wait_until(f"{step}: select all", lambda: green_pixels(display.grab(view_area(w))) < green / 2,
                            f"the {green} green outline pixels stay green", 20, program)
    display.shot(whole(w), "22-holes-picked")
    curved = [x for x in where(program, "radio button") if x[0] == "曲面"]
    if not curved:
        raise StepFailed(f"{step}: the page shows no \"曲面\" choice")
    _, x, y, bw, bh = curved[0]
    display.click(x + bw // 2, y + bh // 2)
    press_button(program, step, APPLY)
    wait_text(program, step, "补洞成功", 120)
    program.wait_quiet()
    display.shot(whole(w), "23-holes-filled")
    focus_view(program, w)
    save_and_wait(program, step, folder, time.time())
    models = saved_models(folder)
    _, filled = read_ply(models["mesh"])
    if len(filled) <= len(faces) or boundary_loops(filled) >= loops:
        raise StepFailed(f"{step}: the saved mesh has {len(filled)} triangles and {boundary_loops(filled)} "
                         f"boundary loops, {len(faces)} and {loops} before the fill")
    note(f"{step}: {len(faces)} -> {len(filled)} triangles, {loops} -> {boundary_loops(filled)} boundary loops")

    export_all(program, w, folder)


def export_all(program, w, folder):
    """Export menu -> 全部模型 -> a path typed into the save dialog -> Return: 保存成功, and the folder holds
    just name_pc.ply and name_mesh.ply, whose counts are those of the saved cloud and mesh."""
    panel = panel_road()
    display = program.display
    models = saved_models(folder)
    step = "edit: export all"
    target = os.path.join(os.path.dirname(os.path.dirname(folder)), "export")
    os.makedirs(target, exist_ok=True)
    export_menu_entry(program, w, step, "chinese", 1, "24-export-menu")
    panel.answer_save_dialog(program, w, step, os.path.join(target, EXPORT_NAME + ".ply"))
    ok = panel.wait_button(program, step, "确定", timeout=120)
    shown = panel.texts(program, step)
    display.shot(whole(w), "25-export-saved")
    wanted = [EXPORT_NAME + "_pc.ply", EXPORT_NAME + "_mesh.ply"]
    if not any("保存成功" in t for t in shown):
        raise StepFailed(f"{step}: no 保存成功 box (texts: {[t for t in shown if HAN.search(t)][-20:]})")
    panel.answer(program, step, ok)
    # The box's list is that of its "open folder" (the files it selects there): the folder holds just them.
    if sorted(os.listdir(target)) != sorted(wanted):
        raise StepFailed(f"{step}: the export folder holds {sorted(os.listdir(target))}, not {wanted}")
    cloud_points, _ = panel.ply_counts(models["cloud"])
    got_points, _ = panel.ply_counts(os.path.join(target, wanted[0]))
    vertices, faces = panel.ply_counts(models["mesh"])
    got = panel.ply_counts(os.path.join(target, wanted[1]))
    if got_points != cloud_points or got != (vertices, faces):
        raise StepFailed(f"{step}: exported {got_points} points and {got} vertices/triangles; saved "
                         f"{cloud_points} and {(vertices, faces)}")
    note(f"{step}: {wanted}, {got_points} points, {got} vertices/triangles")


def obj_counts(path):
    """The vertices and faces an OBJ file lists."""
    vertices = faces = 0
    with open(path, "rb") as f:
        for line in f:
            if line.startswith(b"v "):
                vertices += 1
            elif line.startswith(b"f "):
                faces += 1
    return vertices, faces


def stl_triangle_count(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:5] == b"solid" and b"facet" in data[:1000]:
        return data.count(b"facet normal")
    return struct.unpack_from("<I", data, 80)[0]


def export_mesh_in_english(program, w, folder):
    """English: export menu -> Mesh Model -> name.stl: an STL of the saved mesh's triangles."""
    panel = panel_road()
    program.main_id = w[0]
    step = "english: export the mesh as STL"
    target = os.path.join(os.path.dirname(os.path.dirname(folder)), "export")
    os.makedirs(target, exist_ok=True)
    path = os.path.join(target, EXPORT_NAME + "_en.stl")
    export_menu_entry(program, w, step, "english", 3)
    panel.answer_save_dialog(program, w, step, path)
    ok = panel.wait_button(program, step, "OK", timeout=120)
    program.display.shot(whole(w), "18-english-export-saved")
    check_no_han(program, step)
    panel.answer(program, step, ok)
    _, faces = panel.ply_counts(saved_models(folder)["mesh"])
    if not os.path.exists(path) or stl_triangle_count(path) != faces:
        raise StepFailed(f"{step}: {path} holds {stl_triangle_count(path) if os.path.exists(path) else 'no'} "
                         f"triangles, the saved mesh {faces}")
    note(f"{step}: {faces} triangles")


def check_no_han(program, step):
    """No Han character in any window the program shows: a fault for the road."""
    found = sorted({t for t in all_texts(program.texts(step)) if HAN.search(t) and t not in OWN_SCRIPT_NAMES})
    if found:
        failed_shot(program.display, step)
        program.faults.append(f"{step}: Chinese in the English windows: {found[:20]}")


def edit_pages_in_english(program, w):
    """The reopened project in English: the 3-D view shows the saved mesh, and every edit page of the function
    bar shows without a Han character."""
    step = "english: the edit pages"
    captions = sorted([x for x in where(program, "label") if abs(x[2] - w[2] - 89) <= 4 and x[0]],
                      key=lambda f: f[1])[:EDIT_PAGE_ITEMS]
    if len(captions) < EDIT_PAGE_ITEMS:
        raise StepFailed(f"{step}: the function bar shows {len(captions)} page items: {[c[0] for c in captions]}")
    for number, (caption, x, y, cw, ch) in enumerate(captions):
        program.display.click(x + cw // 2, y + ch // 2)
        time.sleep(0.8)
        program.display.shot(whole(w), f"17-page-{number:02d}-{re.sub(r'[^A-Za-z]+', '-', caption).strip('-')}")
        if HAN.search(caption):
            program.faults.append(f"{step}: the function bar's item \"{caption}\" is in Chinese")
    # The pages' own texts in both languages are the page tests'; here the
    # window as it stands at the last page.
    check_no_han(program, step)
    note(f"{step}: {[c[0] for c in captions]}")


# ---- the saved scan's orientation: the 3-D view turns the scan's +y up (a
# quarter turn about x), so the object stands above its plate when the
# plate's side towards the object faces +y; the capture positions (the
# pyramids) lie on that side and look at the plate.

def read_cloud(path):
    """The points (x, y, z) of a binary little-endian PLY whose vertices have float properties only."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii", "replace").splitlines()
    count = next(int(line.split()[2]) for line in header if line.startswith("element vertex"))
    props = [line.split() for line in header if line.startswith("property")]
    if "binary_little_endian" not in header[1] or any(p[1] != "float" for p in props) or \
            [p[2] for p in props[:3]] != ["x", "y", "z"]:
        raise StepFailed(f"{path}: not a cloud of float vertices ({header[:12]})")
    values = struct.unpack_from(f"<{count * len(props)}f", data, end)
    return [values[i * len(props):i * len(props) + 3] for i in range(count)]


def read_poses(path):
    """The frames' poses (camera to scan, 16 values row by row) of a frame journal, by (fusion, frame)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"NSFJ":
        raise StepFailed(f"{path}: not a frame journal")
    poses, at = {}, 8
    while at + 12 <= len(data):
        tag, kind, _, length = struct.unpack_from("<4sHHI", data, at)
        if tag != b"NSFR" or at + 16 + length > len(data):
            break
        payload = data[at + 12:at + 12 + length]
        if kind == 1:
            poses[struct.unpack_from("<ii", payload)] = struct.unpack_from("<16d", payload, 28)
        elif kind == 2:
            poses.pop(struct.unpack_from("<ii", payload), None)
        elif kind == 3:
            fusion = struct.unpack_from("<i", payload)[0]
            poses = {k: v for k, v in poses.items() if k[0] != fusion}
        at += 16 + length
    return poses


def plate_of(points):
    """The plane with most points within 2 mm (the plate): unit normal n and d with n.p = d."""
    rng = random.Random(7)
    sample = rng.sample(points, min(3000, len(points)))
    best = (0, None, 0.0)
    for _ in range(300):
        a, b, c = rng.sample(sample, 3)
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = sum(x * x for x in n) ** 0.5
        if length < 1e-9:
            continue
        n = [x / length for x in n]
        d = sum(n[i] * a[i] for i in range(3))
        inliers = sum(1 for p in sample if abs(n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - d) < 2.0)
        if inliers > best[0]:
            best = (inliers, n, d)
    return best[1], best[2]


def check_orientation(program, project_folder):
    """The saved scan stands the right way up (see above); a fault for the road when not."""
    step = "the saved scan's orientation"
    subs = [root for root, _, files in os.walk(project_folder)
            if "raw_preview.ply" in files and os.path.exists(os.path.join(root, "cache", "frame_journal.bin"))]
    if not subs:
        program.faults.append(f"{step}: no sub-project with a cloud and its frames in {project_folder}")
        return
    for sub in subs:
        points = read_cloud(os.path.join(sub, "raw_preview.ply"))
        poses = list(read_poses(os.path.join(sub, "cache", "frame_journal.bin")).values())
        if len(points) < 1000 or not poses:
            program.faults.append(f"{step}: {sub} holds {len(points)} points and {len(poses)} frames")
            continue
        n, d = plate_of(points)
        # The plate's side the object stands on: most points off the plate.
        off = [n[0] * p[0] + n[1] * p[1] + n[2] * p[2] - d for p in points]
        side = 1.0 if sum(1 for o in off if o > 5.0) >= sum(1 for o in off if o < -5.0) else -1.0
        up = [side * x for x in n]
        behind = sum(1 for m in poses if side * (n[0] * m[3] + n[1] * m[7] + n[2] * m[11] - d) <= 0.0)
        away = sum(1 for m in poses if side * (n[0] * m[2] + n[1] * m[6] + n[2] * m[10]) >= 0.0)
        note(f"{step}: the plate's normal towards the object {[round(x, 3) for x in up]}; of {len(poses)} capture "
             f"positions {behind} behind the plate, {away} looking away from it")
        faults = []
        if up[1] <= 0.2:
            faults.append(f"the object hangs below its plate (the plate's normal towards the object "
                          f"{[round(x, 3) for x in up]}, the 3-D view's up is +y)")
        if behind or away:
            faults.append(f"of {len(poses)} capture positions {behind} lie behind the plate and {away} look away "
                          f"from it")
        if faults:
            program.faults.append(f"{step} ({os.path.relpath(sub, project_folder)}): " + "; ".join(faults))


# ---- the roads

def open_recent(display, home, label, shot):
    """Starts the program again and opens the first project of the recent list (from the start page, or the
    File menu when the main window shows first); the opened project's model shows in the 3-D view."""
    again = Program(display, home, label).start()
    try:
        return again, opened_from_recent(display, again, shot)
    except StepFailed:
        again.kill()
        raise


def opened_from_recent(display, again, shot):
    again.wait_log("start again", r"NaloScan5 start, version")
    first = again.window("start again", lambda x: x[3] >= 400 and x[4] >= 300, "the first window")
    if first[3] < 1370 or first[5] == "Nalo Scan":
        display.shot(whole(first), f"{shot}-start-page")
        again.check_english("start again: the start page")
        # The project grid fills the start page below the two tiles; its first card.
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
    display.shot(whole(w), shot)
    if spread(opened) < 4:
        raise StepFailed("opened: the 3-D view shows nothing of the scan")
    again.check_english("opened")
    return w


def road_scan(display, root, live=True, edit=True):
    """The scan road: live (a new project scanned, saved and closed) and edit (the project opened again from the
    recent list, and what is done there), in one per-user folder below root."""
    if live:
        shutil.rmtree(os.path.join(root, "scan"), ignore_errors=True)
        home = fresh_home(root, "scan")
        nalo = scan_live(display, home)
    else:
        home = os.path.join(root, "scan")
        config = os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")
        if not os.path.isfile(config):
            raise StepFailed(f"scan-edit: no per-user folders of a scan in {root} (run scan-live first)")
        with open(config) as f:
            recent = json.load(f).get("common", {}).get("projectList", [])
        if not recent:
            raise StepFailed(f"scan-edit: the recent list of {config} is empty")
        nalo = recent[0]
    if edit:
        scan_edit(display, home, nalo)


def scan_live(display, home):
    """A new project, the preview, the scan with its pause, the save and the close: the project's file."""
    program = Program(display, home, "scan").start()
    try:
        program.wait_log("start", r"NaloScan5 start, version")
        nalo = new_project(program, "new project")
        w = live_preview(program, "live preview", check_pictures=False)
        choose_pattern(program, w, "pattern")
        check_live_pictures(program, w, "live preview")
        display.shot(whole(w), "1-preview")
        program.check_english("live preview")
        start_scanning(program, w, "scanning")
        grown = display.grab(view_area(w))
        folder = os.path.dirname(nalo)
        before_pause, before_end = FRAMES_KEPT[PATTERN]
        scan_until(program, "scanning", folder, before_pause)
        wait_change("scanning (the model keeps growing)", display, view_area(w), grown, share=GROW_SHARE / 5)
        display.shot(whole(w), "2-scanning")
        display.key("space")
        program.wait_state("pause", 3, timeout=30)
        display.shot(whole(w), "3-paused")
        if PATTERN == "full-field":
            undo_and_redo(program, w)
        display.key("space")
        program.wait_state("resume", 2, timeout=30)
        scan_until(program, "resume", folder, before_end)
        # Finish: the panel's end button.
        display.click(w[1] + w[3] + END_BUTTON[0], w[2] + END_BUTTON[1])
        program.wait_state("finish (the panel's end button)", 4, timeout=60)
        display.shot(whole(w), "4-finished")
        program.check_english("finished")
        display.key("ctrl+s")
        end = time.monotonic() + 60
        while not subproject_frames(folder) and time.monotonic() < end:
            time.sleep(0.2)
        frames = subproject_frames(folder)
        if not frames:
            listing = [os.path.relpath(os.path.join(r, f), folder) for r, _, fs in os.walk(folder) for f in fs]
            raise StepFailed(f"saved: no sub-project with frames in {folder} (files: {listing[:30]})")
        note(f"saved: {frames}")
        check_orientation(program, folder)
        program.quit_by_close_button("close after the scan", w)
        with open(os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")) as f:
            recent = json.load(f).get("common", {}).get("projectList", [])
        if os.path.normpath(nalo) not in [os.path.normpath(p) for p in recent]:
            raise StepFailed(f"recent list: {nalo} is not in {recent}")
        return nalo
    except StepFailed as e:
        failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        program.kill()


def scan_edit(display, home, nalo):
    """The scanned project opened again from the recent list: the context menu, the screenshot box, the
    settings, and in the default pattern the edit pages, the fill and the exports, then the same in English."""
    folder = os.path.dirname(nalo)
    program = None
    try:
        again, w = open_recent(display, home, "scan-again", "6-opened-again")
        program = again
        check_context_menu(again, w)
        check_screenshot_box(again, w)
        check_settings(again, w)
        if PATTERN == "default":
            edit_scan(again, w, folder)
            fill_holes_and_export(again, w, subproject_folder(folder))
        again.quit("quit after opening")
        if PATTERN == "default":
            # Started again in English: the project from the recent list,
            # its mesh, and every edit page.
            config_path = os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")
            with open(config_path) as f:
                config = json.load(f)
            config.setdefault("common", {})["language"] = "en_US"
            with open(config_path, "w") as f:
                json.dump(config, f)
            english, w = open_recent(display, home, "edit-english", "16-opened-in-english")
            program = english
            edit_pages_in_english(english, w)
            export_mesh_in_english(english, w, subproject_folder(folder))
            english.quit("quit after the English pages")
    except StepFailed as e:
        failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        if program is not None:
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
    except StepFailed as e:
        failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        program.kill()


def run_roads(prefix, roads):
    """Runs each (name, run) of roads as run(display, root) on one Xvfb, the per-user folders below a new
    temporary root (prefix) that is removed when all passed (kept with NALOSCAN_E2E_KEEP). A road fails by
    StepFailed or by faults it left in FAULTS. Returns the names of the failed roads."""
    os.makedirs(SHOTS, exist_ok=True)
    # The pictures of a run that failed are kept for its rerun's log to point at: a fault that shows
    # only at the first run is found from them.
    old_shots = [f for f in os.listdir(SHOTS) if f.endswith(".png")]
    failed_run = any(f.startswith("failed-") for f in old_shots)
    kept = os.path.join(SHOTS, "failed-run")
    if failed_run:
        shutil.rmtree(kept, ignore_errors=True)
        os.makedirs(kept)
        note(f"the pictures of the last run, which failed, are in {kept}")
    for old in old_shots:
        if failed_run:
            os.replace(os.path.join(SHOTS, old), os.path.join(kept, old))
        else:
            os.remove(os.path.join(SHOTS, old))
    root = tempfile.mkdtemp(prefix=prefix)
    display = Display()
    note(f"Xvfb on {display.name}, screenshots in {SHOTS}, per-user folders in {root}")
    failed = []
    try:
        for road, run in roads:
            note(f"== {road}")
            FAULTS.clear()
            try:
                run(display, root)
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
    return failed


def verdict(failed, passed):
    """Prints the failed roads or the line passed; the exit code."""
    if failed:
        print("FAILED roads: " + ", ".join(failed))
        return 1
    print(passed)
    return 0


def main():
    def road_of(road):
        def run(display, root):
            if road == "scan":
                road_scan(display, root)
            elif road in ("scan-live", "scan-edit"):
                if not WORK:
                    raise StepFailed(f"{road}: needs --work=FOLDER")
                os.makedirs(WORK, exist_ok=True)
                road_scan(display, WORK, live=road == "scan-live", edit=road == "scan-edit")
            elif road in ("quit-preview", "quit-scanning"):
                road_quit(display, root, road == "quit-scanning")
            else:
                raise StepFailed(f"unknown road {road}")
        return run

    return verdict(run_roads("naloscan-e2e-", [(road, road_of(road)) for road in ROADS]), "scan end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
