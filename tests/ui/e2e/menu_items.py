#!/usr/bin/python3
"""The entries of every pop-up menu a running program shows, with their places on the screen, read from
outside through the accessibility bus (the program started with QT_ACCESSIBILITY=1 on the same D-Bus
session):

    menu_items.py PID

Prints "ready" once it listens, then, on a line of its own for every pop-up menu of the program that
shows, one JSON list of its entries: [name, enabled, showing, x, y, width, height] each, in menu order
(separators left out); until it is ended. One listener serves a whole program start, so that no menu
shows before the program has heard of it. Runs on the system's Python, where the accessibility bindings
live.

The program reads the listeners once, as it comes onto the accessibility bus, and from then on is told of
new ones. A listener registered while it comes on (the listener's own start brings the bus up, and an
idle program comes on at once) is heard neither way: the program then sends no event in the whole start.
So the listener waits until the program is on the bus and answers there, then registers.
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# The program comes onto the bus once its event loop runs; a start under the sanitizers takes a while.
ON_BUS_TIMEOUT = 60


def entries(menu):
    # A listener that stays keeps what it read of a menu shown before: the
    # menu and each entry are read afresh.
    menu.clear_cache()
    out = []
    for i in range(menu.get_child_count()):
        item = menu.get_child_at_index(i)
        if item is None:
            continue
        item.clear_cache()
        if item.get_role_name() == "separator":
            continue
        states = item.get_state_set()
        box = Atspi.Component.get_extents(item, Atspi.CoordType.SCREEN)
        out.append([item.get_name() or "",
                    states.contains(Atspi.StateType.ENABLED) or states.contains(Atspi.StateType.SENSITIVE),
                    states.contains(Atspi.StateType.SHOWING) and box.width > 0 and box.height > 0,
                    box.x, box.y, box.width, box.height])
    return out


def on_bus(pid):
    """Whether the program came onto the accessibility bus within ON_BUS_TIMEOUT seconds."""
    desktop = Atspi.get_desktop(0)
    context = GLib.MainContext.default()
    end = time.monotonic() + ON_BUS_TIMEOUT
    while time.monotonic() < end:
        # The list of programs is cached: read it afresh each time.
        while context.pending():
            context.iteration(False)
        desktop.clear_cache()
        for i in range(desktop.get_child_count()):
            try:
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == pid:
                    # A question the program answers itself, on the thread that brings it on: by the answer
                    # it has read the listeners and listens for new ones.
                    app.clear_cache()
                    app.get_child_count()
                    return True
            except Exception:  # a program that left the bus meanwhile
                continue
        time.sleep(0.1)
    return False


def stream(pid):
    def shown(event):
        try:
            source = event.source
            if event.detail1 != 1 or source.get_process_id() != pid or source.get_role_name() != "popup menu":
                return
            print(json.dumps(entries(source), ensure_ascii=False), flush=True)
        except Exception:  # the menu closed while it was read
            return

    if not on_bus(pid):
        print(f"no program with process {pid} on the accessibility bus", file=sys.stderr)
        return 2
    listener = Atspi.EventListener.new(shown)
    listener.register("object:state-changed:showing")
    print("ready", flush=True)
    Atspi.event_main()
    return 0


def main():
    return stream(int(sys.argv[1]))


if __name__ == "__main__":
    sys.exit(main())
