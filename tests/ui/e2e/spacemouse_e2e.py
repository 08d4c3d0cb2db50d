#!/usr/bin/env python3
"""The 3-D mouse through the real program, with a simulated daemon (spnavsim.py) on a socket of the road's own
that the program finds through SPNAV_SOCKET, as libspnav reads it:

    spacemouse_e2e.py PROGRAM SHOTS_FOLDER

The model file of the selection road (pig.stl of Debian's libcgal-dev data) is opened from the command line.
In one program start, in Chinese:

- no daemon yet: the program opens the model and runs as before; the log says once that no daemon is there;
- the daemon comes: the program connects within the 2 s it looks again; a turn of the cap about its vertical
  axis turns the view about the model's centre: the picture changes, the model's centre on the screen stays;
  the same turn back brings the picture back;
- a rectangle selection deleted (M, drag, Delete); button 0 (Undo) brings the model back as it was, button 1
  (Redo) takes the part away again;
- the daemon ends in the middle of a turn: the view stops, the notice "3D鼠标连接已断开" shows, keys still work
  (Ctrl+Z brings the part back);
- the daemon back: the program connects again and a turn moves the view;
- the window's close button and the save prompt's "save" end the program with 0.
Screenshots land in SHOTS_FOLDER; the program's stderr must hold no sanitizer report.
"""
import os
import sys
import threading
import time

if len(sys.argv) != 3:
    sys.exit(__doc__)
# The selection road (and the roads it builds on) read PROGRAM and SHOTS_FOLDER from the command line.
sys.argv = sys.argv[:3] + ["chinese"]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import select_e2e as sel  # noqa: E402
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402
from spnavsim import SpnavSim  # noqa: E402

NOTICE = "3D鼠标连接已断开"
# A turn: this deflection about the device's vertical axis, RATE events a second, each with its period;
# the program turns 120 degrees a second at full deflection (350): 200 for 0.5 s is about 34 degrees.
TURN = 200
RATE = 100
TURN_EVENTS = 50
# The model's centre on the screen (its pixels' centroid) may move by this share of the model's width and
# height during a turn about it: the outline changes as the model turns, the centre it turns about does not.
CENTRE_SHARE = 0.12
# A turn changes at least this share of the judged pixels.
TURNED_SHARE = 0.05


def centroid(view, picture):
    xs = ys = n = 0
    for x, y in picture.points():
        if view.is_model(picture.at(x, y)):
            xs += x
            ys += y
            n += 1
    if n < 500:
        raise StepFailed(f"only {n} model pixels in the view")
    return xs / n, ys / n


def wait_connected(program, step, count):
    program.wait_log(step, r"3-D mouse: connected to the daemon", count=count, timeout=15)


def turn(program, daemon, view, step, sign):
    """A turn of TURN_EVENTS events; the picture once it has settled."""
    before = view.grab()
    sent = daemon.stream((0, 0, 0), (0, sign * TURN, 0), TURN_EVENTS, RATE)
    if sent != TURN_EVENTS:
        raise StepFailed(f"{step}: the daemon reached the program with {sent} of {TURN_EVENTS} events")
    return sel.settled(view, step, lambda p: sel.difference(before, p) > TURNED_SHARE,
                       "the view did not turn", 20, program)


def turn_about_centre(program, w, daemon, view):
    step = "turn"
    first = view.grab()
    cx, cy = centroid(view, first)
    turned = turn(program, daemon, view, step, +1)
    program.display.shot(whole(w), "01-turned")
    tx, ty = centroid(view, turned)
    _, _, bw, bh = view.model_box
    note(f"{step}: the model's centre on the screen from ({cx:.1f}, {cy:.1f}) to ({tx:.1f}, {ty:.1f}), the "
         f"model {bw} x {bh} px, {sel.difference(first, turned):.0%} of the pixels changed")
    if abs(tx - cx) > CENTRE_SHARE * bw or abs(ty - cy) > CENTRE_SHARE * bh:
        raise StepFailed(f"{step}: the model's centre moved from ({cx:.0f}, {cy:.0f}) to ({tx:.0f}, {ty:.0f})")
    # The same turn back: the picture as it was.
    daemon.stream((0, 0, 0), (0, -TURN, 0), TURN_EVENTS, RATE)
    sel.settled(view, f"{step} back", lambda p: sel.difference(first, p) <= sel.SAME_SHARE,
                "the view did not come back", 20, program)
    program.display.shot(whole(w), "02-turned-back")


def buttons_undo_redo(program, w, daemon, view):
    outline, selected = sel.select_rectangle(program, w, view, "rectangle (M)")
    sel.delete_shape(program, w, view, outline, selected, "rectangle: Delete", "03-deleted")
    deleted = view.grab()
    daemon.button(0, True)
    daemon.button(0, False)
    sel.settled(view, "button 0 (Undo)", lambda p: sel.difference(view.first, p) <= sel.SAME_SHARE,
                "the model did not come back", 20, program)
    program.display.shot(whole(w), "04-button0-undo")
    daemon.button(1, True)
    daemon.button(1, False)
    sel.settled(view, "button 1 (Redo)", lambda p: sel.difference(deleted, p) <= sel.SAME_SHARE,
                "the part did not go again", 20, program)
    program.display.shot(whole(w), "05-button1-redo")


def daemon_lost(program, w, daemon, view):
    step = "daemon gone mid-turn"
    streaming = threading.Thread(target=daemon.stream, args=((0, 0, 0), (0, TURN, 0), 400, RATE), daemon=True)
    before = view.grab()
    streaming.start()
    panel.wait_until(step, lambda: sel.difference(before, view.grab()) > 0.01, "the view did not turn", 10,
                     program)
    daemon.stop()
    streaming.join(10)
    program.wait_log(step, r"3-D mouse: the daemon closed the connection", timeout=10)
    sel.wait_shown(program, step, NOTICE, timeout=10)
    program.display.shot(whole(w), "06-daemon-gone")
    # The notice's toast lies over the view: looked at once it has gone (about 3 s). A redraw still on its
    # way may land a moment later on a loaded machine; a view that turns on keeps changing.
    panel.wait_until(step, lambda: not panel.has_text(program, step, NOTICE), "the notice did not go", 15,
                     program)
    sel.settled(view, step, lambda p: True, "the view did not settle", 10, program)
    time.sleep(1.0)
    stopped = view.grab()
    time.sleep(1.0)
    if sel.difference(stopped, view.grab()) > sel.SAME_SHARE / 5:
        raise StepFailed(f"{step}: the view still moves after the daemon went")
    # The keys still work: Ctrl+Z brings the deleted part back.
    sel.press(program, w, "ctrl+z")
    sel.settled(view, f"{step}: Ctrl+Z", lambda p: sel.difference(stopped, p) > 0.001,
                "the view did not change", 20, program)
    program.display.shot(whole(w), "07-keys-work")


def daemon_back(program, w, daemon, view):
    step = "daemon back"
    daemon.start()
    wait_connected(program, step, 2)
    turn(program, daemon, view, step, -1)
    program.display.shot(whole(w), "08-daemon-back")


def run_road(display, root):
    home = panel.fresh_home(root, "spacemouse", "zh_CN")
    stl, _ = sel.extract_model(home)
    socket_path = os.path.join(home, "run", "spnav.sock")
    program = road.Program(display, home, "spacemouse")
    program.env["SPNAV_SOCKET"] = socket_path
    daemon = SpnavSim(socket_path)
    began = time.monotonic()
    try:
        w = sel.open_model(program, "chinese", stl, "open the model, no daemon")
        view = sel.View(program, "open the model, no daemon")
        display.shot(whole(w), "00-opened-no-daemon")
        if program.text().count("3-D mouse: no daemon at") != 1:
            raise StepFailed("no daemon: the log does not say once that no daemon is there")
        if NOTICE in program.text() or panel.has_text(program, "no daemon", NOTICE):
            raise StepFailed("no daemon: a notice shows")
        note(f"no daemon: the program runs ({time.monotonic() - began:.1f} s)")

        daemon.start()
        wait_connected(program, "the daemon comes", 1)
        turn_about_centre(program, w, daemon, view)
        buttons_undo_redo(program, w, daemon, view)
        daemon_lost(program, w, daemon, view)
        daemon_back(program, w, daemon, view)
        program.check_stderr("spacemouse")
        note(f"spacemouse: {time.monotonic() - began:.1f} s up to the close")
        program.quit("quit")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        daemon.stop()
        program.kill()


def main():
    began = time.monotonic()
    failed = road.run_roads("naloscan-spacemouse-e2e-", [("spacemouse", run_road)])
    note(f"the road took {time.monotonic() - began:.1f} s")
    return road.verdict(failed, "3-D mouse end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
