#!/usr/bin/python3
"""Loopback HTTP and HTTPS peer for the network tests (standard library only).

  http_peer.py start --state FILE   starts the peer in the background on free
                                    ports of 127.0.0.1 and writes FILE (JSON:
                                    http and https ports, pid, folder) once it
                                    serves; the HTTPS port uses a self-signed
                                    certificate made for this run with openssl
  http_peer.py stop --state FILE    ends that peer and removes its folder
  http_peer.py serve ...            the peer itself (used by start)

The peer ends by itself after --lifetime seconds (default 3600), so a test run
that dies without its cleanup leaves nothing running for long.

Paths:
  /echo            any method: "METHOD m", one "HEADER name: value" line per
                   header, "BODYLEN n", "BODYHEX hex", "BODY text" (UTF-8)
  /status/CODE     that status with the body "status CODE" (none for 1xx,
                   204, 304)
  /slow?ms=N       200 with its header at once and its body after N ms
  /page/N?last=L   JSON page N with a link "next" to page N+1 (empty on page L)
  /self            a JSON page whose next link is this very page
  /badnext         a JSON page whose next link is a file:// URL
  /png             a PNG of 3 x 2 pixels
  /empty           200 with an empty body
  /bytes/N         N bytes of "x"
  /cp1252          "Größe" in Windows-1252
  /redirect?to=U   302 to U (?code=C: that redirect status instead)
  /endless         200 with no length and a body of "x" that goes on until the
                   client stops reading (at most 4 GiB or 120 s)
  /drip?ms=N&n=M   200 with M bytes of "x", one every N ms
  /announce/MB     200 that announces MB MiB and sends them
  /wd/KEY/MODE/... the document service of the customer module: POSTs to
                   .../windream.web.api/search/Search and
                   .../windream.web.api/documents/Update are kept under KEY
                   and answered by MODE: ok, nospace ("HasErrors":false
                   without the blank), err (500, "HasErrors": true), noloc
                   (no location), escape (a location leaving its folder)
  /wdlast/KEY      JSON of the requests kept under KEY, oldest first: path,
                   body_hex, authorization, accept, content_type
  /rec/KEY.xml     a record per key for the loaders: <r><d><item> with
                   name "N-KEY" and more/x "KEY-x", then a second item;
  /rec/KEY.json    the same as {"data": [{...}, {"name": "second"}]}
  /reccount/KEY    how often /rec/KEY.* was asked for
  /keep/KEY/CODE/... any method: kept under KEY and answered with status CODE
                   and the body {}
  /kept/KEY        JSON of the requests kept under KEY, oldest first: method,
                   path (with its query, as sent), body (UTF-8),
                   content_type; ?clear=1 forgets them afterwards
"""
import argparse
import http.server
import json
import os
import shutil
import select
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib


def png_bytes(width, height):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


WD_ANSWERS = {
    "ok": (200, {"HasErrors": False, "Item": {"LocationComplete": "\\docs\\2024\\a b.pdf"}}),
    "nospace": (200, None),
    "err": (500, {"HasErrors": True, "Errors": ["attribute unknown"]}),
    "noloc": (200, {"HasErrors": False}),
    "escape": (200, {"HasErrors": False, "Item": {"LocationComplete": "\\..\\..\\etc\\passwd"}}),
}
wd_requests = {}
wd_lock = threading.Lock()
rec_counts = {}
rec_lock = threading.Lock()
kept_requests = {}
keep_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    handed_off = False
    deferred = None   # a reply the accepting thread leaves to another

    def log_message(self, *args):
        pass

    def handle(self):
        self.close_connection = True
        self.handle_one_request()
        if self.server.serves_inline() and (self.deferred or not self.close_connection):
            self.hand_off()   # a slow reply, or a client that keeps the connection
            return
        while not self.close_connection:
            self.handle_one_request()

    def finish(self):
        if not self.handed_off:
            super().finish()

    def hand_off(self):
        """Leaves the rest of this connection to a thread of its own: the
        deferred reply (if any), then further requests until the client
        closes."""
        self.handed_off = True

        def rest():
            try:
                if self.deferred:
                    self.deferred()
                while not self.close_connection:
                    self.handle_one_request()
            except Exception:
                self.server.handle_error(self.request, self.client_address)
            finally:
                try:
                    super(Handler, self).finish()
                except OSError:
                    pass
                self.server.shutdown_request(self.request)
        threading.Thread(target=rest, daemon=True).start()

    def reply(self, code, body=b"", ctype="text/plain; charset=utf-8", extra=None):
        self.send_response(code)
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        if code >= 200 and code not in (204, 304):
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD" and code not in (204, 304):
            self.wfile.write(body)

    def base(self):
        return "%s://127.0.0.1:%d" % ("https" if isinstance(self.connection, ssl.SSLSocket) else "http",
                                      self.server.server_address[1])

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        parts = [p for p in url.path.split("/") if p]
        head = parts[0] if parts else ""
        if head == "wd" and len(parts) > 3:
            key, mode = parts[1], parts[2]
            with wd_lock:
                wd_requests.setdefault(key, []).append({
                    "path": "/" + "/".join(parts[3:]), "body_hex": body.hex(),
                    "authorization": self.headers.get("Authorization", ""),
                    "accept": self.headers.get("Accept", ""),
                    "content_type": self.headers.get("Content-Type", "")})
            code, answer = WD_ANSWERS.get(mode, (404, {"HasErrors": True}))
            text = '{"HasErrors":false}' if answer is None else json.dumps(answer)
            self.reply(code, text.encode(), "application/json")
        elif head == "wdlast" and len(parts) > 1:
            with wd_lock:
                kept = wd_requests.get(parts[1], [])
            self.reply(200, json.dumps(kept).encode(), "application/json")
        elif head == "rec" and len(parts) > 1:
            key, _, kind = parts[1].rpartition(".")
            with rec_lock:
                rec_counts[key] = rec_counts.get(key, 0) + 1
            if kind == "xml":
                text = ("<r><d><item><name>N-%s</name><more><x>%s-x</x></more></item>"
                        "<item><name>second</name></item></d></r>" % (key, key))
                self.reply(200, text.encode(), "application/xml")
            else:
                doc = {"data": [{"name": "N-" + key, "more": {"x": key + "-x"}}, {"name": "second"}]}
                self.reply(200, json.dumps(doc).encode(), "application/json")
        elif head == "keep" and len(parts) > 2:
            with keep_lock:
                kept_requests.setdefault(parts[1], []).append({
                    "method": self.command, "path": self.path, "body": body.decode("utf-8", "replace"),
                    "content_type": self.headers.get("Content-Type", "")})
            code = int(parts[2]) if parts[2].isdigit() else 200
            self.reply(code, b"{}", "application/json")
        elif head == "kept" and len(parts) > 1:
            with keep_lock:
                kept = kept_requests.get(parts[1], [])
                if query.get("clear"):
                    kept_requests.pop(parts[1], None)
            self.reply(200, json.dumps(kept).encode(), "application/json")
        elif head == "reccount" and len(parts) > 1:
            with rec_lock:
                count = rec_counts.get(parts[1], 0)
            self.reply(200, str(count).encode())
        elif head == "echo":
            lines = ["METHOD " + self.command]
            lines += ["HEADER %s: %s" % (k, v) for k, v in self.headers.items()]
            lines += ["BODYLEN %d" % len(body), "BODYHEX " + body.hex(),
                      "BODY " + body.decode("utf-8", "replace")]
            self.reply(200, "\n".join(lines).encode())
        elif head == "status" and len(parts) > 1:
            code = int(parts[1])
            self.reply(code, ("status %d" % code).encode())
        elif head == "slow":
            ms = int(query.get("ms", ["2000"])[0])
            if self.server.serves_inline():
                self.deferred = lambda: self.slow_reply(ms)
            else:
                self.slow_reply(ms)
        elif head == "page" and len(parts) > 1:
            n = int(parts[1])
            last = int(query.get("last", ["3"])[0])
            nxt = "" if n >= last else "%s/page/%d?last=%d" % (self.base(), n + 1, last)
            page = {"page%d" % n: {"n": n}, "next": nxt}
            self.reply(200, json.dumps(page).encode(), "application/json")
        elif head == "self":
            self.reply(200, json.dumps({"self": 1, "next": self.base() + "/self"}).encode(), "application/json")
        elif head == "badnext":
            self.reply(200, json.dumps({"bad": 1, "next": "file:///etc/passwd"}).encode(), "application/json")
        elif head == "png":
            self.reply(200, png_bytes(3, 2), "image/png")
        elif head == "empty":
            self.reply(200, b"")
        elif head == "bytes" and len(parts) > 1:
            self.reply(200, b"x" * int(parts[1]))
        elif head == "cp1252":
            self.reply(200, "Größe".encode("cp1252"), "text/plain; charset=windows-1252")
        elif head == "redirect":
            code = int(query.get("code", ["302"])[0])
            self.reply(code, b"", extra={"Location": query.get("to", ["/"])[0]})
        elif head in ("endless", "drip", "announce"):
            if head == "endless":
                work = self.endless_reply
            elif head == "drip":
                ms, n = int(query.get("ms", ["500"])[0]), int(query.get("n", ["400"])[0])
                work = lambda: self.drip_reply(ms, n)
            else:
                mb = int(parts[1]) if len(parts) > 1 else 1
                work = lambda: self.announce_reply(mb)
            if self.server.serves_inline():
                self.deferred = work
            else:
                work()
        else:
            self.reply(404, b"no such path: " + url.path.encode())

    def slow_reply(self, ms):
        body = b"slow"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.flush()
        time.sleep(ms / 1000.0)
        self.wfile.write(body)

    def endless_reply(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Connection", "close")
        self.end_headers()
        block = b"x" * 65536
        deadline = time.time() + 120
        try:
            for _ in range(65536):   # 4 GiB
                if time.time() > deadline:
                    break
                self.wfile.write(block)
        except OSError:
            pass   # the client stopped reading
        self.close_connection = True

    def drip_reply(self, ms, n):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(n))
        self.end_headers()
        try:
            for _ in range(n):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(ms / 1000.0)
        except OSError:
            pass
        self.close_connection = True

    def announce_reply(self, mb):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(mb << 20))
        self.end_headers()
        try:
            for _ in range(mb * 16):
                self.wfile.write(b"x" * 65536)
        except OSError:
            pass
        self.close_connection = True

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = do_OPTIONS = do_TRACE = do_CONNECT = do_PATCH = handle_any


class Server(http.server.HTTPServer):
    """Plain HTTP: one thread accepts and serves each connection itself while
    that is quick, and hands a connection to a thread of its own only when it
    may wait (request not there yet, a slow body, a connection kept open for
    more requests). Handing every connection over, or a pool of threads each
    blocked in accept, costs more than a whole exchange: the connections go
    round the pool and each lands on a cold thread that first waits for the
    interpreter lock.
    TLS: a fixed pool of threads, each accepting (and so shaking hands) and
    serving on its own, so one stalled handshake blocks no other client."""
    allow_reuse_address = True
    request_queue_size = 128
    pool_size = 16
    # How long the accepting thread waits for the request before it hands
    # the connection over.
    request_wait = 0.05

    def start(self, tls):
        # Header and body leave in separate writes: without this a client that
        # keeps the connection waits for the delayed acknowledgement each
        # time. Accepted connections inherit it from the listening socket.
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if tls:
            for _ in range(self.pool_size):
                threading.Thread(target=self._accept_and_serve, daemon=True).start()
        else:
            # Woken only once the request is there: one wake-up per connection.
            self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_DEFER_ACCEPT, 1)
            self.inline_thread = threading.Thread(target=self._accept_inline, daemon=True)
            self.inline_thread.start()

    def serves_inline(self):
        return getattr(self, "inline_thread", None) is threading.current_thread()

    def _accept_inline(self):
        while True:
            try:
                request, client_address = self.get_request()
            except OSError:
                continue
            ready, _, _ = select.select([request], [], [], self.request_wait)
            if not ready:
                threading.Thread(target=self.serve_connection, args=(request, client_address), daemon=True).start()
                continue
            handler = None
            try:
                handler = self.RequestHandlerClass(request, client_address, self)
            except Exception:
                self.handle_error(request, client_address)
            if handler is None or not handler.handed_off:
                self.shutdown_request(request)

    def _accept_and_serve(self):
        while True:
            try:
                request, client_address = self.get_request()
            except OSError:
                continue   # a failed TLS handshake or a client gone before accept
            self.serve_connection(request, client_address)

    def serve_connection(self, request, client_address):
        try:
            self.finish_request(request, client_address)
        except Exception:
            self.handle_error(request, client_address)
        finally:
            self.shutdown_request(request)


def make_certificate(folder):
    cert, key = os.path.join(folder, "peer.crt"), os.path.join(folder, "peer.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def serve(args):
    cert, key = make_certificate(args.folder)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    plain.start(tls=False)
    secure.start(tls=True)
    state = {"http": plain.server_address[1], "https": secure.server_address[1], "pid": os.getpid(),
             "folder": args.folder, "cert": cert}
    tmp = args.state + ".tmp"
    with open(tmp, "w") as f:
        json.dump(state, f)
    os.replace(tmp, args.state)
    signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
    time.sleep(args.lifetime)


def start(args):
    stop(args)
    folder = tempfile.mkdtemp(prefix="qyr_http_peer_")
    os.makedirs(os.path.dirname(os.path.abspath(args.state)), exist_ok=True)
    log = open(os.path.join(folder, "peer.log"), "w")
    subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", "--state", args.state,
                      "--folder", folder, "--lifetime", str(args.lifetime)],
                     stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    deadline = time.time() + 30
    while time.time() < deadline:
        if os.path.exists(args.state):
            print(open(args.state).read())
            return 0
        time.sleep(0.05)
    print("the HTTP peer did not start:", open(os.path.join(folder, "peer.log")).read(), file=sys.stderr)
    return 1


def stop(args):
    try:
        state = json.load(open(args.state))
    except (OSError, ValueError):
        return 0
    try:
        # Only our own peer: the pid may have gone to another process since.
        with open("/proc/%d/cmdline" % state["pid"], "rb") as f:
            if b"http_peer.py" in f.read():
                os.kill(state["pid"], signal.SIGTERM)
    except (OSError, KeyError, TypeError):
        pass
    shutil.rmtree(state.get("folder", ""), ignore_errors=True)
    os.remove(args.state)
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("action", choices=["start", "stop", "serve"])
    p.add_argument("--state", required=True)
    p.add_argument("--folder")
    p.add_argument("--lifetime", type=float, default=3600)
    args = p.parse_args()
    return {"start": start, "stop": stop, "serve": serve}[args.action](args) or 0


if __name__ == "__main__":
    sys.exit(main())
