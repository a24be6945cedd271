#!/usr/bin/python3
"""Loopback directory server for the customer module's tests: Debian's slapd
in a temporary folder with its own slapd.conf, never the system instance.

  ldap_peer.py start --state FILE   makes the folder (configuration, a
                                    certificate made for this run for
                                    StartTLS, the entries below loaded with
                                    slapadd), starts slapd on a free port of
                                    127.0.0.1 and writes FILE (JSON: port,
                                    pid, folder, cert) once it answers
  ldap_peer.py stop --state FILE    ends that slapd and removes its folder
  ldap_peer.py watch ...            ends slapd after --lifetime seconds (3600),
                                    so a run that dies without its cleanup
                                    leaves nothing running for long

Directory: dc=qyr,dc=test with ou=people holding five persons (uid p1..p5,
sn Meier, Maier, Mueller, Schmidt, Schulz); p1 carries an objectGUID of the
bytes 00..0F. The manager cn=admin,dc=qyr,dc=test has the password "secret".
Anonymous reads are allowed.
"""
import argparse
import base64
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SLAPD = "/usr/sbin/slapd"
SLAPADD = "/usr/sbin/slapadd"

CONF = """include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
attributetype ( 1.3.6.1.4.1.55555.1.1 NAME 'objectGUID'
  EQUALITY octetStringMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.40 SINGLE-VALUE )
objectclass ( 1.3.6.1.4.1.55555.2.1 NAME 'qyrGuid' SUP top AUXILIARY MAY objectGUID )
pidfile {folder}/slapd.pid
argsfile {folder}/slapd.args
modulepath /usr/lib/ldap
moduleload back_mdb
TLSCertificateFile {folder}/peer.crt
TLSCertificateKeyFile {folder}/peer.key
database mdb
maxsize 10485760
suffix "dc=qyr,dc=test"
rootdn "cn=admin,dc=qyr,dc=test"
rootpw secret
directory {folder}/db
access to * by * read
"""

PEOPLE = [("p1", "Anna", "Meier"), ("p2", "Bert", "Maier"), ("p3", "Carl", "Mueller"),
          ("p4", "Dora", "Schmidt"), ("p5", "Emil", "Schulz")]


def ldif():
    out = ["dn: dc=qyr,dc=test", "objectClass: dcObject", "objectClass: organization", "dc: qyr", "o: QYR", "",
           "dn: ou=people,dc=qyr,dc=test", "objectClass: organizationalUnit", "ou: people", ""]
    guid = base64.b64encode(bytes(range(16))).decode()
    for uid, given, sn in PEOPLE:
        out += ["dn: uid=%s,ou=people,dc=qyr,dc=test" % uid, "objectClass: inetOrgPerson",
                "uid: " + uid, "cn: %s %s" % (given, sn), "sn: " + sn, "givenName: " + given,
                "mail: %s@qyr.test" % uid]
        if uid == "p1":
            out += ["objectClass: qyrGuid", "objectGUID:: " + guid, "description: first", "description: second"]
        out.append("")
    return "\n".join(out) + "\n"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def run(cmd, folder):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], r.stdout.decode(errors="replace")))


def start(args):
    stop(args)
    folder = tempfile.mkdtemp(prefix="qyr_ldap_peer_")
    try:
        os.makedirs(os.path.join(folder, "db"))
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", os.path.join(folder, "peer.key"),
             "-out", os.path.join(folder, "peer.crt")], folder)
        conf = os.path.join(folder, "slapd.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(folder=folder))
        with open(os.path.join(folder, "data.ldif"), "w") as f:
            f.write(ldif())
        run([SLAPADD, "-f", conf, "-l", os.path.join(folder, "data.ldif")], folder)
        port = free_port()
        run([SLAPD, "-f", conf, "-h", "ldap://127.0.0.1:%d/" % port], folder)
        pidfile = os.path.join(folder, "slapd.pid")
        deadline = time.time() + 30
        while time.time() < deadline and not (os.path.exists(pidfile) and answers(port)):
            time.sleep(0.05)
        if not answers(port):
            raise RuntimeError("slapd does not answer on port %d" % port)
        pid = int(open(pidfile).read().strip())
        os.makedirs(os.path.dirname(os.path.abspath(args.state)), exist_ok=True)
        state = {"port": port, "pid": pid, "folder": folder, "cert": os.path.join(folder, "peer.crt")}
        tmp = args.state + ".tmp"
        with open(tmp, "w") as f:
            json.dump(state, f)
        os.replace(tmp, args.state)
        subprocess.Popen([sys.executable, os.path.abspath(__file__), "watch", "--state", args.state,
                          "--lifetime", str(args.lifetime)], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        print(json.dumps(state))
        return 0
    except Exception as e:
        end_slapd(folder)
        shutil.rmtree(folder, ignore_errors=True)
        print("the LDAP peer did not start:", e, file=sys.stderr)
        return 1


def end_slapd(folder):
    """Ends the slapd of this folder only: the pid may have gone to another process since."""
    try:
        pid = int(open(os.path.join(folder, "slapd.pid")).read().strip())
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            if folder.encode() not in f.read():
                return
        os.kill(pid, signal.SIGTERM)
        deadline = time.time() + 10
        while time.time() < deadline and os.path.exists("/proc/%d" % pid):
            time.sleep(0.05)
        if os.path.exists("/proc/%d" % pid):
            os.kill(pid, signal.SIGKILL)
    except (OSError, ValueError):
        pass


def stop(args):
    try:
        state = json.load(open(args.state))
    except (OSError, ValueError):
        return 0
    folder = state.get("folder", "")
    if folder:
        end_slapd(folder)
        shutil.rmtree(folder, ignore_errors=True)
    os.remove(args.state)
    return 0


def watch(args):
    try:
        folder = json.load(open(args.state)).get("folder", "")
    except (OSError, ValueError):
        return 0
    deadline = time.time() + args.lifetime
    while time.time() < deadline and os.path.isdir(folder):
        time.sleep(1)
    if os.path.isdir(folder):
        end_slapd(folder)
        shutil.rmtree(folder, ignore_errors=True)
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("action", choices=["start", "stop", "watch"])
    p.add_argument("--state", required=True)
    p.add_argument("--lifetime", type=int, default=3600)
    args = p.parse_args()
    return {"start": start, "stop": stop, "watch": watch}[args.action](args)


if __name__ == "__main__":
    sys.exit(main())
