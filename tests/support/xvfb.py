#!/usr/bin/env python3
"""An X server of our own (Xvfb choosing a free display itself).

    xvfb.py WIDTHxHEIGHT COMMAND [ARG ...]

runs COMMAND with DISPLAY on a new Xvfb of that screen size and exits with
its exit code. For test programs that read the screen back: on the X server
the other tests share, a window of another test mapped over theirs would
change what they read.
"""
import os
import subprocess
import sys


def start(width, height):
    """A new Xvfb: (its process, its display name ":N")."""
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
        pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            os.close(read)
            server.wait(10)
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def main(argv):
    if len(argv) < 3 or "x" not in argv[1]:
        sys.exit(__doc__)
    width, height = (int(v) for v in argv[1].split("x", 1))
    server, name = start(width, height)
    try:
        return subprocess.call(argv[2:], env=dict(os.environ, DISPLAY=name))
    finally:
        server.terminate()
        server.wait(10)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
