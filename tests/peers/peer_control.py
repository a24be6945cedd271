"""Start and stop of a loopback peer in the background, shared by the peers.

A peer script calls main(name, serve) where serve(args, publish) starts its
servers on free ports of 127.0.0.1 and calls publish(dict) once they accept;
publish writes the state file (the dict plus pid and folder). Then serve
returns a function that runs until the peer ends (SIGTERM, or --lifetime
seconds, so a test run that dies without its cleanup leaves nothing running
for long).

  PEER.py start --state FILE   starts the peer, waits for its state file
  PEER.py stop --state FILE    ends that peer and removes its folder
  PEER.py serve ...            the peer itself (used by start)
"""
import argparse
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def make_certificate(folder):
    cert, key = os.path.join(folder, "peer.crt"), os.path.join(folder, "peer.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def _publish(args):
    def publish(state):
        state = dict(state, pid=os.getpid(), folder=args.folder)
        tmp = args.state + ".tmp"
        with open(tmp, "w") as f:
            json.dump(state, f)
        os.replace(tmp, args.state)
    return publish


def _start(args, script, name):
    _stop(args, script)
    folder = tempfile.mkdtemp(prefix="qyr_%s_peer_" % name)
    os.makedirs(os.path.dirname(os.path.abspath(args.state)), exist_ok=True)
    log = open(os.path.join(folder, "peer.log"), "w")
    subprocess.Popen([sys.executable, script, "serve", "--state", args.state, "--folder", folder,
                      "--lifetime", str(args.lifetime)],
                     stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    deadline = time.time() + 30
    while time.time() < deadline:
        if os.path.exists(args.state):
            print(open(args.state).read())
            return 0
        time.sleep(0.02)
    print("the %s peer did not start:" % name, open(os.path.join(folder, "peer.log")).read(), file=sys.stderr)
    return 1


def _stop(args, script):
    try:
        state = json.load(open(args.state))
    except (OSError, ValueError):
        return 0
    try:
        # Only our own peer: the pid may have gone to another process since.
        with open("/proc/%d/cmdline" % state["pid"], "rb") as f:
            if os.path.basename(script).encode() in f.read():
                os.kill(state["pid"], signal.SIGTERM)
    except (OSError, KeyError, TypeError):
        pass
    shutil.rmtree(state.get("folder", ""), ignore_errors=True)
    os.remove(args.state)
    return 0


def main(name, script, serve):
    p = argparse.ArgumentParser()
    p.add_argument("action", choices=["start", "stop", "serve"])
    p.add_argument("--state", required=True)
    p.add_argument("--folder")
    p.add_argument("--lifetime", type=float, default=3600)
    args = p.parse_args()
    script = os.path.abspath(script)
    if args.action == "start":
        return _start(args, script, name)
    if args.action == "stop":
        return _stop(args, script)
    signal.signal(signal.SIGTERM, lambda *a: os._exit(0))
    signal.signal(signal.SIGALRM, lambda *a: os._exit(0))
    signal.alarm(int(args.lifetime))
    run = serve(args, _publish(args))
    run()
    return 0
