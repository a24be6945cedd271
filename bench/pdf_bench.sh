#!/usr/bin/env bash
# A 200-page document through the worker, against python3 reportlab (platypus)
# building the same content: each page has a heading with inline markup, ten
# text lines, two right-aligned amounts, a wrapped and justified paragraph and
# a table of six rows and four columns, all in DejaVu Sans embedded as a
# subset. Median wall time of ROUNDS runs each (a new process every run, after
# one warm-up run), CPU time and peak memory of both; the goal is at least 4x
# reportlab's speed. reportlab is for this benchmark only
# (apt-get install python3-reportlab); the bench looks for it in python3 and
# in /usr/bin/python3.
#   bench/pdf_bench.sh [WORKER] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
worker=${1:-$root/build/apps/QyrWorker}
rounds=${2:-3}
[ -x "$worker" ] || { echo "pdf_bench: $worker not found" >&2; exit 1; }
reportlab_python=
for py in python3 /usr/bin/python3; do
  if command -v "$py" >/dev/null && "$py" -c 'import reportlab' 2>/dev/null; then
    reportlab_python=$(command -v "$py"); break
  fi
done
[ -n "$reportlab_python" ] || { echo "pdf_bench: python3 reportlab missing (apt-get install python3-reportlab)" >&2; exit 1; }

work=$(mktemp -d /tmp/qyr-pdfbench.XXXXXX)
trap 'rm -rf "$work"' EXIT

export QT_QPA_PLATFORM=offscreen
python3 - "$root" "$worker" "$work" "$rounds" "$reportlab_python" <<'PY'
import glob, os, sqlite3, statistics, subprocess, sys, time, uuid

root, worker, work, rounds, reportlab_python = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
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
    return time.perf_counter() - t, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime, usage.ru_minflt

def worker_run():
    srv, log = guid(), guid()
    con.execute("insert into sys_srv (sys_srv_id, cmd) values (?, 'bench_pdf')", (srv,))
    con.execute("insert into sys_srv_log (sys_srv_log_id, sys_srv_id, status) values (?, ?, 1)", (log, srv))
    con.commit()
    t, mem, cpu, faults = run_measured([worker, log], env)
    status, = con.execute("select status from sys_srv_log where sys_srv_log_id = ?", (log,)).fetchone()
    if status != 7:
        sys.exit("pdf_bench: the worker run ended with status %s" % status)
    return t, mem, cpu, faults

def pages(pdf):
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
    return next((l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")), "?")

# The same content through reportlab's platypus: paragraphs with the same
# markup and alignment, a table of 40 mm columns and 8 mm rows with rules.
# The program writes the document from the page count alone, like the
# worker's command, so both sides build it from nothing in a new process.
reportlab_prog = os.path.join(work, "reportlab_doc.py")
with open(reportlab_prog, "w", encoding="utf-8") as f:
    f.write(r'''
import sys
from reportlab.lib import colors
from reportlab.lib.enums import TA_JUSTIFY, TA_RIGHT
from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.lib.fonts import addMapping
from reportlab.platypus import PageBreak, Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle

out, pages = sys.argv[1], int(sys.argv[2])
fonts = "/usr/share/fonts/truetype/dejavu/"
for name, file in (("DejaVu", "DejaVuSans.ttf"), ("DejaVu-Bold", "DejaVuSans-Bold.ttf"),
                   ("DejaVu-Oblique", "DejaVuSans-Oblique.ttf"), ("DejaVu-BoldOblique", "DejaVuSans-BoldOblique.ttf")):
    pdfmetrics.registerFont(TTFont(name, fonts + file))
addMapping("DejaVu", 0, 0, "DejaVu")
addMapping("DejaVu", 1, 0, "DejaVu-Bold")
addMapping("DejaVu", 0, 1, "DejaVu-Oblique")
addMapping("DejaVu", 1, 1, "DejaVu-BoldOblique")
words = WORDS
paragraph = " ".join(words * 3)
line = ParagraphStyle("line", fontName="DejaVu", fontSize=10, leading=12)
head = ParagraphStyle("head", parent=line, fontSize=14, leading=17, spaceAfter=7)
amount = ParagraphStyle("amount", parent=line, alignment=TA_RIGHT, rightIndent=100 * mm)
block = ParagraphStyle("block", parent=line, alignment=TA_JUSTIFY, spaceBefore=5, spaceAfter=5)
table_style = TableStyle([("FONTNAME", (0, 0), (-1, -1), "DejaVu"), ("FONTSIZE", (0, 0), (-1, -1), 10),
                          ("FONTNAME", (1, 0), (1, -1), "DejaVu-Bold"), ("ALIGN", (2, 0), (3, -1), "RIGHT"),
                          ("VALIGN", (0, 0), (-1, -1), "TOP"), ("GRID", (0, 0), (-1, -1), 0.5, colors.black)])
story = []
for p in range(1, pages + 1):
    if p > 1:
        story.append(PageBreak())
    story.append(Paragraph("<b>Bericht</b> Seite %d <i>vorl\u00e4ufig</i> <font color='red'>intern</font>" % p, head))
    for i in range(10):
        story.append(Paragraph("Posten %d der Seite %d" % (i + 1, p), line))
    story.append(Paragraph("%d,5" % (p * 7), amount))
    story.append(Paragraph("%d,25" % (p * 13), amount))
    story.append(Paragraph(paragraph, block))
    rows = [["Zeile %d" % (r + 1), "%d" % (p * 10 + r), "Wert %d,%02d" % (p, r), "Text %s" % words[r]]
            for r in range(6)]
    story.append(Table(rows, colWidths=[40 * mm] * 4, rowHeights=[8 * mm] * 6, style=table_style, hAlign="LEFT"))
doc = SimpleDocTemplate(out, pagesize=A4, leftMargin=18 * mm, rightMargin=15 * mm, topMargin=15 * mm,
                        bottomMargin=15 * mm)
doc.build(story)
'''.replace("WORDS", repr(words)))
reportlab_pdf = os.path.join(work, "reportlab.pdf")
reportlab_cmd = [reportlab_python, reportlab_prog, reportlab_pdf, str(PAGES)]

worker_run()
run_measured(reportlab_cmd)
w, r = [], []
for _ in range(rounds):   # interleaved, so a change of load falls on both sides
    w.append(worker_run())
    r.append(run_measured(reportlab_cmd))
tw = statistics.median(x[0] for x in w)
tr = statistics.median(x[0] for x in r)
cw = statistics.median(x[2] for x in w)
cr = statistics.median(x[2] for x in r)
mw = max(x[1] for x in w)
mr = max(x[1] for x in r)
# First touches of memory cost much on virtual machines: page faults show them.
fw = statistics.median(x[3] for x in w)
fr = statistics.median(x[3] for x in r)
rows = [
    ("worker, %d-page document (%s pages)" % (PAGES, pages(out_pdf)), "%.3f s" % tw,
     "cpu %.2f s, peak %.0f MB (goal < 200 MB), %d page faults" % (cw, mw, fw)),
    ("reportlab platypus (%s pages)" % pages(reportlab_pdf), "%.3f s" % tr,
     "cpu %.2f s, peak %.0f MB, %d page faults; reportlab/worker wall %.2fx, cpu %.2fx (goal >= 4x)"
     % (cr, mr, fr, tr / tw, cr / cw)),
]
width = max(len(r[0]) for r in rows)
for name, value, note in rows:
    print("%-*s  %8s  %s" % (width, name, value, note))
PY
