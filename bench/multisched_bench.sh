#!/usr/bin/env bash
# Several real schedulers on one PostgreSQL database, all with the same server
# name and ticking at the same phase, for SECONDS: one row meant for every
# scheduler (empty srv_name) and one of their shared server name, each due
# every 2 s, and a run-once row. Prints for each row its starts, starts per
# minute, how many due times got more than one start, and the gaps between
# starts. With OUTAGE (seconds, default 0) the server is halted that long in
# the middle of the run, and the figure is the wait from its return to the
# next start (the scheduler's reconnect back-off).
# PostgreSQL: the server of QYR_TEST_PG, else a throw-away one started here
# (an outage needs the throw-away one).
#   [OUTAGE=15] bench/multisched_bench.sh [BUILD] [SCHEDULERS] [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
count=${2:-3}
seconds=${3:-40}
outage=${OUTAGE:-0}
for bin in QyrScheduler QyrWorker; do
  [ -x "$build/apps/$bin" ] || { echo "multisched_bench: $build/apps/$bin not found" >&2; exit 1; }
done
command -v psql >/dev/null || { echo "multisched_bench: psql missing (scripts/setup installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/qyr-bench.XXXXXX)
pg_dir=""
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "$pg_dir" ] && bash "$root/scripts/pg-server" stop "$pg_dir"
  rm -rf "$work"
}
trap cleanup EXIT

if [ "$outage" -gt 0 ] && [ -n "${QYR_TEST_PG:-}" ]; then
  echo "multisched_bench: OUTAGE halts the server, so it runs on a throw-away one" >&2
  unset QYR_TEST_PG
fi
if [ -z "${QYR_TEST_PG:-}" ]; then
  eval "$(bash "$root/scripts/pg-server" start)"
  pg_dir=$QYR_PG_DIR
fi

export QT_QPA_PLATFORM=offscreen
# Folders, settings (stored password with a key of this run), schema and rows.
python3 - "$root" "$work" "$count" <<'PY'
import base64, os, random, string, subprocess, sys
root, work, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
pg = dict(p.split("=", 1) for p in os.environ["QYR_TEST_PG"].split(";") if "=" in p)
key = "".join(random.choice(string.ascii_letters + string.digits) for _ in range(30))
keys = os.path.join(work, "keys.txt")
with open(keys, "w") as f:
    f.write("111=%s\n" % key)
os.chmod(keys, 0o600)
enc = "".join(chr(ord(c) ^ ord(key[i % 30])) for i, c in enumerate(pg["password"]))
stored = "111" + base64.b64encode(enc.encode("utf-8")).decode()
schema = "msched_%d" % os.getpid()
with open(os.path.join(work, "schema"), "w") as f:
    f.write(schema)
for i in range(count):
    prog = os.path.join(work, "sched%d" % i)
    os.makedirs(os.path.join(prog, "config"))
    with open(os.path.join(prog, "QyrSchedulerFM.ini"), "w") as f:
        f.write("[FRM]\nServerName=shared\nActive=1\nCmdsRefresh=317\n[SYS]\nKeyFile=%s\n[DB]\nsec=bench\n"
                "[bench]\nuProviderName=PostgreSQL\nuServer=%s\nDatabase=%s\nUser=%s\nPassword=%s\n"
                "so1=port=%s\nso2=options=-csearch_path=%s\n"
                % (keys, pg["host"], pg["db"], pg["user"], stored, pg["port"], schema))
penv = dict(os.environ, PGPASSWORD=pg["password"], PGOPTIONS="-csearch_path=%s" % schema)
psql = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", pg["host"], "-p", pg["port"], "-U", pg["user"], "-d", pg["db"]]
subprocess.run(psql + ["-c", "create schema %s" % schema], env=penv, check=True)
subprocess.run(psql + ["-f", os.path.join(root, "db/postgresql/schema.sql")], env=penv, check=True, stdout=subprocess.DEVNULL)
subprocess.run(psql + ["-c", "insert into sys_srv (sys_srv_id, cmd, timedef, srv_name, status, single_next) values "
                       "('ALL', '#log c=all', 'y=int z=2', '', 1, 'N'), "
                       "('NAMED', '#log c=named', 'y=int z=2', 'shared', 1, 'N'), "
                       "('ONCE', '#log c=once', '', 'elsewhere', 0, 'Y')"], env=penv, check=True)
PY
schema=$(cat "$work/schema")

for i in $(seq 0 $((count - 1))); do
  prog=$work/sched$i
  QYR_ROOT=$prog XDG_CONFIG_HOME=$prog/config QYR_KEYFILE= "$build/apps/QyrScheduler" >"$prog/out.txt" 2>&1 &
  pids+=($!)
done
returned=0
if [ "$outage" -gt 0 ]; then
  sleep $((seconds / 2))
  bash "$root/scripts/pg-server" halt "$pg_dir"
  sleep "$outage"
  bash "$root/scripts/pg-server" resume "$pg_dir"
  returned=$(date +%s.%N)
  sleep $((seconds - seconds / 2))
else
  sleep "$seconds"
fi
for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
wait 2>/dev/null || true
pids=()
sleep 2   # the last workers end

python3 - "$schema" "$count" "$seconds" "$outage" "$returned" <<'PY'
import os, subprocess, sys
schema, count, seconds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
outage, returned = int(sys.argv[4]), float(sys.argv[5])
pg = dict(p.split("=", 1) for p in os.environ["QYR_TEST_PG"].split(";") if "=" in p)
penv = dict(os.environ, PGPASSWORD=pg["password"], PGOPTIONS="-csearch_path=%s" % schema)
psql = ["psql", "-X", "-q", "-At", "-h", pg["host"], "-p", pg["port"], "-U", pg["user"], "-d", pg["db"]]
def rows(sql):
    out = subprocess.run(psql + ["-c", sql], env=penv, check=True, capture_output=True, text=True).stdout
    return [line for line in out.splitlines() if line]
print("%d schedulers, %d s, rows due every 2 s%s" % (count, seconds, ", outage of %d s" % outage if outage else ""))
for job in ("ALL", "NAMED", "ONCE"):
    starts = [float(v) for v in rows("select extract(epoch from cstart) from sys_srv_log "
                                      "where sys_srv_id = '%s' order by cstart" % job)]
    gaps = [b - a for a, b in zip(starts, starts[1:])]
    doubled = sum(1 for g in gaps if g < 1.5)   # two starts for one due time
    missed = sum(1 for g in gaps if g > 3.5)    # a due time without a start
    per_due = {}
    for s in starts:
        per_due.setdefault(int(s // 2), 0)
        per_due[int(s // 2)] += 1
    per_minute = 60.0 * (len(starts) - 1) / (starts[-1] - starts[0]) if len(starts) > 1 and starts[-1] > starts[0] else 0
    print("  %-5s starts %3d  per minute %.1f  due times with more than one start %d  missed %d  gaps %s..%s s  "
          "starts per due time %s"
          % (job, len(starts), per_minute, doubled, missed, "%.2f" % min(gaps) if gaps else "-",
             "%.2f" % max(gaps) if gaps else "-", sorted(set(per_due.values())) or "-"))
    if outage and job != "ONCE":
        after = [s for s in starts if s >= returned]
        print("        first start %s after the server's return" % ("%.2f s" % (after[0] - returned) if after else "never"))
statuses = rows("select status, count(*) from sys_srv_log group by status order by status")
print("  run statuses: " + ", ".join(s.replace("|", ": ") for s in statuses))
subprocess.run(psql + ["-c", "set client_min_messages = warning; drop schema %s cascade" % schema], env=penv, check=True, stdout=subprocess.DEVNULL)
PY
