#!/usr/bin/env python3
"""A project sent over the network into the real program, driven as a user would (keys and mouse through
an Xvfb of our own), in one program start:

    phone_e2e.py PROGRAM SHOTS_FOLDER PHONE EXAMPLE_DATA

PHONE (naloscan_phone) stands in for the peer: it reads the pairing QR code from a screenshot of the
pairing dialog, logs in with its code and uploads a project folder over share protocol 2 to 127.0.0.1.
The projects are the start page's example skeleton with the models of EXAMPLE_DATA. The program opens on
the project Bridge (given on its command line, as a file manager starts it).

- File -> QUENDA导入 -> 无线导入 opens the pairing dialog; its QR page read by the phone, the phone sends a
  project named Bridge: on the dialog's close it lands as Bridge(1) (folder and project name), heads the
  recent list and is open in the main window;
- sends named "..", "a/../../x" and an absolute path fail visibly (the dialog's failed page) and nothing
  lands outside the projects folder;
- started again in English on Bridge(1), the next send works (Bridge(2)), with no Han character in the
  windows.

Screenshots of each step land in SHOTS_FOLDER (a failed check leaves "failed-..." there); the program's
stderr must hold no sanitizer report. The X server, the per-user folders and the window texts are those
of the scan road (scan_e2e.py), the buttons, menus and waits those of the panel road (panel_e2e.py).
"""
import json
import os
import shutil
import subprocess
import sys
import time
import zipfile

if len(sys.argv) != 5:
    sys.exit(__doc__)
PHONE = os.path.realpath(sys.argv[3])
EXAMPLE_DATA = os.path.realpath(sys.argv[4])
# The panel road reads a project generator from the third argument; none of its helpers used here runs it.
sys.argv = sys.argv[:3] + [sys.argv[1]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

PROG_DIR = os.path.dirname(road.PROG)
SKELETON = os.path.join(PROG_DIR, "res", "Project_Example.zip")
EXAMPLE = "Project_Example"
NAME = "Bridge"
TEXTS = {
    "chinese": {"quenda import": "QUENDA导入", "wireless import": "无线导入", "ok": "确定", "title": "连接QUENDA"},
    "english": {"quenda import": "QUENDA Import", "wireless import": "Wireless Import", "ok": "OK",
                "title": "Connect QUENDA"},
}
# The pairing dialog is this wide; its page switches are buttons of 48 x 48 without text.
DIALOG_WIDTH = 686
SWITCH_SIZE = 48
# Log lines of the dialog: a version-2 share ended; the received project opened in the main window.
RECEIVED = r"\[phone import\] file server2 transfer end"
OPENED = r"openDocument: "
DRAWN = r"end drawDIZTriMesh\."


# ---- projects and folders

def make_project(parent, name, edit_time):
    """A project of one model (the example's skeleton with its data) named name; its root file."""
    folder = os.path.join(parent, name)
    scratch = os.path.join(parent, ".skeleton")
    with zipfile.ZipFile(SKELETON) as z:
        z.extractall(scratch)
    shutil.move(os.path.join(scratch, EXAMPLE), folder)
    shutil.rmtree(scratch)
    os.remove(os.path.join(folder, ".demo"))
    root = os.path.join(folder, name + ".nalo")
    os.rename(os.path.join(folder, EXAMPLE + ".nalo"), root)
    project = panel.read_json(root)
    project.update(name=name, guid=f"00000000-0000-4000-8000-{edit_time:012d}", edit_time=str(edit_time))
    with open(root, "w") as f:
        json.dump(project, f, indent=4)
    model = os.path.join(folder, "data", project["nodes"][0]["guid"])
    with zipfile.ZipFile(EXAMPLE_DATA) as z:
        for member in z.namelist():
            if member.endswith(".ply"):
                with open(os.path.join(model, os.path.basename(member)), "wb") as out:
                    out.write(z.read(member))
    return root


def program_folder(root):
    """A folder that holds the program (linked) and everything beside it except the simulated devices: no
    scanner connects while projects arrive."""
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
    return os.path.join(folder, os.path.basename(road.PROG))


def fresh_home(root):
    home = panel.fresh_home(root, "phone", "zh_CN")
    bridge = make_project(os.path.join(home, "projects"), NAME, 1_700_000_000)
    path = os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")
    config = panel.read_json(path)
    config["common"].update(projectList=[bridge])
    with open(path, "w") as f:
        json.dump(config, f)
    os.makedirs(os.path.join(root, "phone-side"))
    make_project(os.path.join(root, "phone-side"), NAME, 1_700_000_500)
    return home, bridge


def recent(home):
    return panel.read_json(os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg"))["common"].get(
        "projectList", [])


def entries_outside(root, projects):
    """Every path below root, except the projects folder's own entries and the program's and the road's
    bookkeeping (logs, configuration, screenshots of the QR code)."""
    out = set()
    skip = [os.path.join(root, "phone", sub) for sub in ("config", "cache", "run", "data")] + [
        os.path.join(root, "program")]
    for top, dirs, files in os.walk(root):
        if any(top == s or top.startswith(s + os.sep) for s in skip) or top.startswith(projects + os.sep):
            continue
        for name in dirs + files:
            path = os.path.join(top, name)
            if not (name.startswith("qr-") or name.startswith("stderr-") or name.startswith("atspi-")):
                out.add(path)
    return out


def projects_entries(projects):
    return {e for e in os.listdir(projects) if e != "download"}


# ---- the dialog and the phone

def open_wireless_import(program, w, T, step):
    """File -> QUENDA import -> wireless import; the pairing dialog."""
    before = {x[0] for x in program.display.windows(program.proc.pid)}
    program.menus.forget()
    program.focus(w)
    program.display.click(w[1] + road.FILE_MENU[0], w[2] + road.FILE_MENU[1])
    entries = program.menus.entries(step)
    if T["quenda import"] not in entries:
        panel.close_menus(program)
        raise StepFailed(f"{step}: the main window's File menu offers no \"{T['quenda import']}\" "
                         f"(it offers {list(entries)})")
    sub = panel.choose(program, step, entries, T["quenda import"], submenu=True)
    panel.choose(program, step, sub, T["wireless import"])
    return pairing_dialog(program, step, before)


def pairing_dialog(program, step, before):
    return program.window(step, lambda x: x[0] not in before and x[3] == DIALOG_WIDTH and x[4] >= 440,
                          "the pairing dialog", 30)


def show_qr(program, dialog, step, shot):
    """The dialog's QR page; a picture of it for the phone."""
    switches = []

    def switch_shown():
        switches[:] = [b for b in road.where_many(program, ("push button",), within=dialog[1:5])["push button"]
                       if b[3] == SWITCH_SIZE and b[4] == SWITCH_SIZE]
        return bool(switches)
    panel.wait_until(step, switch_shown, "the code page shows no switch to the QR code", 15, program)
    program.display.click(*panel.centre(switches[0]))
    time.sleep(0.8)
    return program.display.shot(whole(dialog), shot)


def phone_suppressions(home):
    """The tests' leak suppressions and OpenSSL's: the per-thread state that the phone's network threads
    leave in libcrypto at exit is not the phone's to free."""
    path = os.path.join(home, "phone-lsan.supp")
    if not os.path.exists(path):
        with open(os.path.join(os.path.dirname(os.path.abspath(road.__file__)), "..", "..", "lsan.supp")) as f:
            shared = f.read()
        with open(path, "w") as f:
            f.write(shared + "\n# OpenSSL's per-thread state of the phone's network threads.\nleak:libcrypto.so\n")
    return path


def send(program, qr, folder, name, step):
    """The phone's upload; its exit code and output."""
    cert = os.path.join(program.home, "config", "NaloScan5Tovani", "fileserver", "certificate.pem")
    run = subprocess.run([PHONE, "--qr", qr, "--host", "127.0.0.1", "--protocol", "2", "--cacert", cert,
                          "--name", name, folder], capture_output=True, text=True, timeout=90,
                         env=dict(os.environ, LSAN_OPTIONS=f"suppressions={phone_suppressions(program.home)}"))
    note(f"{step}: the phone says: {' / '.join(run.stdout.split(chr(10))[:3])} ... (exit {run.returncode})")
    with open(os.path.join(program.home, "phone-output.txt"), "a") as f:
        f.write(f"== {step}\n{run.stdout}{run.stderr}")
    return run.returncode, run.stdout + run.stderr


def close_dialog(program, dialog, step):
    """Esc closes the dialog as its close button does (a received project is imported then)."""
    program.focus(dialog)
    program.display.key("Escape")
    panel.wait_until(step, lambda: not any(x[0] == dialog[0] for x in program.display.windows(program.proc.pid)),
                     "the pairing dialog stays", 60, program)


def receive(program, w, T, home, expected, shot_prefix, step):
    """One send of Bridge that works: it lands as expected, renamed, heads the recent list and is open."""
    projects = os.path.join(home, "projects")
    dialog = open_wireless_import(program, w, T, step)
    program.display.shot(whole(dialog), f"{shot_prefix}-code")
    qr = show_qr(program, dialog, step, f"{shot_prefix}-qr")
    received = len(program.text().split("file server2 transfer end")) - 1
    code, out = send(program, qr, os.path.join(os.path.dirname(home), "phone-side", NAME), NAME, step)
    if code != 0:
        raise StepFailed(f"{step}: the phone's send failed ({code}): {out.strip()[-400:]}")
    program.wait_log(step, RECEIVED, count=received + 1, timeout=30)
    time.sleep(0.5)
    program.display.shot(whole(dialog), f"{shot_prefix}-received")
    if T is TEXTS["english"]:
        road.check_no_han(program, step)
    opened = len(program.text().split("openDocument: ")) - 1
    drawn = len(program.text().split("end drawDIZTriMesh.")) - 1
    close_dialog(program, dialog, step)
    root = os.path.join(projects, expected, NAME + ".nalo")
    if not os.path.isfile(root):
        raise StepFailed(f"{step}: no {root}")
    if panel.read_json(root).get("name") != expected:
        raise StepFailed(f"{step}: the project in {expected} is named {panel.read_json(root).get('name')!r}")
    panel.wait_until(step, lambda: recent(home) and os.path.realpath(recent(home)[-1]) == os.path.realpath(root),
                     f"the recent list does not end with {root} ({recent(home)[-2:]})", 10, program)
    program.wait_log(step, OPENED, count=opened + 1, timeout=30)
    # The model is shown once the opening's progress is over; a user waits for it.
    program.wait_log(step, DRAWN, count=drawn + 1, timeout=60)
    program.wait_quiet()
    panel.wait_until(step, lambda: any(x[5] == expected for x in program.display.windows(program.proc.pid)),
                     f"the main window does not show {expected}", 30, program)
    if os.listdir(os.path.join(projects, "download")):
        raise StepFailed(f"{step}: the download folder keeps {os.listdir(os.path.join(projects, 'download'))}")
    program.display.shot(whole(program.main_window(step)), f"{shot_prefix}-opened")
    note(f"{step}: landed as {expected}, in the recent list, open in the main window")


def refused(program, w, T, home, root, names, step):
    """Sends under hostile names: each fails on the dialog's failed page; nothing lands anywhere."""
    projects = os.path.join(home, "projects")
    outside = entries_outside(root, projects)
    inside = projects_entries(projects)
    for i, name in enumerate(names):
        dialog = open_wireless_import(program, w, T, f"{step} {name}")
        qr = show_qr(program, dialog, step, f"qr-refused-{i}" if i else "04-refused-qr")
        code, out = send(program, qr, os.path.join(root, "phone-side", NAME), name, f"{step} {name}")
        if code != 2:
            raise StepFailed(f"{step} {name}: the phone's send ended with {code}, not refused: {out.strip()[-300:]}")
        ok = panel.wait_button(program, f"{step} {name}", T["ok"], timeout=30)
        if i == 0:
            program.display.shot(whole(dialog), "05-refused")
        panel.answer(program, f"{step} {name}", ok)
        if entries_outside(root, projects) != outside:
            raise StepFailed(f"{step} {name}: new entries outside the projects folder: "
                             f"{sorted(entries_outside(root, projects) - outside)}")
        if projects_entries(projects) != inside:
            raise StepFailed(f"{step} {name}: the projects folder changed: {sorted(projects_entries(projects))}")
    note(f"{step}: {names} refused, nothing landed")


def set_language(home, language):
    path = os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")
    config = panel.read_json(path)
    config["common"]["language"] = language
    with open(path, "w") as f:
        json.dump(config, f)


def start_on(program, project, step):
    """The program started on a project (as from the file manager): its main window."""
    program.start(project)
    program.wait_log(step, OPENED, timeout=90)
    program.wait_log(step, DRAWN, timeout=90)
    program.wait_quiet()
    program.menus = panel.MenuWatch(program)
    w = program.main_window(step)
    program.main_id = w[0]
    panel.close_guide_tips(program, w)
    return w


def run_road(display, root):
    home, bridge = fresh_home(root)
    road.PROG = program_folder(root)
    began = time.monotonic()
    program = road.Program(display, home, "phone")
    try:
        w = start_on(program, bridge, "start")
        receive(program, w, TEXTS["chinese"], home, NAME + "(1)", "01", "send Bridge")
        refused(program, w, TEXTS["chinese"], home, root,
                ["..", "a/../../x", os.path.join(root, "elsewhere", NAME)], "hostile names")
        program.check_stderr("chinese")
        panel.end(program)
        # In English, a second start on the received project: the next send works.
        set_language(home, "en_US")
        program = road.Program(display, home, "phone-en")
        w = start_on(program, os.path.join(home, "projects", NAME + "(1)", NAME + ".nalo"), "start in english")
        receive(program, w, TEXTS["english"], home, NAME + "(2)", "06-en", "send in english")
        note(f"the road took {time.monotonic() - began:.1f} s")
        program.check_stderr("english")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        panel.end(program)


def main():
    failed = road.run_roads("naloscan-phone-", [("phone", run_road)])
    return road.verdict(failed, "network import end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
