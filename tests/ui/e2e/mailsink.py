#!/usr/bin/env python3
"""A mail server for the roads: SMTP with TLS from the first byte on a loopback port, the certificate made
for the run (openssl, EC P-256, for 127.0.0.1 and localhost). It takes LOGIN authentication and records
every mail handed to it; its mode, switched between sends, makes it refuse the login or fall silent.

    sink = MailSink(folder)          # starts at once on 127.0.0.1, a free port
    sink.port, sink.ca_file          # for the program's settings
    sink.mode = "deliver" | "refuse-login" | "silent"
    sink.mails                       # [{"login", "password", "mail_from", "rcpt_to", "data"}], delivered only
    sink.connections                 # connections accepted
    sink.close()
"""
import asyncio
import base64
import os
import ssl
import subprocess
import threading


def make_certificate(folder):
    """A self-signed certificate for 127.0.0.1 and localhost and its key, as two PEM files."""
    cert, key = os.path.join(folder, "sink-cert.pem"), os.path.join(folder, "sink-key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
                   check=True, capture_output=True)
    return cert, key


class MailSink:
    def __init__(self, folder):
        self.ca_file, key = make_certificate(folder)
        self.context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        self.context.load_cert_chain(self.ca_file, key)
        self.mode = "deliver"
        self.mails = []
        self.logins = []
        self.connections = 0
        self.loop = asyncio.new_event_loop()
        started = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(started,), daemon=True)
        self.thread.start()
        started.wait(10)

    def _run(self, started):
        asyncio.set_event_loop(self.loop)
        self.server = self.loop.run_until_complete(
            asyncio.start_server(self._serve, "127.0.0.1", 0, ssl=self.context))
        self.port = self.server.sockets[0].getsockname()[1]
        started.set()
        self.loop.run_forever()

    def close(self):
        def stop():
            self.server.close()
            self.loop.stop()
        self.loop.call_soon_threadsafe(stop)
        self.thread.join(10)

    async def _serve(self, reader, writer):
        self.connections += 1
        mode = self.mode
        mail = {}

        async def say(line):
            writer.write(line.encode() + b"\r\n")
            await writer.drain()

        async def line():
            got = await reader.readline()
            if not got:
                raise ConnectionError("closed")
            return got.rstrip(b"\r\n")

        try:
            await say("220 sink ESMTP")
            if mode == "silent":
                while await reader.read(65536):
                    pass
                return
            while True:
                command = await line()
                verb = command.upper()
                if verb.startswith((b"EHLO", b"HELO")):
                    await say("250-sink")
                    await say("250 AUTH LOGIN")
                elif verb.startswith(b"AUTH LOGIN"):
                    rest = command[10:].strip()
                    if not rest:
                        await say("334 VXNlcm5hbWU6")
                        rest = await line()
                    await say("334 UGFzc3dvcmQ6")
                    password = await line()
                    mail["login"] = base64.b64decode(rest).decode()
                    mail["password"] = base64.b64decode(password).decode()
                    self.logins.append((mail["login"], mail["password"]))
                    if mode == "refuse-login":
                        await say("535 5.7.8 authentication failed")
                    else:
                        await say("235 2.7.0 ok")
                elif verb.startswith(b"MAIL FROM:"):
                    mail["mail_from"] = command.split(b"<", 1)[1].split(b">", 1)[0].decode()
                    await say("250 2.1.0 ok")
                elif verb.startswith(b"RCPT TO:"):
                    mail["rcpt_to"] = command.split(b"<", 1)[1].split(b">", 1)[0].decode()
                    await say("250 2.1.5 ok")
                elif verb == b"DATA":
                    await say("354 go ahead")
                    data = []
                    while True:
                        text = await line()
                        if text == b".":
                            break
                        data.append(text[1:] if text.startswith(b"..") else text)
                    mail["data"] = b"\r\n".join(data) + b"\r\n"
                    self.mails.append(dict(mail))
                    await say("250 2.0.0 queued")
                elif verb == b"QUIT":
                    await say("221 2.0.0 bye")
                    return
                else:
                    await say("250 ok")
        except (ConnectionError, ssl.SSLError, OSError):
            pass
        finally:
            writer.close()
