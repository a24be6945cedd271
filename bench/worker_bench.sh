#!/usr/bin/env bash
# The worker process side by side with the database's own command-line client:
#  1. the whole worker process for a one-line command on SQLite (it writes three
#     log rows and two status updates) against the sqlite3 CLI inserting the
#     same three rows, median wall time of ROUNDS runs each;
#  2. log lines per second for a command writing 10,000 lines, on SQLite and
#     PostgreSQL, against a plain loop of the same autocommit INSERTs through
#     sqlite3 and psql.
# Beside 1., an empty program linked with the worker's libraries
# (bench/worker_floor.cpp) shows what loading them alone costs.
# PostgreSQL: the server of QYR_TEST_PG, else a throw-away one started here.
#   bench/worker_bench.sh [WORKER] [ROUNDS] [FLOOR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
worker=${1:-$root/build/apps/QyrWorker}
rounds=${2:-20}
floor=${3:-$root/build/bench/worker_floor}
[ -x "$worker" ] || { echo "worker_bench: $worker not found" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "worker_bench: sqlite3 CLI missing (scripts/setup installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/qyr-bench.XXXXXX)
pg_dir=""
cleanup() {
  [ -n "$pg_dir" ] && bash "$root/scripts/pg-server" stop "$pg_dir"
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${QYR_TEST_PG:-}" ] && command -v psql >/dev/null; then
  eval "$(bash "$root/scripts/pg-server" start)"
  pg_dir=$QYR_PG_DIR
fi

export QT_QPA_PLATFORM=offscreen
python3 - "$root" "$worker" "$work" "$rounds" "$floor" <<'PY'
import base64, glob, os, random, sqlite3, statistics, string, subprocess, sys, time, uuid

root, worker, work, rounds, floor = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.join(root, "bench"))
from pg_shell import pg_shell
LINES = 10000
guid = lambda: str(uuid.uuid4()).upper()

def folder(name, section):
    prog = os.path.join(work, name)
    os.makedirs(os.path.join(prog, "config"), exist_ok=True)
    os.makedirs(os.path.join(prog, "runtime"), mode=0o700, exist_ok=True)
    with open(os.path.join(prog, "QyrSchedulerFM.ini"), "w") as f:
        f.write("[FRM]\nServerName=bench\n[SYS]\nKeyFile=%s\n[DB]\nsec=bench\n[bench]\n%s"
                % (os.path.join(work, "keys.txt"), section))
    return prog

def env_for(prog):
    e = dict(os.environ, QYR_ROOT=prog, XDG_CONFIG_HOME=os.path.join(prog, "config"),
             XDG_RUNTIME_DIR=os.path.join(prog, "runtime"))
    e.pop("QYR_KEYFILE", None)
    return e

def timed(cmd, env=None, stdin=None):
    t = time.perf_counter()
    subprocess.run(cmd, env=env, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t

def log_line_sql(log_id, n):
    return ("insert into sys_srv_log_line (sys_srv_log_line_id, sys_srv_log_id, typ, logtext, lfdnr, datechg, srv_name) "
            "values ('%s', '%s', 'I', 'line   ', %d, '2024-01-01 12:00:00.000', 'bench');\n" % (guid(), log_id, n))

results = []
key = "".join(random.choice(string.ascii_letters + string.digits) for _ in range(30))
keys = os.path.join(work, "keys.txt")
with open(keys, "w") as f:
    f.write("111=%s\n" % key)
os.chmod(keys, 0o600)

# --- SQLite --------------------------------------------------------------------
sq = folder("sqlite", "uProviderName=SQLite\nDriverName=sqlite\nDatabase=qyr.db\n")
db = os.path.join(sq, "qyr.db")
con = sqlite3.connect(db)
for script in sorted(glob.glob(os.path.join(root, "db", "sqlite", "*.sql"))):
    with open(script, encoding="utf-8") as f:
        con.executescript(f.read())
con.execute("pragma journal_mode=wal")

def sqlite_run(cmd):
    srv, log = guid(), guid()
    con.execute("insert into sys_srv (sys_srv_id, cmd) values (?, ?)", (srv, cmd))
    con.execute("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status) values (?, ?, 1)", (log, srv))
    con.commit()
    return log

def check(log, lines):
    status, = con.execute("select status from sys_srv_log where sys_srv_log_id = ?", (log,)).fetchone()
    count, = con.execute("select count(*) from sys_srv_log_line where sys_srv_log_id = ?", (log,)).fetchone()
    if status != 7 or count != lines:
        sys.exit("worker_bench: run %s ended with status %s and %s rows" % (log, status, count))

env = env_for(sq)
timed([worker], env)   # warm the file cache
start = [timed([worker], env) for _ in range(rounds)]
one = []
for _ in range(rounds):
    log = sqlite_run("#srv_ops z=1")
    one.append(timed([worker, log], env))
    check(log, 3)
cli = []
for _ in range(rounds):
    log = guid()
    sql = "".join(log_line_sql(log, n) for n in (1, 2, 3))
    cli.append(timed(["sqlite3", db, sql]))
ms = lambda xs: statistics.median(xs) * 1000
if os.access(floor, os.X_OK):
    timed([floor])
    empty = [timed([floor]) for _ in range(rounds)]
    results.append(("empty program with the worker's libraries", "%.1f ms" % ms(empty),
                    "%.2fx the CLI" % (ms(empty) / ms(cli))))
results.append(("worker, no arguments (start and end only)", "%.1f ms" % ms(start), ""))
results.append(("worker, one-line command on SQLite", "%.1f ms" % ms(one), "goal < 30 ms"))
results.append(("sqlite3 CLI, the same three rows", "%.1f ms" % ms(cli),
                "worker/CLI %.2fx (goal <= 2x)" % (ms(one) / ms(cli))))

code = "\r\n".join("#log c=line" for _ in range(LINES))
con.execute("insert into sys_commands (sys_commands_id, name, code) values (?, 'bench_lines', ?)", (guid(), code))
con.commit()
log = sqlite_run("bench_lines")
t_worker = timed([worker, log], env)
check(log, LINES + 3)
raw_file = os.path.join(work, "raw_sqlite.sql")
with open(raw_file, "w") as f:
    f.write("".join(log_line_sql(guid(), n) for n in range(1, LINES + 1)))
with open(raw_file) as f:
    t_raw = timed(["sqlite3", db], stdin=f)
w, r = LINES / t_worker, LINES / t_raw
results.append(("SQLite: worker, 10,000 log lines", "%.0f lines/s" % w, ""))
results.append(("SQLite: sqlite3 CLI, 10,000 autocommit INSERTs", "%.0f rows/s" % r,
                "worker/raw %.2f (goal >= 0.8)" % (w / r)))

# --- PostgreSQL ----------------------------------------------------------------
pg = dict(p.split("=", 1) for p in os.environ.get("QYR_TEST_PG", "").split(";") if "=" in p)
if pg:
    enc = "".join(chr(ord(c) ^ ord(key[i % 30])) for i, c in enumerate(pg["password"]))
    stored = "111" + base64.b64encode(enc.encode("utf-8")).decode()
    schema = "bench_%d" % os.getpid()
    pgp = folder("pg", "uProviderName=PostgreSQL\nDriverName=postgres\nuServer=%s\nDatabase=%s\nUser=%s\n"
                 "Password=%s\nso1=port=%s\nso2=options=-csearch_path=%s\n"
                 % (pg["host"], pg["db"], pg["user"], stored, pg["port"], schema))
    penv, psql, run_psql = pg_shell(pg, schema)
    run_psql("drop schema if exists %s cascade; create schema %s" % (schema, schema))
    for script in sorted(glob.glob(os.path.join(root, "db", "postgresql", "*.sql"))):
        subprocess.run(psql + ["-f", script], env=penv, check=True, stdout=subprocess.DEVNULL)
    srv, log = guid(), guid()
    run_psql("insert into sys_commands (sys_commands_id, name, code) values ('%s', 'bench_lines', '%s');"
             "insert into sys_srv (sys_srv_id, cmd) values ('%s', 'bench_lines');"
             "insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status) values ('%s', '%s', 1)"
             % (guid(), code, srv, log, srv))
    t_worker = timed([worker, log], env_for(pgp))
    status = run_psql("select status || ' ' || (select count(*) from sys_srv_log_line where sys_srv_log_id = '%s') "
                      "from sys_srv_log where sys_srv_log_id = '%s'" % (log, log))
    if status != "7 %d" % (LINES + 3):
        sys.exit("worker_bench: PostgreSQL run ended with status and rows %s" % status)
    raw_file = os.path.join(work, "raw_pg.sql")
    with open(raw_file, "w") as f:
        f.write("".join(log_line_sql(guid(), n) for n in range(1, LINES + 1)))
    t_raw = timed(psql + ["-f", raw_file], env=penv)
    run_psql("drop schema %s cascade" % schema)
    w, r = LINES / t_worker, LINES / t_raw
    results.append(("PostgreSQL: worker, 10,000 log lines", "%.0f lines/s" % w, ""))
    results.append(("PostgreSQL: psql, 10,000 autocommit INSERTs", "%.0f rows/s" % r,
                    "worker/raw %.2f (goal >= 0.8)" % (w / r)))
else:
    results.append(("PostgreSQL", "skipped", "no QYR_TEST_PG and no psql"))

width = max(len(r[0]) for r in results)
for name, value, note in results:
    print("%-*s  %14s  %s" % (width, name, value, note))
PY
