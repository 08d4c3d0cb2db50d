#!/usr/bin/python3
"""The entries of the next pop-up menu a running program shows, with their places on the screen, read from
outside through the accessibility bus (the program started with QT_ACCESSIBILITY=1 on the same D-Bus
session):

    menu_items.py PID SECONDS

Prints "ready" once it listens, then one JSON list of the entries of the first pop-up menu of the program
that shows within SECONDS: [name, enabled, showing, x, y, width, height] each, in menu order (separators
left out); exit 3 without one. Runs on the system's Python, where the accessibility bindings live.
"""
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import window_texts  # noqa: E402  (beside this script)


def entries(menu):
    out = []
    for i in range(menu.get_child_count()):
        item = menu.get_child_at_index(i)
        if item is None or item.get_role_name() == "separator":
            continue
        states = item.get_state_set()
        box = Atspi.Component.get_extents(item, Atspi.CoordType.SCREEN)
        out.append([item.get_name() or "",
                    states.contains(Atspi.StateType.ENABLED) or states.contains(Atspi.StateType.SENSITIVE),
                    states.contains(Atspi.StateType.SHOWING) and box.width > 0 and box.height > 0,
                    box.x, box.y, box.width, box.height])
    return out


def main():
    return window_texts.popup(int(sys.argv[1]), float(sys.argv[2]), entries)


if __name__ == "__main__":
    sys.exit(main())
