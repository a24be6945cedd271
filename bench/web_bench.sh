#!/usr/bin/env bash
# HTTP requests of the worker against the curl command-line client: 2,000
# sequential GET requests of a 1 KB answer from the loopback peer
# (tests/peers/http_peer.py), once as 2,000 #http_request lines of one worker
# run on SQLite, once as one curl process fetching the same URL 2,000 times
# (--parallel-max 1). curl keeps its connection open; the worker opens one
# per request. A round runs both sides back to back; the figure is the median
# of the rounds' ratios (the machine is shared, its load is printed).
# Goal: the worker at least curl's rate. A third side, curl asking the peer to
# close after each answer, opens a connection per request as the worker does:
# the worker's own cost per request against curl's.
#   bench/web_bench.sh [WORKER] [REQUESTS] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
worker=${1:-$root/build/apps/QyrWorker}
requests=${2:-2000}
rounds=${3:-7}
[ -x "$worker" ] || { echo "web_bench: $worker not found" >&2; exit 1; }
command -v curl >/dev/null || { echo "web_bench: curl missing (scripts/setup installs it)" >&2; exit 1; }

# Scratch in memory where there is some: the run's few commits of its log
# would otherwise wait for the shared disk, which is no part of HTTP.
scratch=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
source "$root/bench/http_peer.sh"

export QT_QPA_PLATFORM=offscreen
python3 - "$root" "$worker" "$work" "$requests" "$state" "$rounds" <<'PY'
import glob, json, os, random, sqlite3, string, subprocess, sys, time, uuid

root, worker, work, requests, state = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
rounds = int(sys.argv[6])
url = "http://127.0.0.1:%d/bytes/1024" % json.load(open(state))["http"]
guid = lambda: str(uuid.uuid4()).upper()

prog = os.path.join(work, "prog")
os.makedirs(os.path.join(prog, "config"))
os.makedirs(os.path.join(prog, "runtime"), mode=0o700)
keys = os.path.join(work, "keys.txt")
with open(keys, "w") as f:
    f.write("111=%s\n" % "".join(random.choice(string.ascii_letters) for _ in range(30)))
os.chmod(keys, 0o600)
with open(os.path.join(prog, "QyrSchedulerFM.ini"), "w") as f:
    f.write("[FRM]\nServerName=bench\n[SYS]\nKeyFile=%s\n[DB]\nsec=bench\n[bench]\n"
            "uProviderName=SQLite\nDriverName=sqlite\nDatabase=qyr.db\n" % keys)
con = sqlite3.connect(os.path.join(prog, "qyr.db"))
for script in sorted(glob.glob(os.path.join(root, "db", "sqlite", "*.sql"))):
    with open(script, encoding="utf-8") as f:
        con.executescript(f.read())
con.execute("pragma journal_mode=wal")
code = "\r\n".join("#http_request url=%s response=r scode=c" % url for _ in range(requests))
code += "\r\n#log c=$LEN($VAR(r))_$VAR(c)"
con.execute("insert into sys_commands (sys_commands_id, name, code) values (?, 'bench_http', ?)", (guid(), code))
env = dict(os.environ, QYR_ROOT=prog, XDG_CONFIG_HOME=os.path.join(prog, "config"),
           XDG_RUNTIME_DIR=os.path.join(prog, "runtime"))
env.pop("QYR_KEYFILE", None)
listing = os.path.join(work, "urls.txt")
with open(listing, "w") as f:
    f.write("".join('url = "%s"\noutput = "/dev/null"\n' % url for _ in range(requests)))
closing = os.path.join(work, "urls-close.txt")
with open(closing, "w") as f:
    f.write('header = "Connection: close"\n')
    f.write("".join('url = "%s"\noutput = "/dev/null"\n' % url for _ in range(requests)))

def worker_run():
    srv, log = guid(), guid()
    con.execute("insert into sys_srv (sys_srv_id, cmd) values (?, 'bench_http')", (srv,))
    con.execute("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status) values (?, ?, 1)", (log, srv))
    con.commit()
    t = time.perf_counter()
    subprocess.run([worker, log], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    elapsed = time.perf_counter() - t
    status, = con.execute("select status from sys_srv_log where sys_srv_log_id = ?", (log,)).fetchone()
    last = [r[0] for r in con.execute("select logtext from sys_srv_log_line where sys_srv_log_id = ? and typ = 'I' "
                                      "order by lfdnr", (log,))]
    if status != 7 or "1024_200   " not in last:
        sys.exit("web_bench: the worker run ended with status %s, lines %s" % (status, last[-2:]))
    return elapsed

def curl_run(config=listing):
    t = time.perf_counter()
    subprocess.run(["curl", "-s", "-f", "-Z", "--parallel-max", "1", "-K", config], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t

load = lambda: open("/proc/loadavg").read().split()[0]
print("load before: %s" % load())
ratios, rates_worker, rates_curl, ratios_closing = [], [], [], []
for n in range(rounds):
    w, c, cc = requests / worker_run(), requests / curl_run(), requests / curl_run(closing)
    rates_worker.append(w)
    rates_curl.append(c)
    ratios.append(w / c)
    ratios_closing.append(w / cc)
    print("round %d: worker %6.0f, curl %6.0f, curl closing %6.0f requests/s, worker/curl %.2f"
          % (n + 1, w, c, cc, w / c))
print("load after: %s" % load())
from statistics import median
print("%-48s %10.0f requests/s" % ("worker, %d #http_request lines (median)" % requests, median(rates_worker)))
print("%-48s %10.0f requests/s" % ("curl --parallel-max 1, the URL %d times (median)" % requests, median(rates_curl)))
print("worker/curl %.2f, median of %d rounds (range %.2f-%.2f; goal >= 1.0)"
      % (median(ratios), rounds, min(ratios), max(ratios)))
print("worker/curl with a new connection per request %.2f, median of %d rounds (range %.2f-%.2f)"
      % (median(ratios_closing), rounds, min(ratios_closing), max(ratios_closing)))
PY
