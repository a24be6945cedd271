#!/usr/bin/python3
"""Loopback FTP peer for the transfer tests (python3-pyftpdlib with
python3-openssl).

Four servers on free ports of 127.0.0.1 sharing one root folder (state key
"root"), each with the user "qyr" and the password "secret" (test data):
  plain      no TLS
  explicit   AUTH TLS offered; a clear data channel allowed
  protected  AUTH TLS required, and a protected data channel (PROT P)
  implicit   TLS from the start
The certificate is self-signed, made for this run (state key "cert").
The root holds "drop.bin" (300000 bytes); a download of it breaks off after
64 KiB, as a server that fails mid-transfer. The folder "evil" lists, next to
its real file "good.txt", names that are no plain file names (EVIL_NAMES), as
a hostile server would.

Usage: see peer_control.py (start / stop --state FILE).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_control  # noqa: E402

from pyftpdlib.authorizers import DummyAuthorizer  # noqa: E402
from pyftpdlib.filesystems import AbstractedFS  # noqa: E402
from pyftpdlib.handlers import ActiveDTP, FTPHandler, TLS_DTPHandler, TLS_FTPHandler  # noqa: E402
from pyftpdlib.ioloop import IOLoop  # noqa: E402
from pyftpdlib.servers import FTPServer  # noqa: E402
import logging  # noqa: E402
from OpenSSL import SSL  # noqa: E402


class EarlyTlsData(TLS_DTPHandler):
    """A data channel that takes the client's TLS handshake before the
    transfer command arrives (libcurl starts it right after connecting; the
    library's own handler would close such a channel as idle)."""

    def readable(self):
        if self._ssl_accepting:
            return True
        return super().readable()


class HandedOverActiveDTP(ActiveDTP):
    """The connector of an active data channel that forgets its fd once it
    leaves the loop. The library keeps the connector after handing its
    socket to the data channel and closes it again when the session ends;
    that took the old fd number off the loop, and by then the number often
    belongs to another session's socket, which then never hears its client
    again (tests running in parallel saw time-outs on any server)."""

    def del_channel(self, map=None):
        super().del_channel(map)
        self._fileno = None


class Dropping:
    """A file whose reading fails after 64 KiB."""

    def __init__(self, f):
        self._f = f
        self._read = 0

    def read(self, size=-1):
        if self._read >= 65536:
            raise OSError(5, "the peer drops this transfer")
        data = self._f.read(min(size, 65536 - self._read) if size and size > 0 else 65536 - self._read)
        self._read += len(data)
        return data

    def __getattr__(self, name):
        return getattr(self._f, name)


EVIL_NAMES = ["../evil1.txt", "/tmp/evil2.txt", "a/../../evil3.txt", "..", "."]


class DropFS(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        if os.path.basename(filename) == "drop.bin" and "r" in mode:
            return Dropping(f)
        return f

    def listdir(self, path):
        names = super().listdir(path)
        return names + EVIL_NAMES if os.path.basename(path) == "evil" else names

    def format_list(self, basedir, listing, ignore_err=True):
        evil = os.path.basename(basedir) == "evil"
        real = [n for n in listing if not evil or n not in EVIL_NAMES]
        yield from super().format_list(basedir, real, ignore_err)
        if evil:
            for name in EVIL_NAMES:
                yield ("-rw-r--r--   1 qyr      qyr             5 Jan 01 00:00 %s\r\n" % name).encode()


def serve(args, publish):
    logging.basicConfig(level=logging.WARNING)
    cert, key = peer_control.make_certificate(args.folder)
    root = os.path.join(args.folder, "root")
    os.makedirs(root)
    with open(os.path.join(root, "drop.bin"), "wb") as f:
        f.write(bytes(i % 251 for i in range(300000)))
    os.makedirs(os.path.join(root, "evil"))
    with open(os.path.join(root, "evil", "good.txt"), "wb") as f:
        f.write(b"good\n")
    authorizer = DummyAuthorizer()
    authorizer.add_user("qyr", "secret", root, perm="elradfmwMT")

    class Plain(FTPHandler):
        pass

    # One context for all: a session id context lets clients resume the
    # control channel's TLS session on the data channel (as servers demand).
    context = SSL.Context(SSL.TLS_SERVER_METHOD)
    context.use_certificate_chain_file(cert)
    context.use_privatekey_file(key)
    # TLS 1.2: under TLS 1.3 this server library loses the end of uploads
    # whose client closes the data channel right after its close_notify.
    context.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3 | SSL.OP_NO_COMPRESSION | SSL.OP_NO_TLSv1_3)
    context.set_session_id(b"qyr-ftp-peer")
    TLS_FTPHandler.dtp_handler = EarlyTlsData

    class Explicit(TLS_FTPHandler):
        ssl_context = context

    class Protected(TLS_FTPHandler):
        ssl_context = context
        tls_control_required = True
        tls_data_required = True

    class Implicit(TLS_FTPHandler):
        ssl_context = context

        def handle(self):
            # TLS before the greeting: the greeting waits for the handshake.
            self.secure_connection(self.ssl_context)
            super().handle()

    ioloop = IOLoop()
    ports = {}
    for kind, handler in (("plain", Plain), ("explicit", Explicit), ("protected", Protected),
                          ("implicit", Implicit)):
        handler.authorizer = authorizer
        handler.abstracted_fs = DropFS
        handler.active_dtp = HandedOverActiveDTP
        handler.use_sendfile = False   # every download reads through DropFS
        handler.banner = "qyr test peer (%s)" % kind
        server = FTPServer(("127.0.0.1", 0), handler, ioloop=ioloop)
        ports[kind] = server.socket.getsockname()[1]
    publish(dict(ports, root=root, cert=cert))
    return lambda: ioloop.loop()


if __name__ == "__main__":
    sys.exit(peer_control.main("ftp", __file__, serve))
