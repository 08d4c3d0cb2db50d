#!/usr/bin/env python3
"""The scanner's firmware upgrade and its device settings through the real program, driven as a user would
(keys and mouse through an Xvfb of our own), in one program start:

    firmware_e2e.py PROGRAM SHOTS_FOLDER

The scanner is a simulated one of a model that upgrades through recovery mode, with firmware older than
the offer of this road's update service: an HTTPS server on 127.0.0.1 with a certificate of its own, which
the program trusts only because SSL_CERT_FILE names it.

- on connection the update prompt shows the model, the offered version and its notes; "立即更新" runs the
  download, preparation, transfer and success pages, the scanner comes back with the new firmware, and
  the device settings dialog shows it;
- the service then serves a package whose MD5 is wrong: the upgrade ends on its failure page with the
  error number; after the language switch to English, a package cut short does the same; neither leaves
  a package file, the scanner keeps its firmware, and no plain-http request reaches the service;
- device settings: Client, network "Lab 5G", password "pass-word_1", confirm, restart: the scanner
  restarts and the dialog opened again shows them; a password of 7 characters disables the confirm
  button;
- two more starts, in Chinese and in English, with the service offering the firmware the scanner runs
  and a newer program: no firmware prompt; the program's update prompt names the version, and its update
  button hands the download page to the desktop (a stand-in opener) with no second prompt.

Screenshots of each step land in SHOTS_FOLDER (a failed check leaves "failed-..." there); the program's
stderr must hold no sanitizer report. The X server, the per-user folders and the window texts are those
of the scan road (scan_e2e.py), the buttons and waits those of the panel and start page roads.
"""
import hashlib
import http.server
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import threading
import time

if len(sys.argv) != 3:
    sys.exit(__doc__)
# The panel road reads a project generator from the third argument; none of its helpers used here runs it.
sys.argv = sys.argv[:3] + [sys.argv[1]]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

# The build's program (the roads run it from folders of their own).
BUILT_PROG = road.PROG
SERIAL = "SIM20240100020A61"
OLD_FIRMWARE = "v2.6.1.20230101"
NEW_FIRMWARE = "v2.8.0.20240301"
LATER_FIRMWARE = "v2.9.0.20240601"
NOTES = "修复了若干问题。"
APP_VERSION = "v5.7.0.230"
APP_NOTES = "新版本说明。"


# ---- the update service

class UpdateService:
    """HTTPS on 127.0.0.1: POST /ota/version/info offers the firmware of `offer`, GET /pkg/<name> serves
    its package as `mode` says ("good", "wrong-md5", "cut"). A connection that opens with plain HTTP is
    counted in plain_requests and closed."""

    def __init__(self, folder):
        self.cert = os.path.join(folder, "service-cert.pem")
        key = os.path.join(folder, "service-key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                        "-out", self.cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1"], check=True, capture_output=True)
        self.offer = NEW_FIRMWARE
        self.mode = "good"
        self.queries = []
        self.app_queries = []
        self.app_link = "https://127.0.0.1:9/download"
        self.downloads = []
        self.plain_requests = 0
        service = self
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.cert, key)

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def reply(self, status, body, content_type="application/json", length=None):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body) if length is None else length))
                self.end_headers()
                self.wfile.write(body)
                self.wfile.flush()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                if self.path == "/software/version/info":
                    service.app_queries.append(json.loads(body))
                    data = {"target_version": APP_VERSION, "ota_url": service.app_link, "version_desc": APP_NOTES}
                    self.reply(200, json.dumps({"code": 200, "data": data}).encode())
                    return
                if self.path != "/ota/version/info":
                    self.reply(404, b'{"code":404}')
                    return
                service.queries.append(json.loads(body))
                package = service.package()
                url = f"https://127.0.0.1:{service.port}/pkg/{service.offer}.nl"
                md5 = hashlib.md5(package).hexdigest()
                if service.mode == "wrong-md5":
                    md5 = hashlib.md5(package + b"x").hexdigest()
                data = {"target_version": service.offer, "ota_md5": md5.upper(), "ota_url": url,
                        "version_desc": NOTES}
                self.reply(200, json.dumps({"code": 200, "data": data}).encode())

            def do_GET(self):
                service.downloads.append(self.path)
                package = service.package()
                if service.mode == "cut":
                    self.reply(200, package[:len(package) // 2], "application/octet-stream", len(package))
                    self.close_connection = True
                    return
                # In pieces, so that the download takes a moment.
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(package)))
                self.end_headers()
                piece = len(package) // 8 + 1
                for at in range(0, len(package), piece):
                    self.wfile.write(package[at:at + piece])
                    self.wfile.flush()
                    time.sleep(0.25)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def get_request(self):
                sock, address = self.socket.accept()
                sock.settimeout(10)
                try:
                    head = sock.recv(5, socket.MSG_PEEK)
                except OSError:
                    head = b""
                if head[:1] != b"\x16":
                    # Anything but a TLS handshake: a plain-http request.
                    service.plain_requests += 1
                    sock.close()
                    raise OSError("plain request refused")
                return context.wrap_socket(sock, server_side=True), address

            def handle_error(self, request, client_address):
                pass

        self.server = Server(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def package(self):
        # The simulated scanner's package: the firmware it takes and the models it fits, padded so that
        # the download shows its progress.
        text = json.dumps({"firmware": self.offer, "models": ["0A6"], "padding": "x" * 4_000_000})
        return text.encode()

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}/ota/version/info"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# ---- the program folder with the road's scanner

def program_folder(root):
    """A folder beside the build's program folder that holds the program (linked) and everything beside it
    except the simulated scanners: this road's one scanner of model 0A6."""
    source = os.path.dirname(BUILT_PROG)
    folder = os.path.join(root, "program")
    os.makedirs(folder)
    for entry in os.listdir(source):
        if entry == "devices" or entry.startswith("test_") or entry.startswith("bench_"):
            continue
        path = os.path.join(source, entry)
        if entry == os.path.basename(BUILT_PROG):
            try:
                os.link(path, os.path.join(folder, entry))
            except OSError:
                shutil.copy2(path, os.path.join(folder, entry))
        else:
            os.symlink(path, os.path.join(folder, entry))
    devices = os.path.join(folder, "devices")
    os.makedirs(devices)
    with open(os.path.join(source, "devices", "tovani.json")) as f:
        description = json.load(f)
    description.update(serial=SERIAL, name="TOSK", firmware=OLD_FIRMWARE, gyro={"present": False},
                       timing={"restartMs": 1500, "imuCalibrationMs": 1000, "upgradeMs": 4000})
    description.pop("brightnessGainMap", None)
    # The calibration mode belongs to the laser model only; this scanner is of another model.
    description.pop("calibration", None)
    with open(os.path.join(devices, "tosk.json"), "w") as f:
        json.dump(description, f, indent=1)
    return os.path.join(folder, os.path.basename(BUILT_PROG))


def fresh_home(root, service, label="firmware", language="zh_CN", app_updates=False):
    home = panel.fresh_home(root, label, language)
    path = os.path.join(home, "config/NaloScan5Tovani/config/naloscan.cfg")
    with open(path) as f:
        config = json.load(f)
    config["common"].update(otaServerLink=service.url)
    if app_updates:
        config["common"].update(naloServerLink=f"https://127.0.0.1:{service.port}/software/version/info")
    with open(path, "w") as f:
        json.dump(config, f)
    return home


def package_files(home):
    folder = os.path.join(home, "config", "NaloScan5Tovani", "firmware")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


# ---- the steps

def start_page(program, step, timeout=60):
    """The start page's window (the program's frameless home, 1280 x 800 at first)."""
    return program.window(step, lambda w: 1200 <= w[3] < 1370 and 760 <= w[4] < 1000, "the start page", timeout)


def dialog_texts(program, step):
    return " | ".join(panel.texts(program, step))


def wait_for_text(program, step, text, timeout):
    return road.wait_text(program, step, text, timeout)


def upgrade_prompt(program, page, step, version, update_text):
    """The update prompt of a connection: model, offered version and notes; its update button pressed."""
    button = panel.wait_button(program, step, update_text, timeout=90)
    shown = dialog_texts(program, step)
    for want in ("TOSK", version, NOTES):
        if want not in shown:
            raise StepFailed(f"{step}: the prompt does not show \"{want}\" (it shows {shown[:400]})")
    return button


def run_upgrade(program, page, step, shot_prefix):
    """Upgrade now, through every page to the success page (screenshots of each page as it comes)."""
    button = upgrade_prompt(program, page, step, NEW_FIRMWARE, "立即更新")
    program.display.shot(whole(page), f"{shot_prefix}-prompt")
    program.display.click(*panel.centre(button))
    seen = []
    # Each page by the beginning of one of its texts.
    pages = (("正在下载更新包", "download"), ("更新包已完成下载", "preparing"), ("请将扫描仪保持连接", "transfer"),
             ("更新完成", "success"))
    end = time.monotonic() + 150
    while time.monotonic() < end:
        shown = panel.texts(program, step)
        for text, name in pages:
            if name not in seen and any(t.startswith(text) for t in shown):
                seen.append(name)
                program.display.shot(whole(page), f"{shot_prefix}-{len(seen)}-{name}")
        shown = " | ".join(shown)
        if "success" in seen:
            break
        if "error: " in shown:
            raise StepFailed(f"{step}: the upgrade failed (pages seen {seen}): {shown[:400]}")
        if not program.alive():
            raise StepFailed(f"{step}: the program ended ({program.proc.returncode})")
        time.sleep(0.3)
    if seen != [name for _, name in pages]:
        raise StepFailed(f"{step}: the pages seen were {seen}, not every page in order")
    note(f"{step}: pages {seen}")
    panel.answer(program, step, panel.wait_button(program, step, "确认"))


def failed_upgrade(program, page, step, update_text, ok_text, error_number, shot):
    button = upgrade_prompt(program, page, step, LATER_FIRMWARE, update_text)
    program.display.click(*panel.centre(button))
    wait_for_text(program, step, "error: ", 90)
    shown = dialog_texts(program, step)
    if error_number not in shown.split("error: ", 1)[1][:40]:
        raise StepFailed(f"{step}: the failure page shows no error number {error_number}: {shown[:400]}")
    program.display.shot(whole(page), shot)
    panel.answer(program, step, panel.wait_button(program, step, ok_text))


def node_named(program, step, name, roles=("push button", "label", "page tab"), timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = road.where_many(program, roles)
        for role in roles:
            hit = [n for n in found[role] if n[0] == name]
            if hit:
                return hit[0]
        time.sleep(0.2)
    raise StepFailed(f"{step}: nothing named \"{name}\" showed within {timeout} s")


def settings_window(program, step):
    return program.window(step, lambda w: w[0] != program.main_id and w[3] >= 400 and w[4] >= 400,
                          "the scanner settings", 20)


def open_settings(program, step, caption):
    program.display.click(*panel.centre(node_named(program, step, caption)))
    return settings_window(program, step)


def edits(program, dialog):
    """The dialog's line edits, top first: [name, x, y, w, h]."""
    found = road.where_many(program, ("text", "password text"), within=dialog[1:5])
    return sorted(found["text"] + found["password text"], key=lambda e: e[2])


def enabled(program, step, name):
    hit = road.nodes(program.texts(step), lambda n: n.get("role") == "push button" and n.get("name") == name)
    if not hit:
        raise StepFailed(f"{step}: no button \"{name}\"")
    return hit[0]["enabled"]


def set_edit(program, box, text):
    program.display.click(box[1] + 20, box[2] + box[4] // 2)
    program.display.key("ctrl+a")
    program.display.type(text)
    time.sleep(0.3)


def edit_texts(program, step, dialog):
    """The texts of the dialog's line edits, top first (the password revealed by its button)."""
    boxes = edits(program, dialog)
    program.display.click(boxes[-1][1] + boxes[-1][3] - 14, boxes[-1][2] + boxes[-1][4] // 2)
    time.sleep(0.5)
    values = road.nodes(program.texts(step), lambda n: n.get("role") in ("text", "password text"))
    return [v.get("text", "") for v in values]


def shown_firmware(program, step, dialog, firmware):
    if not any(firmware in t for t in panel.texts(program, step)):
        raise StepFailed(f"{step}: the settings do not show the firmware {firmware}")


def wifi_client(program, page, step, tab, client, confirm, restart, ssid, password, shot):
    """The Wi-Fi page: Client with the network and password; a 7-character password keeps the confirm
    button disabled; confirm, restart: the scanner goes and comes back."""
    dialog = settings_window(program, step)
    program.display.click(*panel.centre(node_named(program, step, tab)))
    time.sleep(0.5)
    label = node_named(program, step, client, ("label",))
    program.display.click(label[1] - 9, label[2] + label[4] // 2)
    time.sleep(0.5)
    ssid_box, password_box = edits(program, dialog)[:2]
    set_edit(program, ssid_box, ssid)
    set_edit(program, password_box, password[:7])
    if enabled(program, step, confirm):
        raise StepFailed(f"{step}: a password of 7 characters leaves \"{confirm}\" enabled")
    set_edit(program, password_box, password)
    if not enabled(program, step, confirm):
        raise StepFailed(f"{step}: \"{confirm}\" stays disabled for \"{password}\"")
    program.display.shot(whole(page), shot)
    program.display.click(*panel.centre(node_named(program, step, confirm, ("push button",))))
    panel.answer(program, step, panel.wait_button(program, step, restart))


def run_road(display, root):
    service = UpdateService(root)
    home = fresh_home(root, service)
    road.PROG = program_folder(root)
    program = road.Program(display, home, "firmware")
    program.env["SSL_CERT_FILE"] = service.cert
    began = time.monotonic()
    try:
        program.start()
        program.wait_log("start", r"NaloScan5 start, version")
        program.menus = panel.MenuWatch(program)
        page = start_page(program, "start")
        program.main_id = page[0]
        run_upgrade(program, page, "upgrade", "01-upgrade")
        service.offer, service.mode = LATER_FIRMWARE, "wrong-md5"
        # The scanner is back with its new firmware; its settings show it. Its Wi-Fi as a client, and the
        # restart brings the next offer, whose package does not match its MD5.
        dialog = open_settings(program, "settings", "扫描仪设置")
        shown_firmware(program, "settings", dialog, NEW_FIRMWARE)
        program.display.shot(whole(page), "02-settings")
        wifi_client(program, page, "wifi", "WiFi设置", "Client", "确认", "重启", "Lab 5G", "pass-word_1",
                    "03-wifi")
        failed_upgrade(program, page, "wrong md5", "立即更新", "确认", "04", "04-wrong-md5")
        if package_files(home):
            raise StepFailed(f"wrong md5: package files stay: {package_files(home)}")
        dialog = open_settings(program, "settings again", "扫描仪设置")
        shown_firmware(program, "settings again", dialog, NEW_FIRMWARE)
        program.display.click(*panel.centre(node_named(program, "settings again", "WiFi设置")))
        time.sleep(0.5)
        values = edit_texts(program, "settings again", dialog)
        if values[:2] != ["Lab 5G", "pass-word_1"]:
            raise StepFailed(f"settings again: the Wi-Fi page shows {values}, not the settings made")
        program.display.shot(whole(page), "05-wifi-again")
        panel.answer(program, "settings again", panel.wait_button(program, "settings again", "取消"))
        # In English: the next offer's package is cut short.
        service.mode = "cut"
        program.menus.forget()
        program.display.click(*panel.centre(node_named(program, "language", "语言")))
        entries = program.menus.entries("language")
        english = [e for e in entries if e.lower().startswith("english")]
        panel.choose(program, "language", entries, english[0])
        time.sleep(1)
        open_settings(program, "settings in english", "Scanner Settings")
        program.display.shot(whole(page), "06-en-settings")
        wifi_client(program, page, "wifi in english", "Wi-Fi Settings", "Client", "Confirm", "Restart", "Lab 5G",
                    "pass-word_2", "07-en-wifi")
        failed_upgrade(program, page, "cut package", "Update now", "OK", "02", "08-en-cut")
        if package_files(home):
            raise StepFailed(f"cut package: package files stay: {package_files(home)}")
        open_settings(program, "firmware kept", "Scanner Settings")
        shown_firmware(program, "firmware kept", None, NEW_FIRMWARE)
        if not any(t.startswith("Scanner connected") for t in panel.texts(program, "firmware kept")):
            raise StepFailed("firmware kept: the start page does not show the scanner connected")
        road.check_no_han(program, "firmware kept")
        program.display.shot(whole(page), "09-en-firmware-kept")
        panel.answer(program, "firmware kept", panel.wait_button(program, "firmware kept", "Cancel"))
        if service.plain_requests:
            raise StepFailed(f"the service saw {service.plain_requests} plain-http requests")
        if len(service.downloads) != 3:
            raise StepFailed(f"the service served {len(service.downloads)} package downloads, not 3")
        note(f"the road took {time.monotonic() - began:.1f} s")
        program.check_stderr("the road")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        panel.end(program)
        service.close()


def run_app_update(display, root):
    """The program's update prompt at start, in both languages: it names the offered version, and its update
    button hands the download page to the desktop at once, with no second prompt after it. The scanner runs
    the firmware the service offers: no firmware prompt comes."""
    service = UpdateService(root)
    service.offer = OLD_FIRMWARE
    service.app_link = f"https://127.0.0.1:{service.port}/download"
    road.PROG = program_folder(os.path.join(root, "app"))
    # The desktop's link opener: notes what it was given.
    opener = os.path.join(root, "bin")
    os.makedirs(opener)
    opened = os.path.join(root, "opened.txt")
    with open(os.path.join(opener, "xdg-open"), "w") as f:
        f.write(f"#!/bin/sh\necho \"$1\" >> {opened}\n")
    os.chmod(os.path.join(opener, "xdg-open"), 0o755)
    try:
        for language, update, label in (("zh_CN", "更新", "zh"), ("en_US", "Update", "en")):
            step = f"app update {label}"
            home = fresh_home(root, service, f"app-{label}", language, app_updates=True)
            program = road.Program(display, home, f"app-{label}")
            program.env["SSL_CERT_FILE"] = service.cert
            program.env["PATH"] = opener + os.pathsep + program.env.get("PATH", os.environ["PATH"])
            try:
                program.start()
                page = start_page(program, step)
                program.main_id = page[0]
                button = panel.wait_button(program, step, update, timeout=60)
                shown = dialog_texts(program, step)
                if "5.7.0" not in shown or APP_NOTES not in shown:
                    raise StepFailed(f"{step}: the prompt does not name 5.7.0 with its notes: {shown[:400]}")
                program.display.shot(whole(page), f"10-{label}-app-update")
                panel.answer(program, step, button)
                panel.wait_until(step, lambda: os.path.exists(opened) and service.app_link in open(opened).read(),
                                 "the download page was not opened", 10, program)
                time.sleep(2)
                others = [w for w in program.display.windows(program.proc.pid) if w[0] != program.main_id]
                if others:
                    raise StepFailed(f"{step}: another window came after the update button: {dialog_texts(program, step)[:300]}")
                if not service.queries or service.queries[-1]["user_version_string"] != OLD_FIRMWARE:
                    raise StepFailed(f"{step}: the scanner's firmware was not asked about")
                if any(t.startswith("立即更新") or t == "Update now" for t in panel.texts(program, step)):
                    raise StepFailed(f"{step}: the firmware the scanner runs was offered")
                os.remove(opened)
                program.check_stderr(step)
            except StepFailed as e:
                road.failed_shot(display, str(e).split(":")[0])
                raise
            finally:
                panel.end(program)
    finally:
        service.close()


def main():
    failed = road.run_roads("naloscan-firmware-", [("firmware", run_road), ("app update", run_app_update)])
    return road.verdict(failed, "firmware upgrade end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
