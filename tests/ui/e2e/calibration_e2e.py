#!/usr/bin/env python3
"""The scanner calibration window through the real program, driven as a user would (keys and mouse through an
Xvfb of our own):

    calibration_e2e.py PROGRAM SHOTS_FOLDER

The program runs from a folder of this road: its calibration files scaled to 800 x 600 and, as its only
simulated scanner, the default laser scanner (model code 0L1) in calibration mode at that size, whose hand
this road moves through the description's hand file (data/devices/README.md, "The hand file"). The hand holds
the board's QR code in front of the colour camera, blurred at first so that the code does not read.

Chinese, then English (one program start each):
- the start page's calibration button opens the mode dialog with its title and its bar running;
- the calibration window shows maximised on the board page: the colour picture of the board is live and the
  scan light sweeps over it;
- the hand holds the QR code sharp: the success text shows centred over the picture, and the capture page
  follows it (the model moves on 1.2 s after its success);
- the title-bar close asks; "cancel" keeps the window on its page; the question's OK shows the leaving dialog
  and the start page returns;
- entering again at once opens the mode dialog and the board page again; the title-bar close and OK lead back
  to the start page.

No window of the English start shows a Han character. Screenshots land in SHOTS_FOLDER (a failed check leaves
"failed-..." there); the program's stderr must hold no sanitizer report. The X server, the per-user folders,
the window texts and the pictures are those of the scan road (scan_e2e.py).
"""
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

if len(sys.argv) != 3:
    sys.exit(__doc__)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

PROG_DIR = os.path.dirname(road.PROG)
SIZE = (800, 600)
HAND_FILE = "hand.json"
# The QR code held 250 mm from the colour camera; blurred past reading first.
HAND_BLURRED = {"inView": True, "pose": "qr", "distance": 250, "blur": 12}
HAND_SHARP = {"inView": True, "pose": "qr", "distance": 250}
TEXTS = {
    "chinese": {
        "language": "zh_CN", "button": "扫描仪校准", "enter title": "打开标定程序",
        "enter text": "标定程序载入中，请稍等...", "board title": "录入标定板信息",
        "read": "标定板信息已录入成功", "capture": "标定数据采集", "quit title": "确定退出标定",
        # The OK key "确定2" reads "确定" in Chinese; its digit showing is a fault.
        "ok": ("确定", "确定2"), "cancel": "取消", "leave title": "退出标定程序",
    },
    "english": {
        "language": "en_US", "button": "Scanner Calibration", "enter title": "Open Calibration",
        "enter text": "Loading the calibration program, please wait...",
        "board title": "Enter the calibration board information",
        "read": "The calibration board information has been recorded.", "capture": "Calibration capture",
        "quit title": "Quit calibration", "ok": ("OK",), "cancel": "Cancel", "leave title": "Exit Calibration",
    },
}
# The filled part of the mode dialog's bar (#FF5557).
BAR_FILL = (0xFF, 0x55, 0x57)
# The calibration window's title bar is 36 high.
TITLE_BAR = 36


# ---- maximising without a window manager

class XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XDestroyWindow(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", XClientMessage), ("destroyed", XDestroyWindow),
                ("pad", ctypes.c_long * 24)]


class Maximiser:
    """The part of a window manager the road needs (the X server of the road has none): a window that asks to
    be maximised (the _NET_WM_STATE client message to the root window, as Qt sends it) is moved and sized to
    the whole screen and its _NET_WM_STATE says so; one that asks no more gets its size back. The windows
    that asked are kept in `maximised`."""
    DESTROY_NOTIFY = 17
    CLIENT_MESSAGE = 33
    # Qt sends the message for structure-notify listeners of the root window;
    # the windows that go are told to its substructure-notify listeners.
    STRUCTURE_NOTIFY = 1 << 17
    SUBSTRUCTURE_NOTIFY = 1 << 19
    XA_ATOM = 4

    def __init__(self, display_name):
        self.lib = ctypes.CDLL("libX11.so.6")
        lib = self.lib
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        lib.XMoveResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_uint, ctypes.c_uint]
        lib.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                                        ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A window that went meanwhile is an X error: Xlib's own handler would end the road.
        self.on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        lib.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        lib.XSetErrorHandler(ctypes.cast(self.on_error, ctypes.c_void_p))
        self.display = lib.XOpenDisplay(display_name.encode())
        if not self.display:
            raise StepFailed(f"no connection to the X server {display_name}")
        self.root = lib.XDefaultRootWindow(self.display)
        atom = lambda name: lib.XInternAtom(self.display, name.encode(), 0)  # noqa: E731
        self.state = atom("_NET_WM_STATE")
        self.vert = atom("_NET_WM_STATE_MAXIMIZED_VERT")
        self.horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ")
        lib.XSelectInput(self.display, self.root, self.STRUCTURE_NOTIFY | self.SUBSTRUCTURE_NOTIFY)
        lib.XFlush(self.display)
        self.normal = {}
        self.maximised = set()
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def close(self):
        self.stop.set()
        self.thread.join(5)
        self.lib.XCloseDisplay(self.display)

    def geometry(self, window):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        self.lib.XGetGeometry(self.display, window, *(ctypes.byref(v) for v in (root, x, y, w, h, border, depth)))
        return x.value, y.value, w.value, h.value

    def set_state(self, window, atoms):
        data = (ctypes.c_ulong * max(1, len(atoms)))(*atoms)
        self.lib.XChangeProperty(self.display, window, self.state, self.XA_ATOM, 32, 0, data, len(atoms))

    def run(self):
        event = XEvent()
        while not self.stop.is_set():
            if not self.lib.XPending(self.display):
                time.sleep(0.01)
                continue
            self.lib.XNextEvent(self.display, ctypes.byref(event))
            if event.type == self.DESTROY_NOTIFY:
                # A later window may get the same id.
                self.maximised.discard(event.destroyed.window)
                self.normal.pop(event.destroyed.window, None)
                continue
            message = event.client
            if event.type != self.CLIENT_MESSAGE or message.message_type != self.state:
                continue
            if not {message.l[1], message.l[2]} & {self.vert, self.horz}:
                continue
            window, action = message.window, message.l[0]
            wanted = action == 1 or (action == 2 and window not in self.maximised)
            if wanted:
                if window not in self.maximised:
                    self.normal[window] = self.geometry(window)
                    self.maximised.add(window)
                self.lib.XMoveResizeWindow(self.display, window, 0, 0, road.SCREEN[0], road.SCREEN[1])
                self.set_state(window, [self.vert, self.horz])
            elif window in self.maximised:
                self.maximised.discard(window)
                x, y, w, h = self.normal.pop(window)
                self.lib.XMoveResizeWindow(self.display, window, x, y, w, h)
                self.set_state(window, [])
            self.lib.XFlush(self.display)


# ---- the program folder with the road's scanner

def scale_calibration_json(path):
    """A model's calibration.json at the road's image size: frame sizes and focal lengths in pixels scaled,
    millimetres kept."""
    with open(path) as f:
        data = json.load(f)
    scale = SIZE[0] / data["frameWidth"]
    data.update(frameWidth=SIZE[0], frameHeight=SIZE[1], colourWidth=SIZE[0], colourHeight=SIZE[1])
    optics = data.get("optics", {})
    for key in ("focalLength", "colourFocalLength"):
        if key in optics:
            optics[key] *= scale
    with open(path, "w") as f:
        json.dump(data, f, indent=1)


def scanner_description():
    """The program's default laser scanner, its infrared and colour streams at the road's size, in calibration
    mode with the road's hand file."""
    with open(os.path.join(PROG_DIR, "devices", "tovani.json")) as f:
        description = json.load(f)
    w, h = SIZE
    description["streams"] = {
        "depth": [{"format": f, "width": w, "height": h, "fps": 10} for f in (3, 265, 4)],
        "colour": [{"format": 1, "width": w, "height": h, "fps": 10}],
    }
    description.pop("brightnessGainMap", None)
    description["calibration"] = {"size": [w, h], "board": "sim", "handFile": HAND_FILE}
    return description


def program_folder(root):
    """A folder that holds the program (linked) and everything beside it but the simulated scanners and the
    configuration: the road's scanner, and a copy of the configuration with the calibration files of model
    0L1 at the road's size. Returns the program's path and the scanners' folder."""
    folder = os.path.join(root, "program")
    os.makedirs(folder)
    for entry in os.listdir(PROG_DIR):
        path = os.path.join(PROG_DIR, entry)
        if entry in ("devices", "config") or entry.startswith("test_") or entry.startswith("bench_") or \
                (os.path.isdir(path) and entry.startswith("calibration")):
            continue
        if entry == os.path.basename(road.PROG):
            try:
                os.link(path, os.path.join(folder, entry))
            except OSError:
                shutil.copy2(path, os.path.join(folder, entry))
        else:
            os.symlink(path, os.path.join(folder, entry))
    config = os.path.join(folder, "config")
    shutil.copytree(os.path.join(PROG_DIR, "config"), config)
    for model in ("0L1", os.path.join("0L1", "newcalib")):
        scale_calibration_json(os.path.join(config, "calibration", model, "calibration.json"))
    devices = os.path.join(folder, "devices")
    os.makedirs(devices)
    with open(os.path.join(devices, "calibration-scanner.json"), "w") as f:
        json.dump(scanner_description(), f, indent=1)
    return os.path.join(folder, os.path.basename(road.PROG)), devices


def write_hand(devices, hand):
    """The hand file as a whole: a new file renamed over the old one."""
    path = os.path.join(devices, HAND_FILE)
    with open(path + ".new", "w") as f:
        json.dump(hand, f)
    os.replace(path + ".new", path)


def fresh_home(root, label, language):
    home = os.path.join(root, label)
    for sub in ("config/NaloScan5Tovani/config", "data", "cache", "run", "projects"):
        os.makedirs(os.path.join(home, sub), mode=0o700, exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    # The update services point at a closed loopback port: nothing leaves the machine.
    config = {"common": {"language": language, "naloServerLink": "https://127.0.0.1:9/",
                         "otaServerLink": "https://127.0.0.1:9/", "choosePrjSavePath": True,
                         "savePath": os.path.join(home, "projects"), **road.RETURNING_USER}}
    with open(os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg"), "w") as f:
        json.dump(config, f)
    # The user's calibration settings of the laser scanner: the road's image size.
    settings = os.path.join(home, "config/NaloScan5Tovani/calibration/NaloScanCalibration")
    os.makedirs(settings, exist_ok=True)
    with open(os.path.join(settings, "NaloCalibration_highReso_0L1.ini"), "w") as f:
        f.write(f"[Main]\ncoverCfg=20\n[ScanParam]\nframeWidth={SIZE[0]}\nframeHeight={SIZE[1]}\n")
    return home


# ---- windows, texts and pictures

def centre(box):
    return box[1] + box[3] // 2, box[2] + box[4] // 2


def wait_until(program, step, test, what, timeout=20, pause=0.1):
    end = time.time() + timeout
    while time.time() < end:
        found = test()
        if found:
            return found
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(pause)
    raise StepFailed(f"{step}: {what} within {timeout} s")


def texts(program, step):
    return road.all_texts(program.texts(step))


def showing(program, step, text):
    return any(text == t for t in texts(program, step))


def boxes(program, role, within=None):
    return road.where_many(program, (role,), within=within)[role]


def start_page(program, step, timeout=60):
    """The start page's window (the program's frameless home, 1280 x 800 at first)."""
    return program.window(step, lambda w: 1200 <= w[3] < 1370 and 760 <= w[4] < 1000, "the start page", timeout)


def is_calibration_window(w):
    return "Calibration" in w[5] and w[3] >= 1200 and w[4] >= 800


def calibration_window(program, step, timeout=60):
    """The calibration window (its title names it; at least its minimum size, 1200 x 800)."""
    return program.window(step, is_calibration_window, "the calibration window", timeout)


def gone(program, wid):
    return all(w[0] != wid for w in program.display.windows(program.proc.pid))


def check_english(program, language, step):
    if language == "english":
        road.check_no_han(program, step)


def fill_pixels(picture):
    """Pixels of the picture in the bar's fill colour."""
    w, h, rgb = picture
    hits = 0
    for i in range(0, 3 * w * h, 3):
        if abs(rgb[i] - BAR_FILL[0]) <= 40 and abs(rgb[i + 1] - BAR_FILL[1]) <= 40 and \
                abs(rgb[i + 2] - BAR_FILL[2]) <= 40:
            hits += 1
    return hits


def light_row(picture):
    """The row of the strongest warm tint (red over blue) in the picture: where the scan light is."""
    w, h, rgb = picture
    best, where = -1.0, -1
    for y in range(0, h, 2):
        start = 3 * y * w
        warm = sum(rgb[start + i] - rgb[start + i + 2] for i in range(0, 3 * w, 9))
        if warm > best:
            best, where = warm, y
    return where, best / max(1, w // 3)


def log_time(program, pattern):
    """Seconds of the day of the last log line of this start that matches, None without one."""
    found = re.findall(r"\[\d{4}-\d\d-\d\d (\d\d):(\d\d):(\d\d\.\d+) [^\]]*\]: [^\n]*" + pattern, program.text())
    if not found:
        return None
    h, m, sec = found[-1]
    return int(h) * 3600 + int(m) * 60 + float(sec)


# ---- the steps

def calibration_button(program, T, step):
    """The start page's calibration button, once it is enabled (a scanner is connected)."""
    def enabled():
        found = road.nodes(program.texts(step), lambda n: n.get("role") == "push button" and
                           n.get("name") == T["button"])
        return found and all(n.get("enabled") for n in found)
    wait_until(program, step, enabled, f"the start page's \"{T['button']}\" button is not enabled", 60, 0.3)
    return wait_until(program, step, lambda: [b for b in boxes(program, "push button") if b[0] == T["button"]],
                      f"no \"{T['button']}\" button", 10)[0]


def mode_dialog(program, T, language, page, step, shot):
    """The mode dialog entering: a window of its own over the start page. Its bar runs (its filled part grows
    from one picture to the next) while the scanner enters calibration mode; the texts are read while it
    shows. Entering may end before a second picture: then the log tells that the dialog showed."""
    shows = len(re.findall(r"enter or exit calib progress show", program.text()))
    dialog = None
    end = time.time() + 30
    while dialog is None and time.time() < end:
        others = [w for w in program.display.windows(program.proc.pid)
                  if w[0] != page[0] and 300 <= w[3] <= 700 and w[4] < 400]
        if others:
            dialog = others[0]
        elif len(re.findall(r"enter or exit calib progress show", program.text())) > shows and \
                calibration_window_shown(program):
            break
        time.sleep(0.05)
    if dialog is None:
        program.wait_log(step, r"enter or exit calib progress show", count=shows + 1, timeout=5)
        program.faults.append(f"{step}: the mode dialog closed before a picture of it was taken")
        return
    program.display.shot(whole(dialog), shot)
    fills = [fill_pixels(program.display.grab(whole(dialog)))]
    try:
        shown = texts(program, step)
    except StepFailed:
        shown = []
    if T["enter title"] in shown and T["enter text"] in shown:
        note(f"{step}: the mode dialog shows \"{T['enter title']}\" and \"{T['enter text']}\"")
        check_english(program, language, f"{step}: the mode dialog")
    elif gone(program, dialog[0]):
        note(f"{step}: the mode dialog closed before its texts were read")
    else:
        program.faults.append(f"{step}: the mode dialog does not show \"{T['enter title']}\" and "
                              f"\"{T['enter text']}\" (it shows {shown[:12]})")
    # The bar, in pictures taken while the dialog shows.
    while len(fills) < 6:
        time.sleep(0.3)
        picture = program.display.grab(whole(dialog))
        if gone(program, dialog[0]):
            break
        fills.append(fill_pixels(picture))
    note(f"{step}: the bar's filled part {fills} pixels")
    if len(fills) >= 2 and fills[-1] <= fills[0]:
        program.faults.append(f"{step}: the bar did not grow ({fills})")


def calibration_window_shown(program):
    return any(is_calibration_window(w) for w in program.display.windows(program.proc.pid))


def board_page(program, T, language, maximiser, step, shot):
    """The calibration window maximised on the board page: the live colour picture and the scan light
    sweeping over it."""
    w = calibration_window(program, step)
    screen = road.SCREEN
    try:
        w = program.window(step, lambda x: x[0] == w[0] and x[3] == screen[0] and x[4] == screen[1],
                           "the calibration window over the whole screen", 10)
    except StepFailed as e:
        program.faults.append(f"{e} (it asked to be maximised: {int(w[0]) in maximiser.maximised})")
    wait_until(program, step, lambda: showing(program, step, T["board title"]),
               f"the board page's \"{T['board title']}\" did not show", 30, 0.3)
    # The picture between the title row and the tip label, in the middle third across.
    picture = (w[1] + w[3] // 3, w[2] + TITLE_BAR + 84, w[3] // 3, max(100, w[4] - TITLE_BAR - 84 - 330))
    rows, grabs = [], []
    for _ in range(8):
        grab = program.display.grab(picture)
        grabs.append(grab)
        rows.append(light_row(grab))
        time.sleep(0.25)
    program.display.shot(whole(w), shot)
    spread = max(road.spread(g) for g in grabs)
    changes = [road.changed(a, b) for a, b in zip(grabs, grabs[1:])]
    note(f"{step}: window {w[3]} x {w[4]}; picture spread {spread:.1f}, changes {['%.3f' % c for c in changes]}; "
         f"light rows {[r[0] for r in rows]}")
    if spread < 8:
        program.faults.append(f"{step}: the board page shows no picture (grey spread {spread:.1f})")
    if len({r[0] for r in rows}) < 3:
        program.faults.append(f"{step}: the scan light does not sweep (its rows {[r[0] for r in rows]})")
    check_english(program, language, f"{step}: the board page")
    return w


def board_read(program, T, language, devices, w, step, shot):
    """The hand holds the QR code sharp: the success text centred over the picture, then the capture page.
    Returns the seconds from the success text to the capture page as seen by polling."""
    write_hand(devices, HAND_SHARP)
    held = time.time()

    def success():
        return [b for b in boxes(program, "label") if b[0] == T["read"] and b[3] > 0]
    label = wait_until(program, step, success, f"\"{T['read']}\" did not show", 60, 0.05)[0]
    seen = time.time()
    program.display.shot(whole(w), shot)
    lx, ly = centre(label)
    note(f"{step}: \"{T['read']}\" {seen - held:.1f} s after the hand held the code, at {label[1:]} "
         f"(window centre {w[1] + w[3] // 2})")
    if abs(lx - (w[1] + w[3] // 2)) > 4:
        program.faults.append(f"{step}: the success text is not centred across the picture: its centre {lx}, the "
                              f"window's {w[1] + w[3] // 2}")
    top, bottom = w[2] + TITLE_BAR + 84, w[2] + w[4] - 306
    if not top + (bottom - top) // 4 <= ly <= bottom - (bottom - top) // 4:
        program.faults.append(f"{step}: the success text is not in the middle of the picture (its centre {ly}, "
                              f"the picture from {top} to {bottom})")
    check_english(program, language, f"{step}: the success text")
    wait_until(program, step, lambda: showing(program, step, T["capture"]),
               f"the capture page's \"{T['capture']}\" did not follow", 30, 0.05)
    entered = time.time()
    note(f"{step}: the capture page {entered - seen:.1f} s after the success text showed")
    # By the program's log: the code read, then the capture page's first step.
    read_at, step_at = log_time(program, r"qr_code length is"), log_time(program, r"\[calibration\] start step: 0")
    if read_at is not None and step_at is not None:
        note(f"{step}: by the log, the capture page began {step_at - read_at:.2f} s after the code was read")
        if step_at - read_at < 1.0:
            program.faults.append(f"{step}: the capture page began {step_at - read_at:.2f} s after the code was "
                                  f"read: the success text had no time to show")
    if showing(program, step, T["board title"]):
        program.faults.append(f"{step}: the board page still shows beside the capture page")
    return entered - seen


def title_close(program, w, step):
    """The calibration window's title-bar close button: the rightmost button of its title row."""
    buttons = [b for b in boxes(program, "push button", within=(w[1], w[2], w[3], TITLE_BAR))
               if b[2] < w[2] + TITLE_BAR and b[3] > 0]
    if not buttons:
        raise StepFailed(f"{step}: the calibration window's title bar shows no button")
    program.display.click(*centre(max(buttons, key=lambda b: b[1])))


def question(program, T, language, w, step, shot):
    """The exit question over the window: its title and its two buttons."""
    box = program.window(step, lambda x: x[0] != w[0] and x[3] < 800 and x[4] < 600, "the exit question", 20)
    wait_until(program, step, lambda: showing(program, step, T["quit title"]),
               f"the question shows no \"{T['quit title']}\"", 10, 0.2)
    if shot:
        # The whole screen: the window behind the question is veiled.
        program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), shot)
    check_english(program, language, f"{step}: the exit question")
    buttons = [b for b in boxes(program, "push button", within=whole(box))]
    names = [b[0] for b in buttons]
    ok = [b for b in buttons if b[0] in T["ok"]]
    cancel = [b for b in buttons if b[0] == T["cancel"]]
    if not ok or not cancel:
        raise StepFailed(f"{step}: the question's buttons are {names}, not {T['ok'][0]} and {T['cancel']}")
    if ok[0][0] != T["ok"][0]:
        program.faults.append(f"{step}: the question's OK button reads \"{ok[0][0]}\", not \"{T['ok'][0]}\"")
    return box, ok[0], cancel[0]


def cancel_keeps(program, T, language, w, step):
    title_close(program, w, step)
    box, _, cancel = question(program, T, language, w, step, f"{language}-3-question")
    program.display.click(*centre(cancel))
    wait_until(program, step, lambda: gone(program, box[0]), "the question did not close on its cancel", 10)
    time.sleep(0.5)
    if gone(program, w[0]):
        raise StepFailed(f"{step}: the calibration window closed on the question's cancel")
    if not showing(program, step, T["capture"]):
        raise StepFailed(f"{step}: the capture page did not stay on the question's cancel")
    note(f"{step}: cancel keeps the window on the capture page")


def leave(program, T, language, w, step, shot):
    """The title-bar close and the question's OK: the leaving dialog, then the start page."""
    leaving_shows = len(re.findall(r"enter or exit calib progress show", program.text()))
    title_close(program, w, step)
    _, ok, _ = question(program, T, language, w, step, None)
    program.display.click(*centre(ok))
    seen_title = False
    end = time.time() + 60
    page = None
    while time.time() < end and page is None:
        if not seen_title:
            try:
                shown = texts(program, step)
                if T["leave title"] in shown:
                    seen_title = True
                    note(f"{step}: the leaving dialog shows \"{T['leave title']}\"")
                    dialogs = [x for x in program.display.windows(program.proc.pid)
                               if x[0] != w[0] and 300 <= x[3] <= 700 and x[4] < 400]
                    if dialogs and shot:
                        program.display.shot(whole(dialogs[0]), shot)
                    check_english(program, language, f"{step}: the leaving dialog")
            except StepFailed:
                pass
        if gone(program, w[0]):
            try:
                page = start_page(program, step, timeout=2)
            except StepFailed:
                pass
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.05)
    if page is None:
        raise StepFailed(f"{step}: the start page did not return within 60 s of the question's OK")
    if len(re.findall(r"enter or exit calib progress show", program.text())) <= leaving_shows:
        raise StepFailed(f"{step}: no leaving dialog showed")
    if not seen_title:
        program.faults.append(f"{step}: the leaving dialog's \"{T['leave title']}\" was not read while it showed")
    note(f"{step}: the leaving dialog, then the start page")
    return page


def quit_program(program, page, step):
    """The start page's close button: the program ends with 0 and without a sanitizer report."""
    buttons = [b for b in boxes(program, "push button", within=(page[1], page[2], page[3], 40))
               if b[2] < page[2] + 40 and b[3] > 0]
    if buttons:
        program.display.click(*centre(max(buttons, key=lambda b: b[1])))
    try:
        program.proc.wait(60)
    except subprocess.TimeoutExpired:
        program.proc.send_signal(signal.SIGTERM)
        try:
            program.proc.wait(30)
        except subprocess.TimeoutExpired:
            pass
        program.check_stderr(step)
        raise StepFailed(f"{step}: the program did not end within 60 s of the start page's close")
    program.check_stderr(step)
    if program.proc.returncode != 0:
        raise StepFailed(f"{step}: the program ended with {program.proc.returncode}")


def one_start(display, root, devices, maximiser, language):
    T = TEXTS[language]
    home = fresh_home(root, language, T["language"])
    write_hand(devices, HAND_BLURRED)
    program = road.Program(display, home, language)
    began = time.time()
    try:
        program.start()
        program.wait_log("start", r"NaloScan5 start, version")
        page = start_page(program, f"{language}: start")
        step = f"{language}: enter"
        button = calibration_button(program, T, step)
        program.display.shot(whole(page), f"{language}-0-start-page")
        check_english(program, language, f"{language}: the start page")
        program.display.click(*centre(button))
        mode_dialog(program, T, language, page, step, f"{language}-1-mode-dialog")
        w = board_page(program, T, language, maximiser, f"{language}: board page", f"{language}-2-board-page")
        board_read(program, T, language, devices, w, f"{language}: board read", f"{language}-2-board-read")
        cancel_keeps(program, T, language, w, f"{language}: close and cancel")
        page = leave(program, T, language, w, f"{language}: close and OK", f"{language}-4-leaving")
        program.display.shot(whole(page), f"{language}-5-start-page-again")

        step = f"{language}: enter again"
        write_hand(devices, HAND_BLURRED)
        program.display.click(*centre(calibration_button(program, T, step)))
        mode_dialog(program, T, language, page, step, f"{language}-6-mode-dialog-again")
        w = board_page(program, T, language, maximiser, step, f"{language}-7-board-page-again")
        page = leave(program, T, language, w, f"{language}: close again", None)
        quit_program(program, page, f"{language}: quit")
        note(f"{language}: the start took {time.time() - began:.1f} s")
    except StepFailed as e:
        road.failed_shot(display, " ".join(str(e).split(":")[:2]))
        raise
    finally:
        program.kill()


def run_road(display, root):
    began = time.time()
    road.PROG, devices = program_folder(root)
    maximiser = Maximiser(display.name)
    try:
        one_start(display, root, devices, maximiser, "chinese")
        one_start(display, root, devices, maximiser, "english")
    finally:
        maximiser.close()
    note(f"the road took {time.time() - began:.1f} s")


def main():
    failed = road.run_roads("naloscan-calibration-", [("calibration", run_road)])
    return road.verdict(failed, "calibration end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
