#!/usr/bin/env bash
# The client's cold start against the worker, offscreen, on SQLite:
#  1. QyrClient --login F --run CMD --until-idle (login by file, a menu of 500
#     items, one tab running CMD, until the command has finished and the
#     program ended) against QyrWorker running the same stored command on a
#     run row; median wall time of ROUNDS runs each. Goal: the client under 1 s.
#  2. The command's own time in an open tab against the worker's: each
#     program's time for CMD minus its time for a one-line command. Goal: the
#     client within 1.2 × the worker.
#   bench/client_bench.sh [BUILD] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-15}
client=$build/apps/QyrClient
worker=$build/apps/QyrWorker
[ -x "$client" ] && [ -x "$worker" ] || { echo "client_bench: build QyrClient and QyrWorker first" >&2; exit 1; }
work=$(mktemp -d /tmp/qyr-client-bench.XXXXXX)
trap '[ -n "${QYR_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
python3 - "$root" "$build" "$work" "$rounds" <<'PY'
import glob, hashlib, os, shutil, sqlite3, statistics, subprocess, sys, time, uuid

root, build, work, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
guid = lambda: str(uuid.uuid4()).upper()
prog = os.path.join(work, "prog")
os.makedirs(os.path.join(prog, "styles"))
os.makedirs(os.path.join(work, "config"))
shutil.copy(os.path.join(root, "styles", "default.ini"), os.path.join(prog, "styles"))
section = "uProviderName=SQLite\nDriverName=sqlite\nDatabase=qyr.db\nBG=303\n"
with open(os.path.join(prog, "QyrSchedulerFM.ini"), "w") as f:
    f.write("[FRM]\nServerName=bench\n[DB]\nsec=bench\n[bench]\n" + section)
with open(os.path.join(prog, "QyrClientFM.ini"), "w") as f:
    f.write("[DB]\ncount=1\ndb_1=bench\n[bench]\nName=Bench\n" + section)
login = os.path.join(work, "login.ini")
with open(login, "w") as f:
    f.write("[LOGIN]\ndb=1\nuser=bench\npassword=pw\n")
os.chmod(login, 0o600)

con = sqlite3.connect(os.path.join(prog, "qyr.db"))
with open(os.path.join(root, "db", "sqlite", "schema.sql"), encoding="utf-8") as f:
    con.executescript(f.read())
con.execute("pragma journal_mode=wal")
con.execute("insert into user_user (user_user_id, login, cpassword, userid, status) values ('U', 'bench', ?, 'bench', 1)",
            (hashlib.sha512(b"pw").hexdigest(),))
con.execute("insert into user_group (user_group_id, name, path, status) values ('G', 'g', 'g', 1)")
con.execute("insert into user_user2group (user_user2group_id, user_user_id, user_group_id, status) values ('UG', 'U', 'G', 1)")
for c in range(25):
    con.execute("insert into menu_category (menu_category_id, name, csort, status) values (?, ?, ?, 1)",
                ("C%d" % c, "Category %d" % c, c))
    for i in range(20):
        item = "I%d_%d" % (c, i)
        con.execute("insert into menu_item (menu_item_id, menu_category_id, name, command, csort, status) "
                    "values (?, ?, ?, ?, ?, 1)", (item, "C%d" % c, "Item %d.%d" % (c, i), "work", i))
        con.execute("insert into menu_item2group (menu_item2group_id, menu_item_id, user_group_id, status) "
                    "values (?, ?, 'G', 1)", ("M" + item, item))
# The command: 2,000 lines of values and functions, one log line at the end.
work_code = "\n".join("#setval n=1 z=$VAL(1)x" if i % 2 else "#setval n=2 z=$VAL(1)$VAL(2)" for i in range(2000))
con.execute("insert into sys_commands (sys_commands_id, name, code) values (?, 'work', ?)",
            (guid(), work_code + "\n#log c=done $VAL(2)"))
con.execute("insert into sys_commands (sys_commands_id, name, code) values (?, 'tiny', '#log c=done')", (guid(),))
con.commit()

env = dict(os.environ, QYR_ROOT=prog, XDG_CONFIG_HOME=os.path.join(work, "config"),
           QYR_ICON_FONT_DIR=os.path.join(build, "apps", "fonts"))
env.pop("QYR_KEYFILE", None)

def timed(cmd):
    t = time.perf_counter()
    r = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("client_bench: %s failed (%d): %s" % (cmd[0], r.returncode, r.stderr.decode()[-400:]))
    return time.perf_counter() - t

def client(cmd):
    return timed([os.path.join(build, "apps", "QyrClient"), "--login", login, "--run", cmd, "--until-idle"])

def worker(cmd):
    srv, log = guid(), guid()
    con.execute("insert into sys_srv (sys_srv_id, cmd, srv_name) values (?, ?, 'bench')", (srv, cmd))
    con.execute("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status, srv_name) values (?, ?, 1, 'bench')", (log, srv))
    con.commit()
    return timed([os.path.join(build, "apps", "QyrWorker"), log])

def median(f, cmd):
    f(cmd)  # warm the file cache
    return statistics.median(f(cmd) for _ in range(rounds))

cw, ww = median(client, "work"), median(worker, "work")
ct, wt = median(client, "tiny"), median(worker, "tiny")
print("cold start to the first tab's command finished (median of %d):" % rounds)
print("  QyrClient %.3f s   QyrWorker %.3f s   (goal: client < 1 s)" % (cw, ww))
print("the command's own time (work - tiny):")
print("  in a tab %.3f s   in the worker %.3f s   ratio %.2f (goal <= 1.2)"
      % (cw - ct, ww - wt, (cw - ct) / (ww - wt) if ww - wt > 0 else float("nan")))
PY
