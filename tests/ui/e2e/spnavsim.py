#!/usr/bin/env python3
"""A stand-in for the 3-D mouse daemon (spacenavd) on a unix socket of the road's own, speaking the daemon's
socket protocol as libspnav expects it: a client opens with a 4-byte protocol question (0x7faa55nn), answered
with the protocol version 1; events go out as eight native 32-bit integers each (0: motion x y z rx ry rz
period in ms; 1 press and 2 release: the button number; 3 device change: op 0 added, 1 removed). Later requests
of a client are read and dropped. Every answered client gets every event.

    daemon = SpnavSim(path); daemon.start(); daemon.motion((0, 0, 0), (0, 200, 0), 10); daemon.stop()
"""
import os
import select
import socket
import struct
import threading
import time

PACKET = struct.Struct("=8i")
VERSION = struct.Struct("=i")


class SpnavSim:
    def __init__(self, path):
        self.path = path
        self.server = None
        self.thread = None
        self.lock = threading.Lock()
        self.clients = {}  # socket -> bytes of the question read so far, None once answered
        self.running = False
        self.answered = 0  # clients told the protocol, over the daemon's life

    def start(self):
        if os.path.exists(self.path):
            os.unlink(self.path)
        self.server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.server.bind(self.path)
        self.server.listen(4)
        self.running = True
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        return self

    def stop(self):
        """The daemon ends: its clients' connections and its socket go."""
        self.running = False
        if self.thread is not None:
            self.thread.join(5)
            self.thread = None
        with self.lock:
            for client in list(self.clients):
                client.close()
            self.clients.clear()
        if self.server is not None:
            self.server.close()
            self.server = None
            if os.path.exists(self.path):
                os.unlink(self.path)

    def has_client(self):
        with self.lock:
            return any(state is None for state in self.clients.values())

    def send(self, *values):
        """One event to every answered client; how many got it."""
        packet = PACKET.pack(*values)
        sent = 0
        with self.lock:
            for client, state in list(self.clients.items()):
                if state is None:
                    try:
                        client.sendall(packet)
                        sent += 1
                    except OSError:
                        client.close()
                        del self.clients[client]
        return sent

    def motion(self, t, r, period):
        return self.send(0, *t, *r, period)

    def button(self, number, press):
        return self.send(1 if press else 2, number, 0, 0, 0, 0, 0, 0)

    def device(self, added):
        return self.send(3, 0 if added else 1, 0, 0, 0, 0, 0, 0)

    def stream(self, t, r, count, rate=100):
        """count motion events at rate per second, each with its period, while the daemon runs; the number
        sent to a client."""
        period = int(round(1000 / rate))
        sent = 0
        start = time.monotonic()
        for i in range(count):
            if not self.running:
                break
            sent += self.motion(t, r, period) > 0
            delay = start + (i + 1) / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        return sent

    def _serve(self):
        while self.running:
            with self.lock:
                watched = [self.server] + list(self.clients)
            try:
                ready, _, _ = select.select(watched, [], [], 0.02)
            except (OSError, ValueError):
                continue
            for s in ready:
                if s is self.server:
                    client, _ = self.server.accept()
                    with self.lock:
                        self.clients[client] = b""
                    continue
                with self.lock:
                    if s not in self.clients:
                        continue
                    try:
                        data = s.recv(256)
                    except OSError:
                        data = b""
                    if not data:
                        s.close()
                        del self.clients[s]
                        continue
                    state = self.clients[s]
                    if state is None:
                        continue  # later requests are dropped
                    state += data
                    if len(state) >= 4:
                        s.sendall(VERSION.pack(1))
                        self.clients[s] = None
                        self.answered += 1
                    else:
                        self.clients[s] = state
