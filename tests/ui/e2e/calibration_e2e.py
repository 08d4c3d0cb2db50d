#!/usr/bin/env python3
"""The scanner calibration through the real program, driven as a user would (keys and mouse through an Xvfb
of our own):

    calibration_e2e.py PROGRAM SHOTS_FOLDER HAND_TOOL

The program runs from a folder of this road: its calibration files scaled to 800 x 600 (the size of the
scanner's camera files) and, as its only simulated scanner, the program's default scanner as shipped
(devices/tovani.json: model code 0L1, calibrated through its own optics, at that size by its 800 x 600
infrared stream). In the Chinese start this road moves its hand through a hand file named in its
description (data/devices/README.md, "The hand file"); in the English start the simulated user holds it,
following what the page asks ("The simulated user"). HAND_TOOL (naloscan_calibhand, beside this road) gives the board
poses of the steps of the program's own step plans, seen through the scanner's optics: the pose on target
and one off target, where the frame check finds the board out of its region. The road
follows the page's steps by what the page shows and by the run's log line of each step start.

Chinese (one program start), on a unit whose right camera has drifted from the parameters it holds:
- the start page's calibration button opens the mode dialog with its title and its bar running;
- the calibration window shows maximised on the board page: the colour picture of the board is live and the
  scan light sweeps over it; the title-bar close asks and "cancel" keeps the window on its page;
- the hand holds the QR code sharp: the success text shows centred over the picture, and the capture page
  follows it (the model moves on 1.2 s after its success);
- the practice wizard: its demonstration steps "下一步 (1/N)" ... and "开始练习"; the hand holds the board at
  the precision check's pose: four good frames bring "恭喜练习结束", whose start button counts 5 ... 0 and
  starts by itself;
- the precision check: the board off target turns the left view red with a move hint, on target green; the
  check fails on the drifted optics and the page's question "精度检测不合格" leads on by "开始标定";
- the calibration: the step bar with its five names; the first step tip's next button waits ("下一步 (0)",
  not enabled: its 100 ms start before the tip shows, so on a busy machine it may never be painted; the
  pictures taken as the tip maps show it when it is, the log always), then is enabled, and
  "不再提示" ticked writes the switch off; the hand takes the board through the plan's poses as the page
  starts each step (the step bar's current segment and the group's height labels follow; at the first
  pose of two groups off target first: the left view red with a move hint, then on target green);
  "标定中，请稍等…", the check (its panel when it is read in time, the back end's log line always), the
  question "标定完成" and its "保存结果", the result page (9) and its "结束": the unit restarts with its new
  parameters and the start page returns;
- entered again (the board skipped, no tip since "不再提示"): the precision check passes and its question
  "精度检测合格" names today as "上次标定时间"; "完成" leads back to the start page.

English (one program start), on the unit as it comes, without a hand file (the simulated user follows the
page), with the tips off in the per-model settings file ("wizard"/"VideoTipShow" false): the mode dialog, the
board page, the board skipped; the precision check fails (the unit's files describe its colour camera at the
size of its colour stream) and its question's "Start calibration" leads to the first step, from which the
title-bar close with OK leads back to the start page; entering again at once opens the mode dialog and the
board page again, the QR code read brings the success text and the capture page, whose precision check fails
again and leads on by "Start calibration"; the title-bar close with cancel keeps the page and with OK leads
back to the start page. No window of the English start shows a Han character.

Screenshots of each phase land in SHOTS_FOLDER (a failed check leaves "failed-..." there); the program's
stderr must hold no sanitizer report. The times of the phases are printed. The X server, the per-user
folders, the window texts and the pictures are those of the scan road (scan_e2e.py).
"""
import ctypes
import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import threading
import time

if len(sys.argv) != 4:
    sys.exit(__doc__)
HAND_TOOL = os.path.realpath(sys.argv[3])
# The scan road reads its own arguments from the command line.
sys.argv = sys.argv[:3]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

PROG_DIR = os.path.dirname(road.PROG)
SIZE = (800, 600)
HAND_FILE = "hand.json"
# The optics the default scanner is calibrated through (its description's "optics").
OPTICS = "scanner"
# The QR code held 250 mm from the colour camera; blurred past reading first.
HAND_BLURRED = {"inView": True, "pose": "qr", "distance": 250, "blur": 12}
HAND_SHARP = {"inView": True, "pose": "qr", "distance": 250}
# How far the unit's right camera has drifted from its files in the Chinese start (the calibration run
# test's drift): the precision check fails until the unit is calibrated.
DRIFT = {"rightTurnDegrees": 0.2, "rightFocalScale": 1.01}
# The step plans of the laser scanner (always high resolution) below the program's configuration: the
# precision check's (check type 1) and the calibration poses' (check type 3).
PLAN_FOLDER = os.path.join("config", "calibration", "stepInfo", "HighResolution")
PLANS = {1: "tovan_check.json", 3: "tovan.json"}
# The settings' position tolerance of the marks (group [threshold], "position"; the road's settings file
# leaves it at its default).
POSITION_TOLERANCE = 10
# The settings file of the laser scanner in the per-user folder.
SETTINGS_FILE = "config/NaloScan5Tovani/calibration/NaloScanCalibration/NaloCalibration_highReso_0L1.ini"
TEXTS = {
    "chinese": {
        "language": "zh_CN", "button": "扫描仪校准", "enter title": "打开标定程序",
        "enter text": "标定程序载入中，请稍等...", "board title": "录入标定板信息",
        "read": "标定板信息已录入成功", "capture": "精度检测", "quit title": "确定退出标定",
        # The OK key "确定2" reads "确定" in Chinese; its digit showing is a fault. So do the other keys
        # that carry a digit to tell them apart.
        "ok": ("确定", "确定2"), "cancel": "取消", "leave title": "退出标定程序", "skip": "跳过",
        "next": ("下一步", "下一步2"), "start practice": "开始练习", "demonstration": "操作示意",
        "practice": "练习操作", "practice end": "恭喜练习结束", "start calibration": "开始标定",
        "check failed": "精度检测不合格", "check passed": "精度检测合格", "dont show": "不再提示",
        "calibrating": "标定中，请稍等…", "checking": "检测完成，精度计算中…", "calibrated": "标定完成",
        "save": "保存结果", "writing": "正在写入结果，请稍等…", "finish page": "结束",
        "finish": ("完成", "完成2"), "last calibration": "上次标定时间",
        "guide": "将红色游标移入白色指示位置", "captured": "数据采集成功",
        "hints": {1: "向左平移", 2: "向右平移", 4: "向前平移", 8: "向后平移", 5: "向左前方平移",
                  9: "向左后方平移", 6: "向右前方平移", 10: "向右后方平移"},
        "restart": "请重新插拔连接线重启扫描仪",
    },
    "english": {
        "language": "en_US", "button": "Scanner Calibration", "enter title": "Open Calibration",
        "enter text": "Loading the calibration program, please wait...",
        "board title": "Enter the calibration board information",
        "read": "The calibration board information has been recorded.", "capture": "Precision check",
        "quit title": "Quit calibration", "ok": ("OK",), "cancel": "Cancel", "leave title": "Exit Calibration",
        "skip": "Skip", "check passed": "Precision check passed", "check failed": "Precision check failed",
        "start calibration": "Start calibration", "tilt": "Camera tilt", "finish": ("Finish",),
        "last calibration": "Last calibration",
    },
}
# The filled part of the mode dialog's bar (#FF5557).
BAR_FILL = (0xFF, 0x55, 0x57)
# The left view's markers: passed (#73C900), off target (#EE5657).
PASSED_GREEN = (0x73, 0xC9, 0x00)
ERROR_RED = (0xEE, 0x56, 0x57)
# The calibration window's title bar is 36 high.
TITLE_BAR = 36
# The practice wizard (900 x 612) and the step tip (900 x 600) are frameless dialogs of fixed size; the
# practice-end box and the questions are narrower dialogs over them or the window.
WIZARD_SIZE = (900, 612)
STEP_TIP_SIZE = (900, 600)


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


def scanner_description(drifted, hand):
    """The program's default scanner as shipped; hand: held by the road's hand file (otherwise by the simulated
    user who follows the page); drifted: its right camera has drifted from the files it holds."""
    with open(os.path.join(PROG_DIR, "devices", "tovani.json")) as f:
        description = json.load(f)
    calibration = description["calibration"]
    if calibration.get("optics") != OPTICS:
        raise StepFailed(f"the default scanner is not calibrated through its own optics ({calibration})")
    if hand:
        calibration["handFile"] = HAND_FILE
    if drifted:
        calibration["drift"] = DRIFT
    return description


def write_description(devices, drifted, hand=True):
    """The road's scanner as the next program start finds it."""
    with open(os.path.join(devices, "tovani.json"), "w") as f:
        json.dump(scanner_description(drifted, hand), f, indent=1)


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
    # The scanner's files beside its description (its brightness-gain map).
    devices = os.path.join(folder, "devices")
    shutil.copytree(os.path.join(PROG_DIR, "devices", "files"), os.path.join(devices, "files"))
    return os.path.join(folder, os.path.basename(road.PROG)), devices


def write_hand(devices, hand):
    """The hand file as a whole: a new file renamed over the old one."""
    path = os.path.join(devices, HAND_FILE)
    with open(path + ".new", "w") as f:
        json.dump(hand, f)
    os.replace(path + ".new", path)


def fresh_home(root, label, language, tips=True):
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
        if not tips:
            # The practice wizard and the step tips are not shown.
            f.write("[wizard]\nVideoTipShow=false\n")
    return home


# ---- windows, texts and pictures

def centre(box):
    return box[1] + box[3] // 2, box[2] + box[4] // 2


def wait_until(program, step, test, what, timeout=20, pause=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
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
    end = time.monotonic() + 30
    while dialog is None and time.monotonic() < end:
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
    """The hand holds the QR code sharp (devices: through the hand file there; None: the simulated user, who
    follows the page): the success text centred over the picture, then the capture page. Returns the seconds
    from the success text to the capture page as seen by polling."""
    if devices:
        write_hand(devices, HAND_SHARP)
    held = time.monotonic()

    def success():
        return [b for b in boxes(program, "label") if b[0] == T["read"] and b[3] > 0]

    def read_or_gone_on():
        # The simulated user holds the code as soon as the page asks: its success text may come and go
        # before the road looks.
        found = success()
        if found or devices:
            return found
        return ["gone on"] if log_time(program, r"qr_code length is") is not None and \
            showing(program, step, T["capture"]) else []
    label = wait_until(program, step, read_or_gone_on, f"\"{T['read']}\" did not show", 60, 0.05)[0]
    seen = time.monotonic()
    if label == "gone on":
        note(f"{step}: the code was read and the capture page showed before the success text was seen")
        check_english(program, language, f"{step}: the capture page")
        return 0.0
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
    entered = time.monotonic()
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


def cancel_keeps(program, T, language, w, step, page_text, shot):
    """The title-bar close asks; its cancel keeps the window on the page that shows page_text."""
    title_close(program, w, step)
    box, _, cancel = question(program, T, language, w, step, shot)
    program.display.click(*centre(cancel))
    wait_until(program, step, lambda: gone(program, box[0]), "the question did not close on its cancel", 10)
    time.sleep(0.5)
    if gone(program, w[0]):
        raise StepFailed(f"{step}: the calibration window closed on the question's cancel")
    if not showing(program, step, page_text):
        raise StepFailed(f"{step}: the page of \"{page_text}\" did not stay on the question's cancel")
    note(f"{step}: cancel keeps the window on its page")


def leave(program, T, language, w, step, shot):
    """The title-bar close and the question's OK: the leaving dialog, then the start page."""
    leaving_shows = len(re.findall(r"enter or exit calib progress show", program.text()))
    title_close(program, w, step)
    _, ok, _ = question(program, T, language, w, step, None)
    program.display.click(*centre(ok))
    return leaving(program, T, language, w, step, shot, leaving_shows)


# A leaving dialog that shows for a shorter time than this may close before the window list and its texts
# have been read once (on a busy machine a read takes up to a second); a longer one must be read.
LEAVING_READABLE_S = 2.0


def leaving_seconds(log, leaving_shows):
    """How long the mode dialog shown after the first leaving_shows showed (None when the log does not say)."""
    stamp = r"\[(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}) [^\]]*\]: [^\n]*enter or exit calib progress "
    shows = re.findall(stamp + "show", log)
    hides = re.findall(stamp + "hide", log)
    if len(shows) <= leaving_shows or len(hides) <= leaving_shows:
        return None
    parse = lambda t: datetime.datetime.strptime(t, "%Y-%m-%d %H:%M:%S.%f")
    return (parse(hides[leaving_shows]) - parse(shows[leaving_shows])).total_seconds()


def leaving(program, T, language, w, step, shot, leaving_shows, text=None):
    """After what leaves the calibration (leaving_shows: the mode dialogs shown before it): the leaving dialog
    (with text in its message when given), then the start page."""
    seen_title = False
    end = time.monotonic() + 60
    page = None
    while time.monotonic() < end and page is None:
        if not seen_title:
            try:
                # The dialog's own texts first (it may show for a second only), else all.
                dialogs = [x for x in program.display.windows(program.proc.pid)
                           if x[0] != w[0] and 300 <= x[3] <= 700 and x[4] < 400]
                shown = texts_in(program, dialogs[0], ("label",)) if dialogs else []
                if T["leave title"] not in shown and not dialogs:
                    shown = texts(program, step)
                if T["leave title"] in shown:
                    seen_title = True
                    note(f"{step}: the leaving dialog shows \"{T['leave title']}\"")
                    if text and not any(text in t for t in shown):
                        program.faults.append(f"{step}: the leaving dialog does not say \"{text}\" ({shown[:8]})")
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
        raise StepFailed(f"{step}: the start page did not return within 60 s of the leave")
    if len(re.findall(r"enter or exit calib progress show", program.text())) <= leaving_shows:
        raise StepFailed(f"{step}: no leaving dialog showed")
    if not seen_title:
        shown_for = leaving_seconds(program.text(), leaving_shows)
        if shown_for is None or shown_for >= LEAVING_READABLE_S:
            program.faults.append(f"{step}: the leaving dialog's \"{T['leave title']}\" was not read while it showed"
                                  f" ({shown_for} s)")
        else:
            note(f"{step}: the leaving dialog showed for {shown_for:.2f} s only, too short to read its texts")
    note(f"{step}: the leaving dialog, then the start page")
    return page


def plan_poses():
    """{check type: [step, ...]} of the program's step plans in plan order (by index), each step the plan's
    record with the poses of the hand tool: "on" and "off" (None without one) as the hand file's 16 numbers,
    "offHints" the move hint bits of the pose off target."""
    lines, order = [], []
    plans = {}
    for kind, name in PLANS.items():
        with open(os.path.join(PROG_DIR, PLAN_FOLDER, name)) as f:
            records = sorted(json.load(f), key=lambda r: r["1_index"])
        plans[kind] = records
        for r in records:
            lines.append(" ".join(str(v) for v in (r["1_index"], r["2_height"], r["3_angleLR"], r["4_angleFB"],
                                                   r["5_markLeft"])))
            order.append((kind, r))
    run = subprocess.run([HAND_TOOL, str(SIZE[0]), str(SIZE[1]), str(POSITION_TOLERANCE), OPTICS],
                         input="\n".join(lines), capture_output=True, text=True, timeout=120)
    answers = run.stdout.splitlines()
    if run.returncode != 0 or len(answers) != len(order):
        raise StepFailed(f"the hand tool gave no poses ({run.returncode}): {run.stderr.strip()[-300:]}")
    out = {kind: [] for kind in plans}
    for (kind, record), answer in zip(order, answers):
        poses = json.loads(answer)
        if poses["index"] != record["1_index"]:
            raise StepFailed(f"the hand tool answered step {poses['index']} for step {record['1_index']}")
        out[kind].append({"index": record["1_index"], "group": record["b_step"], "height": record["2_height"],
                          "name": record["0_step_name"], "on": poses["on"], "off": poses.get("off"),
                          "offHints": poses.get("offHints", 0)})
    return out


def hold(devices, pose):
    """The hand holds the board at the pose (16 numbers, board -> raw left camera)."""
    write_hand(devices, {"inView": True, "pose": pose})


# ---- the run's log

class RunLog:
    """The lines of the program's log that tell where the run is, read as the log grows: the start of each
    step ("[calibration] start step: N"), with the time the road read them."""
    STEP = re.compile(r"\[calibration\] start step: (-?\d+)")

    def __init__(self, program):
        self.program = program
        self.offset = program.log_start
        self.rest = b""
        self.steps = []  # (index, time read)

    def poll(self):
        try:
            with open(self.program.log, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.offset += len(data)
        data = self.rest + data
        cut = data.rfind(b"\n") + 1
        self.rest = data[cut:]
        for line in data[:cut].decode("utf-8", "replace").splitlines():
            found = self.STEP.search(line)
            if found:
                self.steps.append((int(found.group(1)), time.monotonic()))

    def mark(self):
        """The number of step starts read so far: the next ones come after it."""
        self.poll()
        return len(self.steps)

    def wait_step(self, program, step, after, timeout=90):
        """The index of the first step started after mark `after`, waited for."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            self.poll()
            if len(self.steps) > after:
                return self.steps[after][0]
            if not program.alive():
                raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
            time.sleep(0.05)
        raise StepFailed(f"{step}: no step started within {timeout} s")


# ---- pictures of the page

def colour_pixels(picture, colour, tolerance=14):
    """Pixels of the picture within the tolerance of the colour (a byte pattern counted by the regular
    expression engine: a pixel loop in Python takes a second for a window)."""
    pattern = b"".join(b"[" + re.escape(bytes([max(0, c - tolerance)])) + b"-" +
                       re.escape(bytes([min(255, c + tolerance)])) + b"]" for c in colour)
    return len(re.findall(pattern, picture[2]))


def left_view(program, w, step):
    """The capture page's left camera view (the accessibility bus names it an image): the leftmost of the
    large images right of the window's first quarter (the video tip panel, an image too, lies at its left
    edge)."""
    images = [b for b in boxes(program, "image", within=whole(w))
              if b[3] >= 200 and b[4] >= 150 and b[1] >= w[1] + w[3] // 4]
    if not images:
        raise StepFailed(f"{step}: the capture page shows no camera view")
    return min(images, key=lambda b: b[1])[1:]


class WindowCatcher:
    """Pictures of a window of a given size taken as fast as the X server gives them from the moment it maps,
    for a short while: what it showed before a quick change (a button enabled 100 ms after the window opened).
    Runs on a thread with X connections of its own."""
    MAP_NOTIFY = 19
    SUBSTRUCTURE_NOTIFY = 1 << 19

    class XMapEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong),
                    ("override_redirect", ctypes.c_int)]

    def __init__(self, display_name, size, seconds=0.6):
        self.size = size
        self.seconds = seconds
        self.pictures = []  # (seconds after the map, (w, h, rgb))
        self.mapped_at = None
        self.screen = road.XScreen(display_name)
        lib = ctypes.CDLL("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        lib.XPending.argtypes = [ctypes.c_void_p]
        lib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        lib.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        lib.XTranslateCoordinates.restype = ctypes.c_int
        lib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                              ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
        self.lib = lib
        self.display = lib.XOpenDisplay(display_name.encode())
        if not self.display:
            raise StepFailed(f"no connection to the X server {display_name}")
        self.root = lib.XDefaultRootWindow(self.display)
        lib.XSelectInput(self.display, self.root, self.SUBSTRUCTURE_NOTIFY)
        lib.XFlush(self.display)
        self.stop = threading.Event()
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def close(self):
        self.stop.set()
        self.thread.join(5)
        self.lib.XCloseDisplay(self.display)
        self.screen.close()

    def geometry(self, window):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        self.lib.XGetGeometry(self.display, window, *(ctypes.byref(v) for v in (root, x, y, w, h, border, depth)))
        gx, gy, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.lib.XTranslateCoordinates(self.display, window, self.root, 0, 0, ctypes.byref(gx), ctypes.byref(gy),
                                       ctypes.byref(child))
        return gx.value, gy.value, w.value, h.value

    def run(self):
        event = XEvent()
        while not self.stop.is_set() and not self.done.is_set():
            if not self.lib.XPending(self.display):
                time.sleep(0.002)
                continue
            self.lib.XNextEvent(self.display, ctypes.byref(event))
            if event.type != self.MAP_NOTIFY:
                continue
            mapped = ctypes.cast(ctypes.byref(event), ctypes.POINTER(self.XMapEvent)).contents
            x, y, w, h = self.geometry(mapped.window)
            if (w, h) != self.size:
                continue
            self.mapped_at = time.monotonic()
            while time.monotonic() - self.mapped_at < self.seconds:
                try:
                    self.pictures.append((time.monotonic() - self.mapped_at, (w, h, self.screen.rgb(x, y, w, h))))
                except StepFailed:
                    break
            self.done.set()


# ---- windows of the run

def other_windows(program, w, test=lambda x: True):
    return [x for x in program.display.windows(program.proc.pid) if x[0] != w[0] and test(x)]


def window_of_size(program, w, step, size, what, timeout=60):
    return program.window(step, lambda x: x[0] != w[0] and (x[3], x[4]) == size, what, timeout)


def buttons_in(program, box):
    return [b for b in boxes(program, "push button", within=whole(box)) if b[3] > 0]


def texts_in(program, box, roles=("label", "push button", "check box")):
    found = road.where_many(program, roles, within=whole(box))
    return [b[0] for role in roles for b in found[role] if b[0]]


def click(program, b):
    program.display.click(*centre(b))


def click_named(program, step, box, names, timeout=20):
    """Clicks the showing button of one of the names in the box; a name other than the first is a fault (a
    key's digit showing). Returns the name clicked."""
    names = names if isinstance(names, tuple) else (names,)
    b = wait_until(program, step, lambda: [x for x in buttons_in(program, box) if x[0] in names],
                   f"no button {' or '.join(names)}", timeout, 0.2)[0]
    if b[0] != names[0]:
        program.faults.append(f"{step}: the button reads \"{b[0]}\", not \"{names[0]}\"")
    click(program, b)
    return b[0]


def wait_text(program, step, text, timeout=60, pause=0.2):
    """Waits until a showing text holds text (or one of a tuple); returns the first text that does."""
    wanted = text if isinstance(text, tuple) else (text,)

    def found():
        return [t for t in texts(program, step) if any(x in t for x in wanted)]
    return wait_until(program, step, found, f"\"{' or '.join(wanted)}\" did not show", timeout, pause)[0]


def question_window(program, w, step, title, shot, timeout=120):
    """A question of the capture page (a dialog 440 or 600 wide over the window) that shows its title;
    screenshot of the whole screen."""
    box = program.window(step, lambda x: x[0] != w[0] and x[3] < 900 and x[4] < 600, f"the question \"{title}\"",
                         timeout)
    shown = wait_until(program, step, lambda: (lambda t: t if title in t else None)(texts_in(program, box)),
                       f"the question shows no \"{title}\"", 20, 0.2)
    program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), shot)
    return box, shown


class Phases:
    """Named durations of the road, printed as a table."""

    def __init__(self):
        self.rows = []
        self.since = time.monotonic()

    def lap(self, name):
        now = time.monotonic()
        self.rows.append((name, now - self.since))
        note(f"phase \"{name}\": {now - self.since:.1f} s")
        self.since = now

    def table(self):
        total = sum(s for _, s in self.rows)
        return "\n".join(f"  {n:<58} {s:6.1f} s" for n, s in self.rows) + f"\n  {'sum':<58} {total:6.1f} s"


# ---- the capture page

# The camera manager's log lines of a scanner that left and of one that connected.
DISCONNECTED = r"emit sigScannerDisconnect"
CONNECTED = r"Connect to scanner successfully"
# The back end's log line of a precision check.
CHECKED = r"checkScanner CalibrationCheck return code"
NUMBERED = re.compile(r"^(.+) \((-?\d+)(?:/(\d+))?\)$")
# The groups of the calibration poses whose first pose the hand holds off target first.
OFF_TARGET_GROUPS = (0, 2)


def numbered(name):
    """(text, number, count) of a button text "%1 (%2)" or "%1 (%2/%3)"; None for any other."""
    found = NUMBERED.match(name)
    return (found.group(1), int(found.group(2)), int(found.group(3)) if found.group(3) else None) if found else None


def practice_wizard(program, T, w, devices, check_pose, step, phases):
    """The practice wizard the capture page opens: the demonstration ("下一步 (k/N)" ... "开始练习"), then the
    practice with the hand at the precision check's pose; four good frames bring the practice-end box, whose
    start button counts 5 ... 0 and starts the run by itself. Meanwhile the hand moves off target, so that
    the page shows its first frames red."""
    wizard = window_of_size(program, w, step, WIZARD_SIZE, "the practice wizard", 60)
    wait_until(program, step, lambda: T["demonstration"] in texts_in(program, wizard),
               f"the wizard's title \"{T['demonstration']}\" did not show", 20, 0.2)
    k, count, seen = 1, None, []
    while True:
        def current():
            for b in buttons_in(program, wizard):
                n = numbered(b[0])
                if n and n[0] in T["next"] and n[1] == k:
                    return b
                if b[0] == T["start practice"]:
                    return b
            return None
        b = wait_until(program, step, current, f"the wizard's step {k} did not show", 20, 0.2)
        seen.append(b[0])
        if k == 1:
            program.display.shot(whole(wizard), "chinese-10-wizard-first-step")
        if b[0] == T["start practice"]:
            program.display.shot(whole(wizard), "chinese-11-wizard-last-step")
            if count is not None and k != count:
                program.faults.append(f"{step}: \"{T['start practice']}\" on step {k} of {count}")
            click(program, b)
            break
        n = numbered(b[0])
        if n[0] != T["next"][0]:
            program.faults.append(f"{step}: the wizard's button reads \"{b[0]}\"")
        count = n[2] if count is None else count
        if n[2] != count:
            program.faults.append(f"{step}: the wizard's step count changed: {seen}")
        click(program, b)
        k += 1
        if k > 12:
            raise StepFailed(f"{step}: the demonstration does not end ({seen})")
    note(f"{step}: the demonstration's buttons {seen}")
    phases.lap("practice wizard: demonstration")

    # The practice: the hand at the first pose of the precision check.
    hold(devices, check_pose["on"])
    wait_until(program, step, lambda: T["practice"] in texts_in(program, wizard),
               f"the practice's title \"{T['practice']}\" did not show", 20, 0.2)
    time.sleep(1.0)
    program.display.shot(whole(wizard), "chinese-12-practice")
    box = program.window(step, lambda x: x[0] not in (w[0], wizard[0]) and x[3] < WIZARD_SIZE[0],
                         f"the practice-end box \"{T['practice end']}\"", 120)
    opened = time.monotonic()
    # From now on the hand is off target: the page's first frames are red.
    hold(devices, check_pose["off"])
    phases.lap("practice wizard: practice (four good frames)")
    counts, shown = [], []
    while not gone(program, box[0]) and time.monotonic() - opened < 20:
        try:
            found = road.where_many(program, ("label", "push button"), within=whole(box))
        except StepFailed:
            continue
        for b in found["push button"]:
            n = numbered(b[0])
            if n and n[0] == T["start calibration"] and (not counts or counts[-1][0] != n[1]):
                counts.append((n[1], round(time.monotonic() - opened, 1)))
        if not shown:
            shown = [b[0] for b in found["label"] + found["push button"] if b[0]]
            program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), "chinese-13-practice-end")
    closed = time.monotonic() - opened
    if T["practice end"] not in shown:
        program.faults.append(f"{step}: the practice-end box does not say \"{T['practice end']}\" ({shown})")
    wait_until(program, step, lambda: gone(program, wizard[0]), "the wizard did not close after its box", 10)
    note(f"{step}: the practice-end box counted {counts} and closed {closed:.1f} s after it showed")
    if not gone(program, box[0]):
        raise StepFailed(f"{step}: the practice-end box did not close by itself within 20 s")
    values = [c for c, _ in counts]
    if not values or values[0] < 4 or values != sorted(values, reverse=True) or values[-1] > 1:
        program.faults.append(f"{step}: the start button counted {counts}, not 5 ... 0")
    if not 4.5 <= closed <= 10.0:
        program.faults.append(f"{step}: the box closed {closed:.1f} s after it showed, not after six ticks")
    phases.lap("practice wizard: the box's countdown")


def left_view_colours(program, view):
    """Marker pixels of the left view: green (the target passed), red (the board's marks found elsewhere)."""
    picture = program.display.grab(view)
    return colour_pixels(picture, PASSED_GREEN), colour_pixels(picture, ERROR_RED)


def off_then_on(program, T, w, devices, pose, step, shot):
    """The hand off target: the page shows the move hint and red markers; then on target: green markers.
    Screenshots of both (shot-off-target, shot-on-target)."""
    hint = T["hints"].get(pose["offHints"], "")
    hold(devices, pose["off"])
    wait_until(program, step, lambda: hint in texts(program, step), f"the move hint \"{hint}\" did not show", 60,
               0.3)
    view = left_view(program, w, step)
    time.sleep(0.3)
    green, red = left_view_colours(program, view)
    program.display.shot(whole(w), shot + "-off-target")
    note(f"{step}: off target: \"{hint}\", {red} red and {green} green marker pixels in the left view {view}")
    if red < 20 or green > 0:
        program.faults.append(f"{step}: off target the left view shows {red} red and {green} green marker pixels")
    hold(devices, pose["on"])
    end = time.monotonic() + 60
    while time.monotonic() < end:
        green, red = left_view_colours(program, view)
        if green >= 100:
            program.display.shot(whole(w), shot + "-on-target")
            note(f"{step}: on target: {green} green and {red} red marker pixels")
            return
        time.sleep(0.05)
    program.faults.append(f"{step}: on target the left view never showed green markers")


def step_bar(program, w):
    """The step bar's segments along the header row, left to right: "current", "done" or "future"."""
    # Near the row's top edge, above the names.
    y = w[2] + TITLE_BAR + 5
    _, _, rgb = program.display.grab((w[1], y, w[3], 1))
    kinds = []
    last = None
    colours = {"current": (0xFF, 0x50, 0x50), "done": (0x43, 0x4D, 0x36), "future": (0x47, 0x47, 0x47)}
    run = 0
    for x in range(w[3]):
        pixel = rgb[3 * x:3 * x + 3]
        kind = next((k for k, c in colours.items() if all(abs(pixel[i] - c[i]) <= 6 for i in range(3))), None)
        if kind is not None and kind == last:
            run += 1
            if run == 40:
                kinds.append(kind)
        else:
            run = 0
        last = kind
    return kinds


def step_tip(program, T, w, catcher, settings, step):
    """The first step tip: its next button waits ("下一步 (0)", not enabled), then is enabled; "不再提示"
    ticked writes the switch off; the button closes the tip."""
    tip = window_of_size(program, w, step, STEP_TIP_SIZE, "the step tip", 60)
    catcher.done.wait(5)
    # The pictures taken as it mapped: the first with the button painted disabled (grey #5C5C5C).
    waiting = [p for t, p in catcher.pictures if colour_pixels(p, (0x5C, 0x5C, 0x5C), 3) > 2000]
    note(f"{step}: {len(catcher.pictures)} pictures of the tip as it opened, {len(waiting)} with the button "
         f"waiting")
    if waiting:
        path = os.path.join(road.SHOTS, "chinese-21-step-tip-waiting.png")
        road.write_png(path, *waiting[0])
        note(f"screenshot {path}")
    # The wait is 100 ms from before the tip shows (its timer starts before the dialog opens): on a busy
    # machine the tip is painted only after it. The log tells that it waited.
    waits = re.findall(r"(\d\d):(\d\d):(\d\d\.\d+) [^\]]*\]: CalibStepTip\.cpp:\d+ timer (start|stop)",
                       program.text())
    times = [(int(h) * 3600 + int(m) * 60 + float(sec), what) for h, m, sec, what in waits]
    starts = [i for i, (_, what) in enumerate(times) if what == "start"]
    waited_s = next((times[j][0] - times[starts[-1]][0] for j in range(starts[-1] + 1, len(times))
                     if times[j][1] == "stop"), None) if starts else None
    if waited_s is None or not 0.05 <= waited_s <= 2.0:
        program.faults.append(f"{step}: the log shows no wait of the step tip's button ({waited_s})")
    else:
        note(f"{step}: by the log the tip's button waited {waited_s:.3f} s; on the screen it was "
             f"{'caught waiting' if waiting else 'painted only after the wait'}")
    enabled = wait_until(program, step, lambda: [b for b in buttons_in(program, tip) if b[0] in T["next"]],
                         "the step tip's next button did not read its text without the wait", 10, 0.1)[0]
    states = [n.get("enabled") for n in road.nodes(program.texts(step), lambda n: n.get("name") == enabled[0])]
    note(f"{step}: the step tip's button \"{enabled[0]}\", enabled {states}")
    if True not in states:
        program.faults.append(f"{step}: the step tip's button \"{enabled[0]}\" is not enabled")
    if enabled[0] != T["next"][0]:
        program.faults.append(f"{step}: the step tip's button reads \"{enabled[0]}\"")
    box = wait_until(program, step, lambda: [b for b in boxes(program, "check box", within=whole(tip))
                                             if b[0] == T["dont show"] and b[3] > 0],
                     f"no \"{T['dont show']}\" box", 10, 0.2)[0]
    click(program, box)
    wait_until(program, step, lambda: re.search(r"(?m)^VideoTipShow\s*=\s*false\s*$", open(settings).read()),
               "ticking the box did not write VideoTipShow=false", 10, 0.2)
    program.display.shot(whole(tip), "chinese-22-step-tip-ticked")
    click(program, enabled)
    wait_until(program, step, lambda: gone(program, tip[0]), "the step tip did not close on its button", 10)
    note(f"{step}: the step tip waited, was enabled, its box ticked wrote the switch off")


def calibration_poses(program, T, w, devices, plan, log, mark, step, phases):
    """The hand takes the board through the plan's poses as the page starts each step (the run's log names
    the step; the page's step bar and height labels show it); off target first at the first pose of some
    groups."""
    groups = []
    for i, pose in enumerate(plan):
        index = log.wait_step(program, step, mark + i)
        if index != pose["index"]:
            raise StepFailed(f"{step}: the run started step {index}, the plan's pose {i} is step {pose['index']}")
        first = i == 0 or plan[i - 1]["group"] != pose["group"]
        if first:
            groups.append(pose["group"])
            # Read again while the window repaints after a tip or a step message.
            end = time.monotonic() + 5

            def bar_shows_group(kinds):
                return len(kinds) == 5 and kinds.count("current") == 1 and \
                    kinds.index("current") == len(groups) - 1
            kinds = step_bar(program, w)
            while not bar_shows_group(kinds) and time.monotonic() < end:
                time.sleep(0.2)
                kinds = step_bar(program, w)
            shown = texts(program, step)
            heights = [f"{p['height'] // 10}cm" for p in plan if p["group"] == pose["group"]]
            note(f"{step}: group {pose['group']} starts: step bar {kinds}, height labels "
                 f"{[t for t in shown if t.endswith('cm')]}")
            if len(kinds) != 5 or "current" not in kinds or kinds.index("current") != len(groups) - 1:
                program.faults.append(f"{step}: at group {pose['group']} the step bar reads {kinds}")
            if i == 0:
                program.display.shot(whole(w), "chinese-23-step-bar")
            missing = [h for h in heights if h not in shown]
            if missing:
                program.faults.append(f"{step}: at group {pose['group']} no height label {missing}")
        if first and pose["group"] in OFF_TARGET_GROUPS and pose["off"]:
            off_then_on(program, T, w, devices, pose, f"{step}: {pose['name']}",
                        f"chinese-3{len(groups)}-pose-{pose['name']}")
        else:
            hold(devices, pose["on"])
    phases.lap(f"calibration: the {len(plan)} poses")


def capture_and_calibrate(program, T, w, devices, poses, log, catcher, settings, phases):
    """The capture page from its entry to the result page."""
    step = "chinese: practice wizard"
    practice_wizard(program, T, w, devices, poses[1][0], step, phases)

    step = "chinese: precision check"
    off_then_on(program, T, w, devices, poses[1][0], step, "chinese-14-precision")
    mark = log.mark()
    box, shown = question_window(program, w, step, T["check failed"], "chinese-15-precision-failed")
    note(f"{step}: the question {shown}")
    phases.lap("precision check: capture and computation (fails)")
    click_named(program, step, box, T["start calibration"])

    step = "chinese: calibration"
    wait_until(program, step, lambda: gone(program, box[0]), "the question did not close", 10)
    step_tip(program, T, w, catcher, settings, step)
    phases.lap("calibration: step tip")
    calibration_poses(program, T, w, devices, poses[3], log, mark, step, phases)
    hold(devices, poses[3][-1]["on"])
    checks = len(re.findall(CHECKED, program.text()))
    wait_text(program, step, T["calibrating"], 60)
    program.display.shot(whole(w), "chinese-40-calibrating")
    # The check of the new parameters follows the computation (for a second or two: the screen may not
    # be read while it shows; the log tells that it ran).
    checking = wait_until(program, step, lambda: [t for t in texts(program, step) if T["checking"] in t] or
                          other_windows(program, w, lambda x: x[3] < 900 and x[4] < 600),
                          f"neither \"{T['checking']}\" nor a question showed", 600, 0.3)
    if isinstance(checking[0], str):
        program.display.shot(whole(w), "chinese-41-checking")
    note(f"{step}: \"{T['checking']}\" {'read' if isinstance(checking[0], str) else 'not read'} on the "
         f"screen, the check ran {len(re.findall(CHECKED, program.text())) - checks} times by the log")
    box, shown = question_window(program, w, step, T["calibrated"], "chinese-42-calibrated", 120)
    if len(re.findall(CHECKED, program.text())) <= checks:
        program.faults.append(f"{step}: the question \"{T['calibrated']}\" came without a check of the new "
                              f"parameters in the log")
    note(f"{step}: the question {shown}")
    phases.lap("calibration: computation and check")
    click_named(program, step, box, T["save"])
    wait_until(program, step, lambda: [b for b in boxes(program, "push button", within=whole(w))
                                       if b[0] == T["finish page"] and b[3] > 0],
               f"the result page's \"{T['finish page']}\" did not show", 120, 0.3)
    if not showing(program, step, T["calibrated"]):
        program.faults.append(f"{step}: the result page does not say \"{T['calibrated']}\"")
    program.display.shot(whole(w), "chinese-43-result-page")
    phases.lap("calibration: save")


def precision_check_passes(program, T, language, w, devices, check_pose, step, shot):
    """The precision check of a unit that holds the optics it has: the question "精度检测合格" with today as
    the last calibration (Chinese); its finish button leads on."""
    wait_text(program, step, T["capture"], 60)
    check_english(program, language, f"{step}: the capture page")
    hold(devices, check_pose["on"])
    box, shown = question_window(program, w, step, T["check passed"], shot)
    note(f"{step}: the question {shown}")
    check_english(program, language, f"{step}: the question")
    return box, shown


def precision_check_fails(program, T, language, w, step, shot):
    """The precision check of the default scanner as it comes, held by the simulated user who follows the
    page: the files it holds describe its colour camera at the size of its colour stream, not at that of the
    calibration's colour pictures, so the check fails on the colour camera until the unit is calibrated; the
    question "Precision check failed"."""
    wait_text(program, step, T["capture"], 60)
    check_english(program, language, f"{step}: the capture page")
    box, shown = question_window(program, w, step, T["check failed"], shot)
    note(f"{step}: the question {shown}")
    check_english(program, language, f"{step}: the question")
    return box, shown


def enter(program, T, language, page, maximiser, step, shot):
    """The start page's calibration button: the mode dialog, then the board page."""
    program.display.click(*centre(calibration_button(program, T, step)))
    mode_dialog(program, T, language, page, step, shot + "-mode-dialog")
    return board_page(program, T, language, maximiser, step, shot + "-board-page")


def skip_board(program, T, language, w, step, may_read=False):
    """The board page's skip; with may_read the simulated user, who holds the board where the page asks,
    may have had it read first (the page then goes on to the precision check by itself, as after the skip:
    on two busy cores its QR code was read before the skip button could be found)."""
    if may_read:
        # The skip button still shows for a moment after the board was read: the read is looked for first,
        # and the button is clicked where this one look found it.
        def skip_or_read():
            if any(t in (T["read"], T["capture"]) for t in texts(program, step)):
                return "read"
            skip = [b for b in buttons_in(program, w) if b[0] == T["skip"]]
            if skip:
                click(program, skip[0])
                return "skip"
            return None
        if wait_until(program, step, skip_or_read, f"no button {T['skip']} (nor the board read)", 20, 0.2) == "read":
            note(f"{step}: the simulated user's board was read before its skip: the page went on by itself")
            return
    else:
        click_named(program, step, w, T["skip"])
    wait_until(program, step, lambda: not showing(program, step, T["board title"]),
               "the board page stayed after its skip", 30, 0.2)


# ---- the starts

def chinese_start(display, root, devices, maximiser, poses):
    T = TEXTS["chinese"]
    language = "chinese"
    home = fresh_home(root, language, T["language"])
    settings = os.path.join(home, SETTINGS_FILE)
    write_description(devices, True)
    write_hand(devices, HAND_BLURRED)
    program = road.Program(display, home, language)
    phases = Phases()
    began = time.monotonic()
    catcher = None
    try:
        program.start()
        program.wait_log("start", r"NaloScan5 start, version")
        page = start_page(program, f"{language}: start")
        log = RunLog(program)
        step = f"{language}: enter"
        button = calibration_button(program, T, step)
        program.display.shot(whole(page), f"{language}-0-start-page")
        phases.lap("program start")
        program.display.click(*centre(button))
        mode_dialog(program, T, language, page, step, f"{language}-1-mode-dialog")
        w = board_page(program, T, language, maximiser, f"{language}: board page", f"{language}-2-board-page")
        cancel_keeps(program, T, language, w, f"{language}: close and cancel", T["board title"],
                     f"{language}-3-question")
        phases.lap("entry: mode dialog and board page")
        catcher = WindowCatcher(display.name, STEP_TIP_SIZE)
        board_read(program, T, language, devices, w, f"{language}: board read", f"{language}-4-board-read")
        phases.lap("board read")

        capture_and_calibrate(program, T, w, devices, poses, log, catcher, settings, phases)

        step = f"{language}: finish and restart"
        shows = len(re.findall(r"enter or exit calib progress show", program.text()))
        connects = len(re.findall(CONNECTED, program.text()))
        click_named(program, step, w, T["finish page"])
        page = leaving(program, T, language, w, step, f"{language}-50-leaving", shows, T["restart"])
        # The unit restarts: it leaves and connects again.
        program.wait_log(step, DISCONNECTED, 1, 30)
        program.wait_log(step, CONNECTED, connects + 1, 60)
        calibration_button(program, T, step)
        program.display.shot(whole(page), f"{language}-51-start-page")
        phases.lap("finish, leave and restart of the unit")

        step = f"{language}: enter again"
        write_hand(devices, HAND_BLURRED)
        w = enter(program, T, language, page, maximiser, step, f"{language}-60")
        skip_board(program, T, language, w, step)
        if other_windows(program, w, lambda x: (x[3], x[4]) == WIZARD_SIZE):
            program.faults.append(f"{step}: the practice wizard showed though \"{T['dont show']}\" was ticked")
        box, shown = precision_check_passes(program, T, language, w, devices, poses[1][0], step,
                                            f"{language}-61-precision-passed")
        today = datetime.date.today()
        date = f"{T['last calibration']}: {today.year}-{today.month}-{today.day}"
        if not any(date in t for t in shown):
            program.faults.append(f"{step}: the question does not name \"{date}\" ({shown})")
        phases.lap("entry again, board skipped, precision check (passes)")
        shows = len(re.findall(r"enter or exit calib progress show", program.text()))
        click_named(program, step, box, T["finish"])
        page = leaving(program, T, language, w, step, None, shows)
        phases.lap("finish and leave")
        program.quit(f"{language}: quit")
        phases.lap("quit")
        note(f"{language}: the start took {time.monotonic() - began:.1f} s:\n{phases.table()}")
    except StepFailed as e:
        road.failed_shot(display, " ".join(str(e).split(":")[:2]))
        raise
    finally:
        if catcher:
            catcher.close()
        program.kill()


def english_start(display, root, devices, maximiser, poses):
    T = TEXTS["english"]
    language = "english"
    home = fresh_home(root, language, T["language"], tips=False)
    # No hand file: the simulated user follows the page.
    write_description(devices, False, hand=False)
    if os.path.exists(os.path.join(devices, HAND_FILE)):
        os.remove(os.path.join(devices, HAND_FILE))
    program = road.Program(display, home, language)
    phases = Phases()
    began = time.monotonic()
    try:
        program.start()
        program.wait_log("start", r"NaloScan5 start, version")
        page = start_page(program, f"{language}: start")
        step = f"{language}: enter"
        button = calibration_button(program, T, step)
        program.display.shot(whole(page), f"{language}-0-start-page")
        check_english(program, language, f"{language}: the start page")
        phases.lap("program start")
        program.display.click(*centre(button))
        mode_dialog(program, T, language, page, step, f"{language}-1-mode-dialog")
        w = board_page(program, T, language, maximiser, f"{language}: board page", f"{language}-2-board-page")
        skip_board(program, T, language, w, step, may_read=True)
        phases.lap("entry: mode dialog, board page, skip")

        step = f"{language}: precision check"
        if other_windows(program, w, lambda x: (x[3], x[4]) == WIZARD_SIZE):
            program.faults.append(f"{step}: the practice wizard showed though the tips are off")
        box, _ = precision_check_fails(program, T, language, w, step, f"{language}-3-precision-failed")
        phases.lap("precision check (fails)")
        click_named(program, step, box, T["start calibration"])
        wait_until(program, step, lambda: gone(program, box[0]), "the question did not close", 10)
        page = leave(program, T, language, w, f"{language}: calibration, close and OK", f"{language}-4-leaving")
        program.display.shot(whole(page), f"{language}-5-start-page-again")
        phases.lap("start calibration, title-bar close and leave")

        step = f"{language}: enter again"
        w = enter(program, T, language, page, maximiser, step, f"{language}-6")
        board_read(program, T, language, None, w, f"{language}: board read", f"{language}-7-board-read")
        # The user follows the page: the precision check runs and asks again.
        box, _ = precision_check_fails(program, T, language, w, f"{language}: precision check again",
                                       f"{language}-7-precision-failed-again")
        click_named(program, step, box, T["start calibration"])
        wait_until(program, step, lambda: gone(program, box[0]), "the question did not close", 10)
        cancel_keeps(program, T, language, w, f"{language}: close and cancel", T["tilt"],
                     f"{language}-8-question")
        page = leave(program, T, language, w, f"{language}: close and OK", f"{language}-9-leaving")
        phases.lap("entry again, board read, precision check, title-bar close with cancel and with OK")
        program.quit(f"{language}: quit")
        note(f"{language}: the start took {time.monotonic() - began:.1f} s:\n{phases.table()}")
    except StepFailed as e:
        road.failed_shot(display, " ".join(str(e).split(":")[:2]))
        raise
    finally:
        program.kill()


def run_road(display, root):
    began = time.monotonic()
    road.PROG, devices = program_folder(root)
    poses = plan_poses()
    missing = [p["name"] for kind in poses for p in poses[kind] if p["off"] is None]
    note(f"the plans' poses: {len(poses[1])} of the precision check, {len(poses[3])} of the calibration; "
         f"no pose off target for {missing}")
    if poses[1][0]["off"] is None:
        raise StepFailed("the precision check's pose has no pose off target")
    maximiser = Maximiser(display.name)
    try:
        chinese_start(display, root, devices, maximiser, poses)
        english_start(display, root, devices, maximiser, poses)
    finally:
        maximiser.close()
    note(f"the road took {time.monotonic() - began:.1f} s")


def main():
    failed = road.run_roads("naloscan-calibration-", [("calibration", run_road)])
    return road.verdict(failed, "calibration end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
