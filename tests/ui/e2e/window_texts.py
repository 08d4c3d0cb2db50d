#!/usr/bin/python3
"""The texts a running program shows, read from outside through the
accessibility bus (the program started with QT_ACCESSIBILITY=1 on the same
D-Bus session).

    window_texts.py PID                  the showing windows
    window_texts.py PID --popup SECONDS  the next pop-up menu that shows
    window_texts.py PID --press NAME     presses the showing button NAME
    window_texts.py PID --serve          answers requests over one connection

The first prints one JSON list of the program's showing windows; each window
is a tree of {"role", "name", "enabled", "text", "children"} with only the
nodes that are showing (menus and combo boxes keep their entries, shown or
not). A pop-up menu is not among the windows: --popup prints "ready" once it
listens, then the tree of the first pop-up menu of the program that shows
within SECONDS (exit 3 without one). --press exits 4 when no showing button
has the name. --serve reads one JSON request a line and answers each with
one JSON line: {"texts": true} the windows as above, {"where": [ROLE, ...]}
{ROLE: [[name, x, y, width, height], ...]} of the showing nodes on the
screen (with "within": [x, y, width, height] only from nodes that reach into
that part of the screen); an error as {"error": TEXT}. Each answer is read
afresh: nothing is kept from one request to the next but the connection.
Runs on the system's Python, where the accessibility bindings live.
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Subtrees deeper or larger than this are cut (a list of thousands of rows
# says nothing more).
MAX_DEPTH = 40
MAX_CHILDREN = 400


# Nodes whose entries are read whether shown or not: a closed menu or combo
# box still offers them.
KEEPS_ENTRIES = ("combo box", "menu", "menu item", "popup menu", "menu bar")


def node(acc, depth, kept=False):
    """The tree below acc: showing nodes only, and every entry of menus and combo boxes."""
    try:
        # What the bindings keep of an object from an earlier request is read again.
        acc.clear_cache()
        role = acc.get_role_name()
        name = acc.get_name() or ""
        states = acc.get_state_set()
    except Exception:  # the object went away while it was read
        return None
    if not kept and not states.contains(Atspi.StateType.SHOWING):
        return None
    out = {"role": role, "name": name,
           "enabled": states.contains(Atspi.StateType.ENABLED) or states.contains(Atspi.StateType.SENSITIVE)}
    try:
        if "Text" in acc.get_interfaces():
            content = Atspi.Text.get_text(acc, 0, min(Atspi.Text.get_character_count(acc), 2000))
            if content and content != name:
                out["text"] = content
    except Exception:
        pass
    children = []
    if depth < MAX_DEPTH:
        try:
            count = min(acc.get_child_count(), MAX_CHILDREN)
        except Exception:
            count = 0
        keep = kept or role in KEEPS_ENTRIES
        for i in range(count):
            try:
                child = acc.get_child_at_index(i)
            except Exception:
                continue
            sub = node(child, depth + 1, keep) if child is not None else None
            if sub is not None:
                children.append(sub)
    if children:
        out["children"] = children
    return out


def program_windows(pid):
    """The program's top-level accessibles; it registers on the bus a moment after its first window."""
    desktop = Atspi.get_desktop(0)
    context = GLib.MainContext.default()
    for _ in range(100):
        # The list of programs is cached: read it afresh each time.
        while context.pending():
            context.iteration(False)
        desktop.clear_cache()
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            try:
                if app is None or app.get_process_id() != pid:
                    continue
            except Exception:
                continue
            return [w for w in (app.get_child_at_index(j) for j in range(app.get_child_count())) if w is not None]
        time.sleep(0.2)
    return None


def dump(pid):
    windows = program_windows(pid)
    if windows is None:
        print(f"no program with process {pid} on the accessibility bus", file=sys.stderr)
        return 2
    json.dump([t for t in (node(w, 0) for w in windows) if t is not None], sys.stdout, ensure_ascii=False)
    return 0


def popup(pid, seconds):
    """Prints "ready", waits up to seconds for a pop-up menu of pid to show and prints the tree of the first
    as JSON (exit 3 without one)."""
    found = []

    def shown(event):
        try:
            source = event.source
            if event.detail1 != 1 or source.get_process_id() != pid or source.get_role_name() != "popup menu":
                return
            tree = node(source, 0)
        except Exception:
            return
        if tree is not None and not found:
            found.append(tree)
            Atspi.event_quit()

    listener = Atspi.EventListener.new(shown)
    listener.register("object:state-changed:showing")
    print("ready", flush=True)
    GLib.timeout_add(int(seconds * 1000), lambda: Atspi.event_quit() or False)
    Atspi.event_main()
    if not found:
        print(f"no pop-up menu of process {pid} showed within {seconds} s", file=sys.stderr)
        return 3
    json.dump(found[0], sys.stdout, ensure_ascii=False)
    return 0


def press(pid, name):
    def find(acc, depth):
        try:
            states = acc.get_state_set()
            if not states.contains(Atspi.StateType.SHOWING):
                return None
            if acc.get_role_name() == "push button" and acc.get_name() == name:
                return acc
            for i in range(min(acc.get_child_count(), MAX_CHILDREN)):
                child = acc.get_child_at_index(i)
                hit = find(child, depth + 1) if child is not None and depth < MAX_DEPTH else None
                if hit is not None:
                    return hit
        except Exception:
            return None
        return None

    for window in program_windows(pid) or []:
        button = find(window, 0)
        if button is not None:
            button.get_action_iface().do_action(0)
            return 0
    print(f"no showing button '{name}'", file=sys.stderr)
    return 4


def where_in(windows, roles, within=None, own_window=False):
    """{role: [[name, x, y, w, h], ...]} of the showing nodes of the roles in the windows, on the screen; with
    within (x, y, w, h) only below nodes that reach into that part of the screen (fewer questions to a busy
    program); with own_window as well only in the windows that lie inside that part (a window's own nodes,
    not those of a larger window behind it)."""
    out = {role: [] for role in roles}

    def outside(box):
        x, y, w, h = within
        return box.x >= x + w or box.y >= y + h or box.x + box.width <= x or box.y + box.height <= y

    def visit(acc, depth):
        try:
            acc.clear_cache()
            if not acc.get_state_set().contains(Atspi.StateType.SHOWING):
                return
            role = acc.get_role_name()
            count = acc.get_child_count()
            box = None
            if role in out or (within and count and depth > 0):
                box = Atspi.Component.get_extents(acc, Atspi.CoordType.SCREEN)
                if within and outside(box):
                    return
            if role in out:
                out[role].append([acc.get_name() or "", box.x, box.y, box.width, box.height])
            for i in range(min(count, MAX_CHILDREN)):
                child = acc.get_child_at_index(i)
                if child is not None and depth < MAX_DEPTH:
                    visit(child, depth + 1)
        except Exception:
            return

    def inside(window):
        try:
            box = Atspi.Component.get_extents(window, Atspi.CoordType.SCREEN)
        except Exception:
            return False
        x, y, w, h = within
        return box.x >= x - 2 and box.y >= y - 2 and box.x + box.width <= x + w + 2 and box.y + box.height <= y + h + 2

    for window in windows:
        if own_window and within and not inside(window):
            continue
        visit(window, 0)
    return out


def serve(pid):
    """One answer line for each request line, until standard input ends."""
    for line in sys.stdin:
        try:
            request = json.loads(line)
            windows = program_windows(pid)
            if windows is None:
                answer = {"error": f"no program with process {pid} on the accessibility bus"}
            elif "where" in request:
                answer = where_in(windows, request["where"], request.get("within"), request.get("own_window", False))
            else:
                answer = [t for t in (node(w, 0) for w in windows) if t is not None]
        except Exception as e:  # a broken request or bus: said, and the next one is served
            answer = {"error": repr(e)}
        print(json.dumps(answer, ensure_ascii=False), flush=True)
    return 0


def main():
    pid = int(sys.argv[1])
    if len(sys.argv) > 2 and sys.argv[2] == "--serve":
        return serve(pid)
    if len(sys.argv) > 3 and sys.argv[2] == "--popup":
        return popup(pid, float(sys.argv[3]))
    if len(sys.argv) > 3 and sys.argv[2] == "--press":
        return press(pid, sys.argv[3])
    return dump(pid)


if __name__ == "__main__":
    sys.exit(main())
