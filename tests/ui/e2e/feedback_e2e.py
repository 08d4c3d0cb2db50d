#!/usr/bin/env python3
"""The feedback form through the real program, driven as a person would (keys and mouse through an Xvfb of
our own), against a mail server of this road (mailsink.py: SMTP with TLS from the first byte on a loopback
port, its certificate made for the run and named in the program's settings as the authority to trust):

    feedback_e2e.py PROGRAM SHOTS_FOLDER

One program start in Chinese, then one in English, each on a small model file given on the command line:

- Help -> the feedback entry opens the form; a text and an address typed, two pictures added through the
  file dialog (their paths typed into it), the log files kept, Send: the popup says the mail went, the form
  closes 2 s later. The server saw the LOGIN with the set account, the sender, the recipient, the subject
  "Nalo Scan Win Feedback", the body exactly, both pictures and every file of the program's log folder byte
  for byte;
- the form again, filled alike: the server refusing the login, then never answering (waits shortened in the
  settings), then a third picture over the attachment limit (lowered in the settings): each time the failure
  popup with its reason, no mail arrives and the form keeps its text, address and pictures.

Screenshots land in SHOTS_FOLDER; a failed check leaves "failed-..." there. The program's stderr must hold no
sanitizer report. The X server, the per-user folders, the window texts and the menus are those of the scan
and panel roads (scan_e2e.py, panel_e2e.py).
"""
import email
import email.policy
import json
import os
import random
import sys
import time
import zlib
import struct

if len(sys.argv) != 3:
    sys.exit(__doc__)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The panel road reads its project generator from the third argument; none of its helpers used here runs it.
sys.argv = sys.argv[:3] + [sys.argv[1]]
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from mailsink import MailSink  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

SENDER = "reports@example.org"
PASSWORD = "Pa55word4Reports"
RECIPIENT = "service@example.org"
SUBJECT = "Nalo Scan Win Feedback"
VERSION = "V5.6.5.216"
WAIT_MS = 2500
LIMIT = 8 * 1024 * 1024
FORM = (462, 642)

TEXTS = {
    "zh_CN": {"help": "帮助", "entry": "问题反馈", "send": "发送", "cancel": "取消", "sent": "发送成功",
              "failed": "发送失败", "login": "邮件服务器登录失败", "connect": "无法连接邮件服务器",
              "limit": "附件总大小超过限制", "report": "预览时画面卡住 road"},
    "en_US": {"help": "Help", "entry": "Feedback", "send": "Send", "cancel": "Cancel", "sent": "Sent successfully",
              "failed": "Send failed", "login": "Login to the mail server failed",
              "connect": "Cannot connect to the mail server", "limit": "The attachments are larger than the limit",
              "report": "The preview froze on the road"},
}
CONTACT = "road_tester-1@example.com"


def png(path, w, h, noise):
    """A PNG of the size: random colours with noise (hardly compressible), else a gradient."""
    rng = random.Random(w * h)
    rows = []
    for y in range(h):
        row = bytes(rng.getrandbits(8) for _ in range(w * 3)) if noise else \
            bytes(v for x in range(w) for v in ((x * 5) & 255, (y * 3) & 255, 160))
        rows.append(b"\0" + row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 1)) + chunk(b"IEND", b""))
    return path


def stl(path):
    """A small closed model: a tetrahedron, ASCII STL."""
    p = [(0, 0, 0), (40, 0, 0), (0, 40, 0), (0, 0, 40)]
    faces = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]
    with open(path, "w") as f:
        f.write("solid t\n")
        for a, b, c in faces:
            f.write(" facet normal 0 0 0\n  outer loop\n")
            for v in (p[a], p[b], p[c]):
                f.write(f"   vertex {v[0]} {v[1]} {v[2]}\n")
            f.write("  endloop\n endfacet\n")
        f.write("endsolid t\n")
    return path


def fresh_home(root, label, language, sink):
    home = panel.fresh_home(root, label, language)
    path = os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")
    with open(path) as f:
        config = json.load(f)
    config["feedback"] = {"smtpHost": "127.0.0.1", "smtpPort": sink.port, "sender": SENDER, "password": PASSWORD,
                          "recipient": RECIPIENT, "caFile": sink.ca_file, "attachmentLimitBytes": LIMIT,
                          "replyWaitMs": WAIT_MS}
    with open(path, "w") as f:
        json.dump(config, f)
    return home


# ---- the form

def open_form(program, w, t, step):
    """Help -> the feedback entry; the form's window."""
    bar = [x for x in road.where_many(program, ("menu item",), (0, 0, road.SCREEN[0], 50))["menu item"]
           if x[2] < 50 and x[3] > 0]
    menus = [m for m in bar if m[0] == t["help"]]
    if not menus:
        raise StepFailed(f"{step}: the menu bar shows no \"{t['help']}\" (it shows {[x[0] for x in bar]})")
    program.menus.forget()
    program.display.click(*panel.centre(menus[0]))
    entries = program.menus.entries(step)
    panel.choose(program, step, entries, t["entry"])
    return program.window(step, lambda x: (x[3], x[4]) == FORM, "the feedback form", timeout=20)


def form_nodes(program, form, role):
    return [n for n in road.where_many(program, (role,), within=form[1:5])[role]
            if form[1] <= n[1] < form[1] + form[3] and form[2] <= n[2] < form[2] + form[4]]


def edits(program, form):
    """The text box and the address line, top first."""
    found = sorted(form_nodes(program, form, "text"), key=lambda n: n[2])
    if len(found) < 2:
        raise StepFailed(f"the form shows {len(found)} text fields, not 2")
    return found[:2]


def add_button(program, form):
    hit = [b for b in form_nodes(program, form, "push button") if (b[3], b[4]) == (92, 88)]
    return hit[0] if hit else None


def add_picture(program, form, path, step):
    """The add button, the file dialog, the path typed into it, Return; the add button moves on (or hides)."""
    before = add_button(program, form)
    program.display.click(*panel.centre(before))
    program.window(step, lambda x: x[0] != form[0] and x[0] != program.main_id and x[3] > 300,
                   "the file dialog", timeout=20)
    for _ in range(3):
        program.display.key("ctrl+a", "BackSpace")
        program.display.type(path)
        # Typed again when xdotool lost the first characters (see fill).
        if path in road.all_texts(program.texts(step)):
            break
    program.display.key("Return")
    panel.wait_until(step, lambda: (add_button(program, form) or [None, 1 << 30])[1] > before[1],
                     f"the picture {os.path.basename(path)} was not added", 20, program)


def type_text(program, text):
    """Types text; a character outside the keyboard's layout goes on its own, held long enough. xdotool
    maps a spare key to such a character, presses it and maps the key back after its delay: a program that
    reads the key only after that (a loaded machine) reads nothing."""
    plain = ""
    for ch in text:
        if ord(ch) < 128:
            plain += ch
            continue
        if plain:
            program.display.type(plain)
            plain = ""
        program.display.xdo("type", "--delay", 300, ch)
    if plain:
        program.display.type(plain)


def fill(program, form, t, pictures, step):
    for _ in range(3):
        text, address = edits(program, form)
        program.display.click(*panel.centre(text))
        program.display.key("ctrl+a", "BackSpace")
        type_text(program, t["report"])
        program.display.click(*panel.centre(address))
        program.display.key("ctrl+a", "BackSpace")
        program.display.type(CONTACT)
        # xdotool may lose the first characters of a script it has to map keys for first: typed again.
        if form_state(program, form)[0] == sorted([t["report"], CONTACT]):
            break
    else:
        raise StepFailed(f"{step}: the fields hold {form_state(program, form)[0]} after three tries")
    for p in pictures:
        add_picture(program, form, p, step)


def form_state(program, form):
    """What the form holds: its two fields' texts and where the add button stands."""
    texts = []
    for tree in program.texts("form state"):
        texts += [n.get("text", n.get("name", "")) for n in road.nodes([tree], lambda n: n.get("role") == "text")]
    return sorted(texts), (add_button(program, form) or [None, -1])[1]


def wait_popup(program, form, expect, step, timeout=30):
    """The result popup (centred over the form, up for 2 s): every expected text shows on its labels."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        shown = [n[0] for n in road.where_many(program, ("label",), within=form[1:5])["label"]]
        if all(any(e in s for s in shown) for e in expect):
            return
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.05)
    raise StepFailed(f"{step}: no popup with {expect} within {timeout} s")


# ---- the mail

def check_mail(mail, t, pictures, log_folder, step):
    problems = []
    for key, want in (("login", SENDER), ("password", PASSWORD), ("mail_from", SENDER), ("rcpt_to", RECIPIENT)):
        if mail.get(key) != want:
            problems.append(f"{key} {mail.get(key)!r}, not {want!r}")
    message = email.message_from_bytes(mail["data"], policy=email.policy.default)
    if message["Subject"] != SUBJECT:
        problems.append(f"subject {message['Subject']!r}")
    parts = [p for p in message.walk() if not p.is_multipart()]
    body = parts[0].get_payload(decode=True).decode("utf-8") if parts else None
    want_body = f"{t['report']}\n\nEmail:{CONTACT}\nVersion:{VERSION}"
    if body != want_body:
        problems.append(f"body {body!r}, not {want_body!r}")
    attached = [(p.get_filename(), p.get_payload(decode=True)) for p in parts[1:]]
    for i, path in enumerate(pictures):
        with open(path, "rb") as f:
            if i >= len(attached) or attached[i][1] != f.read():
                problems.append(f"picture {i + 1} ({os.path.basename(path)}) not attached byte for byte")
    logs = dict(attached[len(pictures):])
    files = sorted(f for f in os.listdir(log_folder) if not f.startswith(".") and
                   os.path.isfile(os.path.join(log_folder, f)))
    if sorted(logs) != files:
        problems.append(f"log attachments {sorted(logs)}, the log folder holds {files}")
    for name, content in logs.items():
        # The program goes on writing its log after the send: the attached bytes are the file as it was
        # then, a prefix of the file now.
        with open(os.path.join(log_folder, name), "rb") as f:
            now = f.read()
        if not now.startswith(content) or (len(content) == 0 and len(now) > 0 and name.endswith("nlScan5.log")):
            problems.append(f"log {name}: {len(content)} bytes attached are not the file's start ({len(now)} bytes)")
    if problems:
        raise StepFailed(f"{step}: the mail: " + "; ".join(problems))
    note(f"{step}: mail with {len(pictures)} pictures and logs {sorted(logs)} checked")


# ---- the road

def run_language(display, root, language):
    t = TEXTS[language]
    label = "feedback-" + language.split("_")[0]
    sink = MailSink(root)
    home = fresh_home(root, label, language, sink)
    shot = f"{label}-"
    model = stl(os.path.join(home, "tetra.stl"))
    pictures = [png(os.path.join(home, "first picture.png"), 160, 120, False),
                png(os.path.join(home, "second.png"), 120, 160, False)]
    big = png(os.path.join(home, "big.png"), 1800, 1700, True)
    log_folder = os.path.join(home, "config", "NaloScan5Tovani", "logs")
    program = road.Program(display, home, label)
    began = time.monotonic()
    try:
        program.start(model)
        program.wait_log("start", r"NaloScan5 start, version")
        program.menus = panel.MenuWatch(program)
        program.wait_log("start", r"end drawDIZTriMesh\.|CentralWidget::openDocument return false", timeout=90)
        w = panel.maximise(program, "start")
        panel.close_guide_tips(program, w)

        step = f"{language} send"
        form = open_form(program, w, t, step)
        display.shot(whole(form), shot + "01-form")
        if language == "en_US":
            road.check_no_han(program, f"{step}: the form")
        fill(program, form, t, pictures, step)
        display.shot(whole(form), shot + "02-filled")
        send = panel.wait_button(program, step, t["send"])
        program.display.click(*panel.centre(send))
        wait_popup(program, form, [t["sent"]], step)
        display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), shot + "03-sent")
        sent_at = time.monotonic()
        panel.wait_until(step, lambda: not any(x[0] == form[0] for x in display.windows(program.proc.pid)),
                         "the form did not close after the success", 15, program)
        note(f"{step}: the form closed {time.monotonic() - sent_at:.1f} s after the popup was read")
        panel.wait_until(step, lambda: len(sink.mails) == 1, "no mail arrived", 10, program)
        check_mail(sink.mails[0], t, pictures, log_folder, step)

        step = f"{language} failures"
        form = open_form(program, w, t, step)
        fill(program, form, t, pictures, step)
        before = form_state(program, form)
        for mode, reason, extra in (("refuse-login", t["login"], None), ("silent", t["connect"], None),
                                    ("deliver", t["limit"], big)):
            sub = f"{step} ({reason})"
            sink.mode = mode
            if extra:
                add_picture(program, form, extra, sub)
                before = form_state(program, form)
            program.display.click(*panel.centre(panel.wait_button(program, sub, t["send"])))
            wait_popup(program, form, [t["failed"], reason], sub, timeout=WAIT_MS / 1000 * 3 + 20)
            display.shot(whole(form), shot + f"04-failed-{mode}")
            panel.wait_button(program, sub, t["send"])
            after = form_state(program, form)
            if after != before:
                raise StepFailed(f"{sub}: the form changed: {before} -> {after}")
            if len(sink.mails) != 1:
                raise StepFailed(f"{sub}: a mail arrived")
        if sink.logins[-1] != (SENDER, PASSWORD):
            raise StepFailed(f"{step}: the refused login came as {sink.logins[-1]}")
        if language == "en_US":
            road.check_no_han(program, f"{step}: the form")
        cancel = panel.wait_button(program, step, t["cancel"])
        panel.answer(program, step, cancel)
        program.check_stderr(f"{language} road")
        note(f"{language}: {time.monotonic() - began:.1f} s")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        panel.end(program)
        sink.close()


def main():
    began = time.monotonic()
    failed = road.run_roads("naloscan-feedback-", [("feedback-zh", lambda d, r: run_language(d, r, "zh_CN")),
                                                    ("feedback-en", lambda d, r: run_language(d, r, "en_US"))])
    note(f"the road took {time.monotonic() - began:.1f} s")
    return road.verdict(failed, "feedback end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
