#!/usr/bin/python3
"""Loopback SFTP peer for the transfer tests (python3-asyncssh).

One SSH server on a free port of 127.0.0.1 with an SFTP subsystem rooted in
a folder of its own (state key "root"). The user "qyr" logs in with the
password "secret" or with the client key made for this run (state key
"client_key", OpenSSH form, no pass phrase); all test data. The server key
is made per run; "host_key" names a file with its public line and
"other_key" one with another key's (a server key that changed). The server
offers every key exchange it knows; the one chosen for each connection is
appended to the file "kex_log". The folder "evil" lists, next to its real
file "good.txt", names that are no plain file names, as a hostile server
would.

Usage: see peer_control.py (start / stop --state FILE).
"""
import asyncio
import warnings
import logging
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import peer_control  # noqa: E402

warnings.simplefilter("ignore")
import asyncssh  # noqa: E402
from asyncssh.kex import get_kex_algs  # noqa: E402


class KexLog(logging.Handler):
    def __init__(self, path):
        super().__init__()
        self.path = path

    def emit(self, record):
        # "[conn=0] Key exchange alg: NAME"
        text = record.getMessage()
        if "Key exchange alg:" in text:
            with open(self.path, "a") as f:
                f.write(text.split("Key exchange alg:", 1)[1].strip() + "\n")


def serve(args, publish):
    folder = args.folder
    root = os.path.join(folder, "root")
    os.makedirs(root)
    host_key = asyncssh.generate_private_key("ssh-ed25519")
    client_key = asyncssh.generate_private_key("ssh-ed25519")
    other_key = asyncssh.generate_private_key("ssh-ed25519")
    paths = {name: os.path.join(folder, name) for name in ("client_key", "host_key", "other_key", "kex_log")}
    client_key.write_private_key(paths["client_key"])
    os.chmod(paths["client_key"], 0o600)
    host_key.write_public_key(paths["host_key"])
    other_key.write_public_key(paths["other_key"])
    open(paths["kex_log"], "w").close()
    client_public = client_key.export_public_key()

    logger = logging.getLogger("asyncssh")
    logger.setLevel(logging.DEBUG)
    logger.addHandler(KexLog(paths["kex_log"]))
    logger.propagate = False
    asyncssh.set_debug_level(2)

    class Server(asyncssh.SSHServer):
        def begin_auth(self, username):
            return True

        def password_auth_supported(self):
            return True

        def validate_password(self, username, password):
            return username == "qyr" and password == "secret"

        def public_key_auth_supported(self):
            return True

        def validate_public_key(self, username, key):
            return username == "qyr" and key.export_public_key() == client_public

    os.makedirs(os.path.join(root, "evil"))
    with open(os.path.join(root, "evil", "good.txt"), "wb") as f:
        f.write(b"good\n")
    evil_names = [b"../evil1.txt", b"/tmp/evil2.txt", b"a\\..\\evil3.txt"]

    class Sftp(asyncssh.SFTPServer):
        def listdir(self, path):
            names = super().listdir(path)
            if os.path.basename(path.rstrip(b"/")) != b"evil":
                return names
            attrs = asyncssh.SFTPAttrs(size=5, permissions=0o100644)
            return names + [asyncssh.SFTPName(n, b"-rw-r--r--    1 qyr qyr 5 Jan 01 00:00 " + n, attrs)
                            for n in evil_names]

    loop = asyncio.new_event_loop()

    async def start():
        server = await asyncssh.listen(
            "127.0.0.1", 0, server_host_keys=[host_key], server_factory=Server,
            sftp_factory=lambda chan: Sftp(chan, chroot=root.encode()),
            kex_algs=[alg.decode() for alg in get_kex_algs()], allow_scp=False)
        publish(dict(paths, port=server.sockets[0].getsockname()[1], root=root))

    loop.run_until_complete(start())
    return loop.run_forever


if __name__ == "__main__":
    sys.exit(peer_control.main("ssh", __file__, serve))
