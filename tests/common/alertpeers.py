#!/usr/bin/env python3
"""The servers the alert tests send to, on 127.0.0.1 only.

smtp PORT DIR [--cert C --key K] [--user U --password P] [--tls]
    An SMTP server (aiosmtpd): with a certificate it offers STARTTLS and requires it (or, with
    --tls, speaks TLS from the start); with a user it requires a login, after TLS only. Every
    message received is written to DIR as N.eml, preceded by "X-Rcpt-To:" lines of its envelope.
http PORT DIR [--status N]
    An HTTP receiver: every POST is written to DIR as N.json ({path, headers, body}) and
    answered with status N (200 unless told).
Prints "ready" once it listens; ends on SIGTERM.
"""
import argparse
import base64
import itertools
import json
import os
import signal
import ssl
import sys
import threading

counter = itertools.count(1)
lock = threading.Lock()


def record(directory, suffix, data):
    with lock:
        n = next(counter)
    tmp = os.path.join(directory, ".%d.tmp" % n)
    with open(tmp, "wb") as f:
        f.write(data)
    os.rename(tmp, os.path.join(directory, "%d.%s" % (n, suffix)))


def run_smtp(args):
    from aiosmtpd.controller import Controller
    from aiosmtpd.smtp import AuthResult, LoginPassword

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            head = "".join("X-Rcpt-To: %s\r\n" % r for r in envelope.rcpt_tos).encode()
            record(args.dir, "eml", head + envelope.original_content)
            return "250 OK"

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        return AuthResult(success=ok, handled=False)

    context = None
    if args.cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)
    kwargs = {}
    if args.user:
        # Over TLS from the first byte aiosmtpd does not count the session as encrypted.
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_require_tls=not args.tls)
    if context and not args.tls:
        kwargs.update(tls_context=context, require_starttls=True)
    controller = Controller(Handler(), hostname="127.0.0.1", port=args.port,
                            ssl_context=context if args.tls else None,
                            server_kwargs=kwargs, ready_timeout=10)
    controller.start()
    return controller.stop


def run_http(args):
    from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            record(args.dir, "json", json.dumps({
                "path": self.path,
                "headers": {k: v for k, v in self.headers.items()},
                "body": base64.b64encode(body).decode(),
            }).encode())
            self.send_response(args.status)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *a):
            pass

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.shutdown


def main():
    p = argparse.ArgumentParser()
    p.add_argument("kind", choices=["smtp", "http"])
    p.add_argument("port", type=int)
    p.add_argument("dir")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--tls", action="store_true")
    p.add_argument("--status", type=int, default=200)
    args = p.parse_args()
    stop = run_smtp(args) if args.kind == "smtp" else run_http(args)
    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: done.set())
    parent = os.getppid()

    def watch_parent():
        # A test that crashed cannot stop its server: it ends with its parent.
        while not done.wait(0.5):
            if os.getppid() != parent:
                done.set()

    threading.Thread(target=watch_parent, daemon=True).start()
    print("ready", flush=True)
    done.wait()
    stop()


if __name__ == "__main__":
    sys.exit(main())
