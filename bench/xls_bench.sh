#!/usr/bin/env bash
# The spreadsheet module side by side with the libraries it stands on:
#  1. writing: the worker runs a script of one #xls_row and 10 #xls_cell
#     lines per row (numbers and texts with thin borders) and saves the cells
#     as .xlsx, against bench/xls_raw.cpp writing the same cells by calling
#     libxlsxwriter directly;
#  2. reading: the worker loads that file with #xls_load and reads every
#     cell with $XLS_CELL (#xls_looprows, one line of 10 $XLS_CELL per row),
#     against openpyxl in read-only mode reading every cell of the same file.
# Wall time of whole processes (start-up included), peak memory of the
# worker (GNU time). The scripts start with "#frm lhc=Y", so the worker does
# not log every row's command. Shown too: the same number of keyword lines
# that do nothing (cnd=N), the interpreter's own share.
# Each side runs ROUNDS times (default 3), the worker and its counterpart
# back to back in each round; the medians count, so a burst of load on a
# shared machine hits both sides alike.
#   bench/xls_bench.sh [WORKER] [XLS_RAW] [ROWS] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
worker=${1:-$root/build/apps/QyrWorker}
raw=${2:-$root/build/bench/xls_raw}
rows=${3:-100000}
rounds=${4:-3}
[ -x "$worker" ] || { echo "xls_bench: $worker not found" >&2; exit 1; }
[ -x "$raw" ] || { echo "xls_bench: $raw not found" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "xls_bench: GNU time (/usr/bin/time) missing" >&2; exit 1; }
/usr/bin/python3 -c "import openpyxl" 2>/dev/null || { echo "xls_bench: python3-openpyxl missing (scripts/setup installs it)" >&2; exit 1; }

work=$(mktemp -d /tmp/qyr-xls-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

/usr/bin/python3 - "$root" "$worker" "$raw" "$work" "$rows" "$rounds" <<'PY'
import glob, os, random, sqlite3, statistics, string, subprocess, sys, time, uuid

root, worker, raw, work, rows = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
rounds = max(1, int(sys.argv[6]))
COLS = 10
cells = rows * COLS
guid = lambda: str(uuid.uuid4()).upper()

prog = os.path.join(work, "prog")
os.makedirs(os.path.join(prog, "config"))
os.makedirs(os.path.join(prog, "runtime"), mode=0o700)
key = "".join(random.choice(string.ascii_letters) for _ in range(30))
with open(os.path.join(work, "keys.txt"), "w") as f:
    f.write("111=%s\n" % key)
os.chmod(os.path.join(work, "keys.txt"), 0o600)
with open(os.path.join(prog, "QyrSchedulerFM.ini"), "w") as f:
    f.write("[FRM]\nServerName=bench\n[SYS]\nKeyFile=%s\n[DB]\nsec=bench\n[bench]\n"
            "uProviderName=SQLite\nDriverName=sqlite\nDatabase=qyr.db\n" % os.path.join(work, "keys.txt"))
env = dict(os.environ, QYR_ROOT=prog, XDG_CONFIG_HOME=os.path.join(prog, "config"),
           XDG_RUNTIME_DIR=os.path.join(prog, "runtime"))
env.pop("QYR_KEYFILE", None)
con = sqlite3.connect(os.path.join(prog, "qyr.db"))
for script in sorted(glob.glob(os.path.join(root, "db", "sqlite", "*.sql"))):
    with open(script, encoding="utf-8") as f:
        con.executescript(f.read())
con.commit()

def command(name, code):
    con.execute("insert into sys_commands (sys_commands_id, name, code) values (?, ?, ?)", (guid(), name, code))
    con.commit()

def run(cmd):
    srv, log = guid(), guid()
    con.execute("insert into sys_srv (sys_srv_id, cmd) values (?, ?)", (srv, cmd))
    con.execute("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status) values (?, ?, 1)", (log, srv))
    con.commit()
    t = time.perf_counter()
    out = subprocess.run(["/usr/bin/time", "-f", "%M", worker, log], env=env, capture_output=True, text=True)
    elapsed = time.perf_counter() - t
    status, = con.execute("select status from sys_srv_log where sys_srv_log_id = ?", (log,)).fetchone()
    if status != 7:
        errors = con.execute("select logtext from sys_srv_log_line where sys_srv_log_id = ? and typ = 'E'",
                             (log,)).fetchall()
        sys.exit("xls_bench: %s ended with status %s: %s" % (cmd, status, errors))
    return elapsed, int(out.stderr.strip().splitlines()[-1])

def timed(argv):
    t = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t

xlsx = os.path.join(work, "worker.xlsx")
raw_xlsx = os.path.join(work, "raw.xlsx")
row = "\r\n".join(["#xls_row"] + ["#xls_cell z=12345 y=int" if c % 2 == 0 else "#xls_cell z=\"Text %d\"" % c
                                   for c in range(COLS)])
command("bench_write", "#frm lhc=Y\r\n#xls_start\r\n#xls_sheet c=Daten\r\n" + "\r\n".join(row for _ in range(rows)) +
        "\r\n#xls_stop o=N fn=%s" % xlsx)
command("bench_loop", "#frm lhc=Y\r\n" + "\r\n".join("#xls_cell cnd=N" for _ in range(rows * (COLS + 1))))
command("bench_read", "#frm lhc=Y\r\n#xls_load fn=%s\r\n#xls_sheet n=0\r\n#xls_looprows ern=\"#setvar n=v z=%s\""
        % (xlsx, "".join("$XLS_CELL(%d)" % c for c in range(COLS))))

openpyxl = ("import openpyxl, sys\n"
            "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
            "n = sum(1 for r in wb.worksheets[0].iter_rows(values_only=True) for v in r if v is not None)\n"
            "assert n == %d, n\n" % cells)
run("bench_loop")  # warm the file cache
t_loop, _ = run("bench_loop")
writes, raws, reads, pys, mem_write, mem_read = [], [], [], [], 0, 0
for _ in range(rounds):
    t, m = run("bench_write")
    writes.append(t)
    mem_write = max(mem_write, m)
    raws.append(timed([raw, raw_xlsx, str(rows), str(COLS)]))
    t, m = run("bench_read")
    reads.append(t)
    mem_read = max(mem_read, m)
    pys.append(timed(["/usr/bin/python3", "-c", openpyxl, xlsx]))
t_write, t_raw = statistics.median(writes), statistics.median(raws)
t_read, t_py = statistics.median(reads), statistics.median(pys)
print("load average %.1f, %d rounds, medians" % (os.getloadavg()[0], rounds))
rate = lambda t: cells / t
print("%d cells (%d rows x %d columns)" % (cells, rows, COLS))
print("%-52s %8.2f s  %10.0f cells/s" % ("worker: the same lines doing nothing (cnd=N)", t_loop, rate(t_loop)))
print("%-52s %8.2f s  %10.0f cells/s  peak %d MB" % ("worker: #xls_row/#xls_cell lines and #xls_stop", t_write,
                                                      rate(t_write), mem_write // 1024))
print("%-52s %8.2f s  %10.0f cells/s" % ("libxlsxwriter called directly (xls_raw)", t_raw, rate(t_raw)))
print("%-52s %8.2fx  (goal >= 0.7)" % ("writing: worker rate / raw rate", t_raw / t_write))
print("%-52s %8.2f s  %10.0f cells/s  peak %d MB" % ("worker: #xls_load and $XLS_CELL of every cell", t_read,
                                                      rate(t_read), mem_read // 1024))
print("%-52s %8.2f s  %10.0f cells/s" % ("openpyxl read-only, every cell", t_py, rate(t_py)))
print("%-52s %8.2fx  (goal >= 8)" % ("reading: worker rate / openpyxl rate", t_py / t_read))
print("%-52s %8d MB  (goal < 1024)" % ("peak memory of the worker", max(mem_write, mem_read) // 1024))
PY
