#!/usr/bin/env python3
"""The project panel's frame list through the real program, driven as a person would (keys and mouse
through an Xvfb of our own), on a project the generator writes:

    frames_e2e.py PROGRAM SHOTS_FOLDER GENERATOR [chinese|english ...]

GENERATOR (naloscan_panelproject, called with "frames") writes "Scan F", a full-field colour scan with its
frames and fused cloud, and "Scan M", a marker-framework scan of frames only. One program start per
language checks:

- Scan F chosen, its keyframe button: the frame list opens on whole-cloud editing, one row per frame;
- a row clicked draws that frame alone, seen from its camera and framed whole: the 3-D view turns and shows
  little but the chosen frame's colour;
- the last row chosen, next: row 0 is chosen;
- play: the replay steps through the rows and stops on the last one;
- three frames deleted by their delete cells, Ctrl+Z brings the last one back, the list left with 保存: the
  scan's frame journal on disk marks exactly two frames invalid, and the list opened again lists every
  frame but those two;
- one more frame deleted and the list left with 不保存: the journal and the list are as they were.

The same start then runs the global-marker library's steps (library_steps.py) on the
project's model page. The road set to English runs the same checks with the English texts and finds no
Han character in the main window; it is run by hand for its screenshots. Without road names both run.

Screenshots land in SHOTS_FOLDER; a failed check leaves "failed-..." there. The X server, the program's
per-user folders and the window texts are those of the scan road (scan_e2e.py), the project's opening and
its rows those of the panel road (panel_e2e.py), the 3-D view's reading that of the edit road
(edit_e2e.py).
"""
import json
import os
import struct
import subprocess
import sys
import time

ROADS = ("chinese", "english")
if len(sys.argv) < 4 or any(r not in ROADS for r in sys.argv[4:]):
    sys.exit(__doc__)
GENERATOR = os.path.realpath(sys.argv[3])
CHOSEN = sys.argv[4:] or list(ROADS)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The edit road first: it reads the arguments before the panel road shortens them.
import edit_e2e as edit  # noqa: E402
import panel_e2e as panel  # noqa: E402
import scan_e2e as road  # noqa: E402
from scan_e2e import StepFailed, note, whole  # noqa: E402

LANGUAGE = {"chinese": "zh_CN", "english": "en_US"}
TEXTS = {
    "chinese": {"next": "下一帧", "play": "播放扫描过程", "save": "保存", "discard": "不保存"},
    "english": {"next": "Next frame", "play": "Play the scan", "save": "Save", "discard": "Don't Save"},
}
T = TEXTS["chinese"]
SCAN = "Scan F"
# The names the scan engine gives the frames.
FRAME_PREFIX = "frame_"
# With one frame chosen, the share of what the 3-D view shows in the chosen frames' colour grows by at least this
# much over the whole cloud's (the frames' camera pictures stay).
ONE_FRAME_ALONE = 0.3


def generate(home):
    folder = os.path.join(home, "projects", "frames")
    run = subprocess.run([GENERATOR, folder, "frames"], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        raise StepFailed(f"generator: {run.stderr.strip()[-600:]}")
    summary = json.loads(run.stdout.strip().splitlines()[-1])
    summary["nodes"] = {n["name"]: n for n in summary["nodes"]}
    summary["folder"] = folder
    return summary


def invalid_frames(node):
    """The (fusion id, frame id) of the frames the scan's frame journal marks invalid (the last record of
    a frame counts; a removed frame is gone)."""
    path = os.path.join(node["folder"], "cache", "frame_journal.bin")
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"NSFJ":
        raise StepFailed(f"{path} is no frame journal")
    frames = {}
    at = 8
    while at + 12 <= len(data):
        kind, _, length = struct.unpack_from("<HHI", data, at + 4)
        payload = data[at + 12: at + 12 + length]
        if kind == 1:
            fusion, frame = struct.unpack_from("<ii", payload, 0)
            frames[(fusion, frame)] = payload[14]
        elif kind == 2:
            frames.pop(struct.unpack_from("<ii", payload, 0), None)
        elif kind == 3:
            fusion = struct.unpack_from("<i", payload, 0)[0]
            frames = {k: v for k, v in frames.items() if k[0] != fusion}
        at += 12 + length + 4
    return sorted(k for k, flag in frames.items() if flag == 0)


# ---- the frame list

def frame_rows(program):
    """The frame table's name cells [name, x, y, w, h], top to bottom."""
    found = road.where_many(program, ("table cell",), within=panel.LEFT_DOCK)["table cell"]
    return sorted([c for c in found if c[0].startswith(FRAME_PREFIX)], key=lambda c: c[2])


def names(rows):
    return [r[0] for r in rows]


def row_chosen(program, cell):
    rgb = panel.pixels(program, (cell[1] + cell[3] - 10, cell[2] + cell[4] // 2, 1, 1))
    return all(abs(rgb[i] - panel.SELECTED_RED[i]) < 40 for i in range(3))


def chosen_rows(program):
    return [r[0] for r in frame_rows(program) if row_chosen(program, r)]


def wait_chosen(program, step, wanted, timeout=10):
    seen = []
    panel.wait_until(step, lambda: seen.__setitem__(slice(None), chosen_rows(program)) or seen == wanted,
                     f"the chosen rows are {seen}, not {wanted}", timeout, program)


def dock_button(program, step, name, timeout=20):
    return panel.wait_button(program, step, name, timeout=timeout, in_dialog=False, within=panel.LEFT_DOCK)


def open_list(program, w, step):
    """Scan F's keyframe button (the cell right of its name in its row); the frame rows once listed. After
    leaving a list the program reloads the scan behind a dialog: the button is pressed once no dialog shows
    and the program is idle, and once more when a busy program let the press pass."""
    rows = []
    for attempt in range(2):
        panel.wait_until(step, lambda: not panel.popup_windows(program, w), "a dialog stays open", 30, program)
        program.wait_quiet(0.8)
        panel.click_row(program, SCAN)
        panel.close_guide_tips(program, w)
        name_cell, row = panel.row_cells(program, SCAN)
        after = [c for c in row if c[1] > name_cell[1]]
        if not after:
            raise StepFailed(f"{step}: no keyframe button beside {SCAN}")
        program.display.click(*panel.centre(after[0]))
        try:
            panel.wait_until(step, lambda: rows.__setitem__(slice(None), frame_rows(program)) or rows,
                             "the frame list did not open", 15, program)
            break
        except StepFailed:
            if attempt == 1:
                raise
            note(f"{step}: the keyframe button was not taken; pressed again")
    # The list opens on whole-cloud editing: no row chosen.
    time.sleep(0.5)
    chosen = chosen_rows(program)
    if chosen:
        program.faults.append(f"{step}: the list opened with rows chosen: {chosen}")
    return frame_rows(program)


def delete_row(program, step, name):
    """Clicks the delete cell of the row and waits until the row is gone."""
    rows = frame_rows(program)
    cell = [r for r in rows if r[0] == name][0]
    found = road.where_many(program, ("table cell",), within=panel.LEFT_DOCK)["table cell"]
    delete = [c for c in found if c[2] == cell[2] and c[1] > cell[1] + cell[3] - 2 and c[3] >= 30]
    if not delete:
        raise StepFailed(f"{step}: no delete cell in the row {name}")
    program.display.click(*panel.centre(delete[0]))
    panel.wait_until(step, lambda: name not in names(frame_rows(program)), f"the row {name} stays", 15, program)


def quit_list(program, step, answer_text, shot=None):
    """The scan's name button leaves the list; answer_text answers the question (None: none is asked),
    shot names its screenshot. Waits for the model page."""
    button = dock_button(program, step, SCAN)
    program.display.click(*panel.centre(button))
    if answer_text is not None:
        chosen = panel.wait_button(program, step, answer_text, timeout=20)
        if shot:
            program.display.shot((0, 0, road.SCREEN[0], road.SCREEN[1]), shot)
            if program.language == "english":
                road.check_no_han(program, f"{step}: the quit question")
        panel.answer(program, step, chosen)
    panel.wait_until(step, lambda: not frame_rows(program), "the frame list stays", 60, program)
    panel.row_cells(program, SCAN, timeout=20)


def frame_coloured_share(program, w):
    """Share of the model pixels in the 3-D view's middle drawn in the colour of chosen frames (green)."""
    model, _ = edit.view_model_pixels(program, w)
    return sum(g > 2 * max(r, b) + 20 for r, g, b in model) / max(1, len(model))


def whole_and_one(program, w, step):
    rows = open_list(program, w, step)
    program.display.shot(whole(w), "01-list-whole-cloud")
    time.sleep(1.0)
    whole_share = edit.view_model_share(program, w)
    whole_green = frame_coloured_share(program, w)
    program.display.click(*panel.centre(rows[2]))
    wait_chosen(program, step, [rows[2][0]])
    # The view turns to the chosen frame, seen from its camera and framed whole, and draws it alone: its points
    # in the chosen frames' colour, the rest of the cloud hidden.
    share = [whole_share]
    panel.wait_until(step, lambda: share.__setitem__(0, edit.view_model_share(program, w)) or
                     abs(share[0] - whole_share) > 0.01,
                     f"the view stays as it was ({share[0]:.3f} of its middle)", 15, program)
    time.sleep(0.5)
    one = edit.view_model_share(program, w)
    if one < 0.02:
        raise StepFailed(f"{step}: the chosen frame covers only {one:.3f} of the view's middle")
    alone = frame_coloured_share(program, w)
    program.display.shot(whole(w), "02-list-one-frame")
    if alone < whole_green + ONE_FRAME_ALONE:
        raise StepFailed(f"{step}: only {alone:.2f} of what the view shows is in the chosen frames' colour "
                         f"({whole_green:.2f} with the whole cloud)")
    note(f"{step}: {len(rows)} rows; one frame covers {one:.3f} of the view's middle ({alone:.2f} of it in the "
         f"frame colour, {whole_green:.2f} before), the whole cloud {whole_share:.3f}")
    return rows


def wrap_and_replay(program, w, step, rows):
    program.display.click(*panel.centre(rows[-1]))
    wait_chosen(program, step, [rows[-1][0]])
    program.display.click(*panel.centre(dock_button(program, step, T["next"])))
    wait_chosen(program, step, [rows[0][0]])
    note(f"{step}: next on the last row chose row 0")

    program.display.click(*panel.centre(dock_button(program, step, T["play"])))
    # The replay runs for about two seconds: the picture is taken while it runs, without waiting for a reading
    # of the window (slow on a busy machine) to show the pause button first.
    time.sleep(0.6)
    program.display.shot(whole(w), "03-list-replay")
    # 160 ms a row; the drawing of each frame may slow a busy machine down.
    panel.wait_until(step, lambda: chosen_rows(program) == [rows[-1][0]] and
                     any(b[0] == T["play"] for b in road.where_many(program, ("push button",),
                                                                   within=panel.LEFT_DOCK)["push button"]),
                     "the replay did not end on the last row", 10 + len(rows) * 0.5, program)
    note(f"{step}: the replay stopped on the last row")


def delete_save_discard(program, w, summary, step, rows):
    node = summary["nodes"][SCAN]
    before = invalid_frames(node)
    listed = names(rows)
    deleted = [listed[1], listed[2], listed[4]]
    for name in deleted:
        delete_row(program, step, name)
    program.display.key("ctrl+z")
    panel.wait_until(step, lambda: deleted[-1] in names(frame_rows(program)),
                     f"Ctrl+Z did not bring {deleted[-1]} back", 15, program)
    quit_list(program, step, T["save"], "04-quit-question")
    after = invalid_frames(node)
    if len(after) != len(before) + 2:
        raise StepFailed(f"{step}: the journal marks {after} invalid, before {before}")
    again = names(open_list(program, w, step))
    if again != [n for n in listed if n not in deleted[:2]]:
        raise StepFailed(f"{step}: the list opened again shows {again}, not {listed} without {deleted[:2]}")
    note(f"{step}: {deleted[:2]} invalid on disk, {deleted[-1]} kept")

    delete_row(program, step, again[0])
    quit_list(program, step, T["discard"])
    if invalid_frames(node) != after:
        raise StepFailed(f"{step}: {T['discard']} changed the journal: {invalid_frames(node)}, before {after}")
    if names(open_list(program, w, step)) != again:
        raise StepFailed(f"{step}: {T['discard']} changed the list")
    quit_list(program, step, None)
    note(f"{step}: {T['discard']} left the frames as they were")


def library_steps(program, language, summary):
    import library_steps as steps  # noqa: E402
    steps.run(language, summary["folder"], road.SHOTS, program)


def run_road(display, root, language):
    global T
    T = TEXTS[language]
    label = f"frames-{language}"
    home = panel.fresh_home(root, label, LANGUAGE[language])
    summary = generate(home)
    program = road.Program(display, home, label)
    program.language = language
    began = time.monotonic()
    try:
        w = panel.open_project(program, summary, "open the project")
        rows = whole_and_one(program, w, "whole cloud and one frame")
        wrap_and_replay(program, w, "next and replay", rows)
        delete_save_discard(program, w, summary, "delete, save and discard", rows)
        if language == "english":
            road.check_no_han(program, "the main window in English")
        library_steps(program, language, summary)
        program.check_stderr(label)
        note(f"{label}: {time.monotonic() - began:.1f} s in the program")
    except StepFailed as e:
        road.failed_shot(display, str(e).split(":")[0])
        raise
    finally:
        panel.end(program)


def main():
    began = time.monotonic()
    runs = [(name, lambda display, root, name=name: run_road(display, root, name)) for name in CHOSEN]
    failed = road.run_roads("naloscan-frames-e2e-", runs)
    note(f"{' and '.join(CHOSEN)} took {time.monotonic() - began:.1f} s")
    return road.verdict(failed, "frame list end to end: ok")


if __name__ == "__main__":
    sys.exit(main())
