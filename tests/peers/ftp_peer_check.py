#!/usr/bin/python3
"""Checks the running FTP peer (fixture peer_ftp) for a fault that made the
FTP tests hang when they ran in parallel: one session's end must not cut
off another session. Session A uses an active data channel; B connects
while A is open (B's socket may get the number of A's closed data socket);
then A ends, and B must still be answered.

Usage: ftp_peer_check.py --state FILE
"""
import argparse
import ftplib
import json
import sys


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--state", required=True)
    args = p.parse_args()
    port = json.load(open(args.state))["plain"]

    def login():
        s = ftplib.FTP()
        s.connect("127.0.0.1", port, timeout=5)
        s.login("qyr", "secret")   # the peer's test user
        return s

    a = login()
    a.set_pasv(False)
    a.nlst("/")
    b = login()
    a.quit()
    try:
        b.voidcmd("NOOP")
    except (OSError, ftplib.Error) as e:
        print("a session no longer answered after another one ended: %r" % e, file=sys.stderr)
        return 1
    b.quit()
    return 0


if __name__ == "__main__":
    sys.exit(main())
