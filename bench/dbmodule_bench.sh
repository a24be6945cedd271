#!/usr/bin/env bash
# The "db" module's bulk keywords side by side with the databases' own tools,
# ROWS rows of one table from SQLite to PostgreSQL, in one run:
#  1. #sql_migrate through the worker against `sqlite3 -csv` piped into
#     `psql \copy` (goal: 1.3 times the pipe's rate);
#  2. #sql_exporttables from SQLite and #sql_importtables into PostgreSQL
#     through the worker, against the same pipe (goal: at least its rate).
# Each rate counts the whole worker process (start, connect, run, log rows).
# The peak memory (resident set) of each worker run is given too; the goal is
# below 200 MB whatever ROWS (run it with 100000 and 1000000).
# PostgreSQL: the server of QYR_TEST_PG, else a throw-away one started here.
#   bench/dbmodule_bench.sh [WORKER] [ROWS] [ROUNDS] [TARGET]
# Each side runs ROUNDS times (default 3), alternating; the medians count.
# TARGET sqlite or mariadb (default pg, the figures above) loads the rows into
# a SQLite file or a MariaDB server (QYR_TEST_MYSQL, else a throw-away one)
# instead, where the rows go in as multi-row inserts: #sql_migrate and
# #sql_importtables (of a file exported once) against the tools' own bulk
# load, `sqlite3 -csv` piped into `sqlite3 .import` or `mariadb LOAD DATA`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
worker=${1:-$root/build/apps/QyrWorker}
rows=${2:-100000}
rounds=${3:-3}
target=${4:-pg}
case "$target" in pg|sqlite|mariadb) ;; *) echo "dbmodule_bench: TARGET is pg, sqlite or mariadb" >&2; exit 2 ;; esac
[ -x "$worker" ] || { echo "dbmodule_bench: $worker not found" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "dbmodule_bench: sqlite3 CLI missing (scripts/setup installs it)" >&2; exit 1; }
command -v psql >/dev/null || { echo "dbmodule_bench: psql missing (scripts/setup installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/qyr-dbbench.XXXXXX)
pg_dir=""
my_dir=""
cleanup() {
  [ -n "$pg_dir" ] && bash "$root/scripts/pg-server" stop "$pg_dir"
  [ -n "$my_dir" ] && bash "$root/scripts/mariadb-server" stop "$my_dir"
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$target" = pg ] && [ -z "${QYR_TEST_PG:-}" ]; then
  eval "$(bash "$root/scripts/pg-server" start)"
  pg_dir=$QYR_PG_DIR
fi
if [ "$target" = mariadb ] && [ -z "${QYR_TEST_MYSQL:-}" ]; then
  eval "$(bash "$root/scripts/mariadb-server" start)"
  my_dir=$QYR_MYSQL_DIR
fi

export QT_QPA_PLATFORM=offscreen
python3 - "$root" "$worker" "$work" "$rows" "$rounds" "$target" <<'PY'
import base64, os, random, sqlite3, statistics, string, subprocess, sys, time, uuid

root, worker, work, ROWS, ROUNDS = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
sys.dont_write_bytecode = True  # no cache folder in the source tree
sys.path.insert(0, os.path.join(root, "bench"))
from pg_shell import pg_shell
TARGET = sys.argv[6]
guid = lambda: str(uuid.uuid4()).upper()
server = os.environ["QYR_TEST_PG"] if TARGET == "pg" else os.environ.get("QYR_TEST_MYSQL", "")
pg = dict(p.split("=", 1) for p in server.split(";") if "=" in p)
schema = "dbbench_%d" % os.getpid()

key = "".join(random.choice(string.ascii_letters + string.digits) for _ in range(30))
keys = os.path.join(work, "keys.txt")
with open(keys, "w") as f:
    f.write("111=%s\n" % key)
os.chmod(keys, 0o600)
enc = "".join(chr(ord(c) ^ ord(key[i % 30])) for i, c in enumerate(pg.get("password", "")))
stored = "111" + base64.b64encode(enc.encode("utf-8")).decode()

prog = os.path.join(work, "prog")
os.makedirs(os.path.join(prog, "config"))
os.makedirs(os.path.join(prog, "runtime"), mode=0o700)
with open(os.path.join(prog, "QyrSchedulerFM.ini"), "w") as f:
    f.write("[FRM]\nServerName=bench\n[SYS]\nKeyFile=%s\n[DB]\nsec=main\n"
            "[main]\nuProviderName=SQLite\nDriverName=sqlite\nDatabase=qyr.db\n" % keys)
    if TARGET == "pg":
        f.write("[pgdest]\nuProviderName=PostgreSQL\nDriverName=postgres\nuServer=%s\nDatabase=%s\nUser=%s\n"
                "Password=%s\nso1=port=%s\nso2=options=-csearch_path=%s\n"
                % (pg["host"], pg["db"], pg["user"], stored, pg["port"], schema))
    elif TARGET == "mariadb":
        f.write("[dest]\nuProviderName=MySQL\nDriverName=mysql\nuServer=%s\nDatabase=%s\nUser=%s\n"
                "Password=%s\nso1=port=%s\n" % (pg["host"], schema, pg["user"], stored, pg["port"]))
    else:
        f.write("[dest]\nuProviderName=SQLite\nDriverName=sqlite\nDatabase=dest.db\n")
env = dict(os.environ, QYR_ROOT=prog, XDG_CONFIG_HOME=os.path.join(prog, "config"),
           XDG_RUNTIME_DIR=os.path.join(prog, "runtime"))
env.pop("QYR_KEYFILE", None)

# The SQLite source: the system tables and ROWS rows of a customer table.
db = os.path.join(prog, "qyr.db")
con = sqlite3.connect(db)
for script in sorted(f for f in os.listdir(os.path.join(root, "db", "sqlite")) if f.endswith(".sql")):
    with open(os.path.join(root, "db", "sqlite", script), encoding="utf-8") as f:
        con.executescript(f.read())
con.execute("pragma journal_mode=wal")
COLUMNS = "cust_id varchar(36) primary key, name varchar(100), qty integer, amount double precision, memo text"
con.execute("create table cust (%s)" % COLUMNS)
con.executemany("insert into cust values (?, ?, ?, ?, ?)",
                ((guid(), "Customer %d O'Brien" % i, i, i * 1.25, "note %d" % i) for i in range(ROWS)))
con.commit()

def timed(fn):
    t = time.perf_counter()
    fn()
    return time.perf_counter() - t

def run_worker(code):
    srv, log = guid(), guid()
    con.execute("insert into sys_srv (sys_srv_id, cmd) values (?, ?)", (srv, code))
    con.execute("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status) values (?, ?, 1)", (log, srv))
    con.commit()
    start = time.perf_counter()
    proc = subprocess.Popen([worker, log], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    t = time.perf_counter() - start
    peak[0] = max(peak[0], usage.ru_maxrss / 1024.0)
    cpu[0] = usage.ru_utime + usage.ru_stime
    status, = con.execute("select status from sys_srv_log where sys_srv_log_id = ?", (log,)).fetchone()
    if status != 7:
        lines = con.execute("select typ, logtext from sys_srv_log_line where sys_srv_log_id = ? order by lfdnr",
                            (log,)).fetchall()
        sys.exit("dbmodule_bench: run ended with status %s: %s" % (status, lines[-3:]))
    return t

results = []
peak = [0.0]
cpu = [0.0]
def add(name, seconds, note=""):
    results.append((name, "%.2f s" % seconds, "%.0f rows/s" % (ROWS / seconds), note))
def report(title):
    print("%d rows %s, median of %d rounds" % (ROWS, title, ROUNDS))
    width = max(len(r[0]) for r in results)
    for name, secs, rate, note in results:
        print("%-*s  %9s  %14s  %s" % (width, name, secs, rate, note))

# The target's own tools: a fresh table, its row count and the pipe.
dest = os.path.join(prog, "dest.db")
if TARGET == "pg":
    penv, psql, run_psql = pg_shell(pg, schema)
    run_psql("set client_min_messages = warning; drop schema if exists %s cascade; create schema %s"
             % (schema, schema))
elif TARGET == "mariadb":
    mysql = ["mariadb", "--no-defaults", "--local-infile=1", "-h", pg.get("host", ""), "-P", pg.get("port", ""),
             "-u", pg.get("user", "")]
    myenv = dict(os.environ, MYSQL_PWD=pg.get("password", ""))
    def run_mysql(sql, db=schema):
        out = subprocess.run(mysql + ["-N", "-B", db, "-e", sql], env=myenv, check=True, capture_output=True,
                             text=True)
        return out.stdout.strip()
    run_mysql("drop database if exists %s; create database %s" % (schema, schema), db=pg["db"])

def fresh_target():
    # Each side loads this same table (same key, same types).
    if TARGET == "pg":
        # A checkpoint first, so that no side starts with the WAL of the one
        # before it and pays for that side's checkpoint (needs the right to run one).
        run_psql("drop table if exists cust; create table cust (%s)" % COLUMNS)
        subprocess.run(psql + ["-c", "checkpoint"], env=penv, capture_output=True)
    elif TARGET == "mariadb":
        run_mysql("drop table if exists cust; create table cust (%s)" % COLUMNS)
    else:
        d = sqlite3.connect(dest)
        d.execute("pragma journal_mode=wal")
        d.execute("drop table if exists cust")
        d.execute("create table cust (%s)" % COLUMNS)
        d.commit()
        d.close()

def target_count():
    if TARGET == "pg":
        return int(run_psql("select count(*) from cust"))
    if TARGET == "mariadb":
        return int(run_mysql("select count(*) from cust"))
    d = sqlite3.connect(dest)
    n, = d.execute("select count(*) from cust").fetchone()
    d.close()
    return n

def pipe():
    # sqlite3 -csv into the target's own bulk load, the tools' fastest path.
    src = subprocess.Popen(["sqlite3", "-csv", db, "select * from cust"], stdout=subprocess.PIPE)
    if TARGET == "pg":
        subprocess.run(psql + ["-c", "\\copy cust from stdin with (format csv)"], stdin=src.stdout, env=penv,
                       check=True)
    elif TARGET == "mariadb":
        load = ("load data local infile '/dev/stdin' into table cust character set utf8mb4 fields terminated "
                "by ',' optionally enclosed by '\"'")
        subprocess.run(mysql + [schema, "-e", load], stdin=src.stdout, env=myenv, check=True)
    else:
        subprocess.run(["sqlite3", dest, ".import --csv /dev/stdin cust"], stdin=src.stdout, check=True)
    src.stdout.close()
    if src.wait() != 0:
        sys.exit("dbmodule_bench: sqlite3 failed")

# The worker's sides; PostgreSQL times the export too, the other targets
# import a file exported once before the rounds.
dest_db = "pgdest" if TARGET == "pg" else "dest"
fn = os.path.join(work, "cust.txt")
export = "#sql_exporttables fn=%s t=cust" % fn
sides = [("migrate", "#db_add db=dst n=%s\n#sql select * from cust\n"
                     "#sql_migrate db_dest=dst t_dest=cust k_dest=cust_id hst_dest=N" % dest_db)]
if TARGET == "pg":
    sides.append(("export", export))
else:
    run_worker(export)
sides.append(("import", "#db_add db=dst n=%s\n#sql_importdefs t=cust k=cust_id hst=N\n"
                        "#sql_importtables db=dst fn=%s" % (dest_db, fn)))

# Each side ROUNDS times, alternating, the median counts (the machine may be busy).
times = {"pipe": []}
peaks = {}
cpus = {}
for name, _ in sides:
    times[name], peaks[name], cpus[name] = [], 0.0, []
for _ in range(ROUNDS):
    fresh_target()
    times["pipe"].append(timed(pipe))
    assert target_count() == ROWS
    for name, code in sides:
        loads = name != "export"
        if loads:
            fresh_target()
        peak[0] = 0.0
        times[name].append(run_worker(code))
        peaks[name] = max(peaks[name], peak[0])
        cpus[name].append(cpu[0])
        if loads:
            assert target_count() == ROWS
t = {k: statistics.median(v) for k, v in times.items()}
c = {k: statistics.median(v) for k, v in cpus.items()}

if TARGET == "pg":
    add("sqlite3 -csv | psql \\copy", t["pipe"])
    add("worker #sql_migrate", t["migrate"], "%.2fx the pipe's rate (goal >= 1.3x), peak %.0f MB, cpu %.2f s"
        % (t["pipe"] / t["migrate"], peaks["migrate"], c["migrate"]))
    add("worker #sql_exporttables (SQLite)", t["export"], "peak %.0f MB, cpu %.2f s" % (peaks["export"], c["export"]))
    add("worker #sql_importtables (PostgreSQL)", t["import"], "peak %.0f MB, cpu %.2f s"
        % (peaks["import"], c["import"]))
    add("worker export + import", t["export"] + t["import"],
        "%.2fx the pipe's rate (goal >= 1.0x); peak memory goal < 200 MB" % (t["pipe"] / (t["export"] + t["import"])))
    run_psql("drop schema %s cascade" % schema)
    report("SQLite -> PostgreSQL")
else:
    tool = "sqlite3 .import" if TARGET == "sqlite" else "mariadb LOAD DATA"
    add("sqlite3 -csv | " + tool, t["pipe"])
    for name in ("migrate", "import"):
        add("worker #sql_%s" % ("migrate" if name == "migrate" else "importtables"), t[name],
            "%.2fx the pipe's rate, peak %.0f MB, cpu %.2f s" % (t["pipe"] / t[name], peaks[name], c[name]))
    if TARGET == "mariadb":
        run_mysql("drop database %s" % schema, db=pg["db"])
    report("SQLite -> %s" % ("SQLite" if TARGET == "sqlite" else "MariaDB"))
PY
