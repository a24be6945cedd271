#!/usr/bin/env bash
# A 200-page document through the worker, against LibreOffice: each page has a
# heading with inline markup, ten text lines (two decimal-aligned), a wrapped
# and justified paragraph and a table of six rows and four columns. The same
# content as an HTML document goes through `libreoffice --headless
# --convert-to pdf`. Median wall time of ROUNDS runs each (after one warm-up
# run), and the worker's peak memory.
# LibreOffice is for this benchmark only (apt-get install libreoffice-writer-nogui).
#   bench/pdf_bench.sh [WORKER] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
worker=${1:-$root/build/apps/QyrWorker}
rounds=${2:-3}
[ -x "$worker" ] || { echo "pdf_bench: $worker not found" >&2; exit 1; }
office=$(command -v libreoffice || command -v soffice || true)
[ -n "$office" ] || { echo "pdf_bench: libreoffice missing (apt-get install libreoffice-writer-nogui)" >&2; exit 1; }

work=$(mktemp -d /tmp/qyr-pdfbench.XXXXXX)
trap 'rm -rf "$work"' EXIT

export QT_QPA_PLATFORM=offscreen
python3 - "$root" "$worker" "$work" "$rounds" "$office" <<'PY'
import glob, os, sqlite3, statistics, subprocess, sys, time, uuid

root, worker, work, rounds, office = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
PAGES = 200
guid = lambda: str(uuid.uuid4()).upper()
words = ("Lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et "
         "dolore magna aliqua Ut enim ad minim veniam quis nostrud exercitation ullamco laboris nisi ut aliquip").split()
paragraph = " ".join(words * 3)

def page_lines(p):
    yield '#pdf_multibb cn="[b]Bericht[/b] Seite %d [i]vorläufig[/i] [cl=red]intern" s=14 l=0' % p
    for i in range(10):
        yield '#pdf_text cn="Posten %d der Seite %d" l=0' % (i + 1, p)
    yield '#pdf_text cn="%d,5" a=d2 l=0 r=100' % (p * 7)
    yield '#pdf_text cn="%d,25" a=d2 l=0 r=100' % (p * 13)
    yield '#pdf_multi cn="%s" a=j l=0 r=0' % paragraph
    yield '#pdf_gdef cc=4 cw1=40 cw2=40 cw3=40 cw4=40 h=8'
    for r in range(6):
        yield ('#pdf_grow cn1="Zeile %d" cn2="[b]%d[/b]" cn3="Wert %d,%02d" a3=r cn4="Text %s"'
               % (r + 1, p * 10 + r, p, r, words[r]))
    yield '#pdf_gend'

prog = os.path.join(work, "prog")
os.makedirs(os.path.join(prog, "config"))
os.makedirs(os.path.join(prog, "runtime"), mode=0o700)
with open(os.path.join(work, "keys.txt"), "w") as f:
    f.write("111=%s\n" % ("k" * 30))
os.chmod(os.path.join(work, "keys.txt"), 0o600)
with open(os.path.join(prog, "QyrSchedulerFM.ini"), "w") as f:
    f.write("[FRM]\nServerName=bench\n[SYS]\nKeyFile=%s\n[DB]\nsec=bench\n[bench]\n"
            "uProviderName=SQLite\nDriverName=sqlite\nDatabase=qyr.db\n" % os.path.join(work, "keys.txt"))
con = sqlite3.connect(os.path.join(prog, "qyr.db"))
for script in sorted(glob.glob(os.path.join(root, "db", "sqlite", "*.sql"))):
    with open(script, encoding="utf-8") as f:
        con.executescript(f.read())
out_pdf = os.path.join(work, "worker.pdf")
code = ["#pdf_start fn=%s" % out_pdf]
for p in range(1, PAGES + 1):
    if p > 1:
        code.append("#pdf_newpage")
    code.extend(page_lines(p))
code.append("#pdf_stop")
con.execute("insert into sys_commands (sys_commands_id, name, code) values (?, 'bench_pdf', ?)",
            (guid(), "\r\n".join(code)))
con.commit()
env = dict(os.environ, QYR_ROOT=prog, XDG_CONFIG_HOME=os.path.join(prog, "config"),
           XDG_RUNTIME_DIR=os.path.join(prog, "runtime"))

def run_measured(cmd, env=None):
    t = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit("pdf_bench: %s failed (%d)" % (cmd[0], status))
    return time.perf_counter() - t, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime

def worker_run():
    srv, log = guid(), guid()
    con.execute("insert into sys_srv (sys_srv_id, cmd) values (?, 'bench_pdf')", (srv,))
    con.execute("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status) values (?, ?, 1)", (log, srv))
    con.commit()
    t, mem, cpu = run_measured([worker, log], env)
    status, = con.execute("select status from sys_srv_log where sys_srv_log_id = ?", (log,)).fetchone()
    if status != 7:
        sys.exit("pdf_bench: the worker run ended with status %s" % status)
    return t, mem, cpu

def pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    return next((l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")), "?")

# The same content as an HTML document for LibreOffice.
def esc(s):
    return s.replace("&", "&amp;").replace("<", "&lt;")
html = ["<html><head><meta charset='utf-8'><style>body{font-family:'DejaVu Sans';font-size:10pt}"
        "table{border-collapse:collapse} td{border:1px solid black;width:40mm;height:8mm;vertical-align:top}"
        "</style></head><body>"]
for p in range(1, PAGES + 1):
    brk = " style='page-break-before:always'" if p > 1 else ""
    html.append("<p%s><span style='font-size:14pt'><b>Bericht</b> Seite %d <i>vorläufig</i> "
                "<span style='color:red'>intern</span></span></p>" % (brk, p))
    for i in range(10):
        html.append("<p style='margin:0'>Posten %d der Seite %d</p>" % (i + 1, p))
    html.append("<p style='margin:0;text-align:right'>%d,50</p><p style='margin:0;text-align:right'>%d,25</p>"
                % (p * 7, p * 13))
    html.append("<p style='text-align:justify'>%s</p><table>" % esc(paragraph))
    for r in range(6):
        html.append("<tr><td>Zeile %d</td><td><b>%d</b></td><td style='text-align:right'>Wert %d,%02d</td>"
                    "<td>Text %s</td></tr>" % (r + 1, p * 10 + r, p, r, words[r]))
    html.append("</table>")
html.append("</body></html>")
src = os.path.join(work, "office.html")
with open(src, "w", encoding="utf-8") as f:
    f.write("\n".join(html))
profile = "file://" + os.path.join(work, "lo-profile")
office_cmd = [office, "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf:writer_pdf_Export",
              "--outdir", os.path.join(work, "office"), src]

worker_run()
run_measured(office_cmd)
w = [worker_run() for _ in range(rounds)]
o = [run_measured(office_cmd) for _ in range(rounds)]
tw = statistics.median(t for t, _, _ in w)
to = statistics.median(t for t, _, _ in o)
cw = statistics.median(c for _, _, c in w)
co = statistics.median(c for _, _, c in o)
mw = max(m for _, m, _ in w)
rows = [
    ("worker, %d-page document (%s pages)" % (PAGES, pages(out_pdf)), "%.2f s" % tw,
     "cpu %.2f s, peak %.0f MB (goal < 200 MB)" % (cw, mw)),
    ("libreoffice --convert-to pdf (%s pages)" % pages(os.path.join(work, "office", "office.pdf")), "%.2f s" % to,
     "cpu %.2f s; libreoffice/worker wall %.1fx, cpu %.1fx (goal >= 10x)" % (co, to / tw, co / cw)),
]
width = max(len(r[0]) for r in rows)
for name, value, note in rows:
    print("%-*s  %8s  %s" % (width, name, value, note))
PY
