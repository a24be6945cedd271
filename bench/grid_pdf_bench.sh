#!/usr/bin/env bash
# The PDF export of a 5,000 × 8 grid segment (bench_grid_export, in process
# from the export call to the saved file) against `libreoffice --headless
# --convert-to pdf` of the same rows as CSV. Median wall time of ROUNDS runs
# of LibreOffice after one warm-up run; the goal is at least 10 × its speed.
# LibreOffice is for this benchmark only (apt-get install libreoffice-calc-nogui).
#   bench/grid_pdf_bench.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
rounds=${2:-5}
bench=$build/bench/bench_grid_export
[ -x "$bench" ] || { echo "grid_pdf_bench: $bench not found" >&2; exit 1; }
office=$(command -v libreoffice || command -v soffice || true)
[ -n "$office" ] || { echo "grid_pdf_bench: libreoffice missing (apt-get install libreoffice-calc-nogui)" >&2; exit 1; }

work=$(mktemp -d /tmp/qyr-gridpdf.XXXXXX)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

ours=$("$bench" "$work/grid.pdf" 5000 "$rounds" | sed -n 's/.*median \([0-9.]*\) s.*/\1/p')
python3 - "$work" "$office" "$rounds" "$ours" <<'PY'
import csv, os, statistics, subprocess, sys, time
work, office, rounds, ours = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
src = os.path.join(work, "rows.csv")
with open(src, "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["Col %d" % c for c in range(8)])
    for r in range(5000):
        w.writerow(["12345" if c % 2 == 0 else "Text %d" % c for c in range(8)])
def convert():
    start = time.perf_counter()
    subprocess.run([office, "--headless", "--convert-to", "pdf", "--outdir", work, src],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(os.path.join(work, "rows.pdf")):
        sys.exit("grid_pdf_bench: LibreOffice wrote no PDF (is libreoffice-calc-nogui installed?)")
    return time.perf_counter() - start
convert()
office_s = statistics.median(convert() for _ in range(rounds))
print("grid PDF 5,000 x 8: ours %.3f s, LibreOffice %.3f s: %.1f x  (goal >= 10)" % (ours, office_s, office_s / ours))
PY
