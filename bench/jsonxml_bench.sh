#!/usr/bin/env bash
# The JSON and XML document models against python3's json module and
# xml.etree (both C-accelerated) and RapidJSON's DOM, on a generated JSON
# and XML document of about 50 MB each (mixed objects, arrays, numbers and
# texts with umlauts; no escapes or entities beyond &amp;, so every parser
# reads the same content). Parse and write rates are MB of the file per
# second, best of ROUNDS, and the cold rate that of the first parse of the
# process; peak memory is the process's resident peak during the first
# parse, less what it held before reading the file, over the file's size.
#   bench/jsonxml_bench.sh BENCH_JSONXML BENCH_RAPIDJSON [MB] [ROUNDS]
# QYR_JSONXML_DOCS=DIR keeps the generated documents in DIR and reuses them
# (for runs interleaved with another build of the programs).
set -euo pipefail
ours=${1:?bench_jsonxml}
rapid=${2:?bench_rapidjson}
mb=${3:-50}
rounds=${4:-3}
if [ -n "${QYR_JSONXML_DOCS:-}" ]; then
  work=$QYR_JSONXML_DOCS
  mkdir -p "$work"
else
  work=$(mktemp -d /tmp/qyr-jsonxml.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

[ -s "$work/doc.xml" ] || python3 - "$work" "$mb" <<'PY'
import json, random, sys
work, mb = sys.argv[1], int(sys.argv[2])
rnd = random.Random(42)
words = ["Müller", "Straße", "Köln", "Größe", "Übergabe", "Lieferung", "prüfen", "schön", "Bäckerei",
         "Schraube", "verzinkt", "Hofeinfahrt", "Rechnung", "Anschrift", "Zahlung", "fällig", "Ärger", "Öl"]
def text(n):
    return " ".join(rnd.choice(words) for _ in range(n))
def record(i):
    return {
        "id": 1000000 + i,
        "number": "A-2024-%06d" % i,
        "customer": {"name": text(3) + " GmbH", "street": text(2) + " %d" % rnd.randint(1, 200),
                     "city": rnd.choice(["Köln", "Düsseldorf", "München", "Lübeck", "Bonn"]),
                     "zip": "%05d" % rnd.randint(1000, 99999)},
        "date": "2024-%02d-%02d" % (rnd.randint(1, 12), rnd.randint(1, 28)),
        "amount": round(rnd.uniform(1, 99999), 2),
        "qty": rnd.randint(1, 500),
        "paid": rnd.random() < 0.5,
        "discount": None,
        "tags": [rnd.choice(words) for _ in range(rnd.randint(0, 3))],
        "lines": [{"pos": p + 1, "article": text(4), "price": round(rnd.uniform(0.1, 500), 2),
                   "count": rnd.randint(1, 100)} for p in range(rnd.randint(1, 4))],
        "note": text(rnd.randint(3, 12)),
    }
limit = mb * 1000 * 1000
parts, size, i = [], 0, 0
while size < limit:
    s = json.dumps(record(i), ensure_ascii=False, separators=(",", ":"))
    parts.append(s); size += len(s.encode()); i += 1
with open(f"{work}/doc.json", "w", encoding="utf-8") as f:
    f.write('{"meta":{"source":"Generator","count":%d},"orders":[' % i + ",".join(parts) + "]}")
rnd.seed(42)
def xml_record(i):
    r = record(i)
    c = r["customer"]
    lines = "".join('<line pos="%d"><article>%s</article><price>%s</price><count>%d</count></line>'
                    % (l["pos"], l["article"], l["price"], l["count"]) for l in r["lines"])
    tags = "".join("<tag>%s</tag>" % t for t in r["tags"])
    return ('<order id="%d" paid="%s"><number>%s</number><customer><name>%s &amp; Co.</name><street>%s</street>'
            '<city>%s</city><zip>%s</zip></customer><date>%s</date><amount>%s</amount><qty>%d</qty>'
            '<tags>%s</tags><lines>%s</lines><note>%s</note></order>'
            % (r["id"], "true" if r["paid"] else "false", r["number"], c["name"], c["street"], c["city"], c["zip"],
               r["date"], r["amount"], r["qty"], tags, lines, r["note"]))
parts, size, i = [], 0, 0
while size < limit:
    s = xml_record(i)
    parts.append(s); size += len(s.encode()); i += 1
with open(f"{work}/doc.xml", "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<orders>' + "\n".join(parts) + "</orders>")
PY

py() {  # python3 json|xml FILE -> the same line as the C++ programs
  python3 - "$1" "$2" "$rounds" <<'PY'
import json, resource, sys, time
import xml.etree.ElementTree as ET
kind, path, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096
base = resident()
with open(path, "rb") as f:
    raw = f.read()
size = len(raw)
text = raw.decode("utf-8")
del raw
parse, write, peak, cold = 1e30, 1e30, 0, 0
for r in range(rounds):
    t = time.perf_counter()
    doc = json.loads(text) if kind == "json" else ET.fromstring(text)
    parse = min(parse, time.perf_counter() - t)
    if r == 0:
        cold = time.perf_counter() - t
        peak = (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024 - base) / size
    t = time.perf_counter()
    out = json.dumps(doc, ensure_ascii=False, separators=(",", ":")) if kind == "json" else ET.tostring(doc, encoding="unicode")
    write = min(write, time.perf_counter() - t)
    del doc, out
mb = size / 1e6
print("parse_mb_s=%.1f write_mb_s=%.1f peak_ratio=%.2f cold_mb_s=%.1f" % (mb / parse, mb / write, peak, mb / cold))
PY
}

field() { sed -n "s/.*$2=\([0-9.]*\).*/\1/p" <<<"$1"; }
report() {  # name ours python [rapid]
  local o=$2 p=$3 r=${4:-}
  printf '%s (%s MB)\n' "$1" "$(du -m "$work/doc.$1" | cut -f1)"
  printf '  %-10s parse %7s MB/s  write %7s MB/s  peak %5sx  (write as UTF-8 bytes %s MB/s)\n' QYR "$(field "$o" parse_mb_s)" "$(field "$o" write_mb_s)" "$(field "$o" peak_ratio)" "$(field "$o" write_utf8_mb_s)"
  printf '  %-10s parse %7s MB/s  write %7s MB/s  peak %5sx\n' python3 "$(field "$p" parse_mb_s)" "$(field "$p" write_mb_s)" "$(field "$p" peak_ratio)"
  [ -n "$r" ] && printf '  %-10s parse %7s MB/s  write %7s MB/s  peak %5sx\n' RapidJSON "$(field "$r" parse_mb_s)" "$(field "$r" write_mb_s)" "$(field "$r" peak_ratio)"
  python3 -c "
o,p=float('$(field "$o" parse_mb_s)'),float('$(field "$p" parse_mb_s)')
oc,pc=float('$(field "$o" cold_mb_s)'),float('$(field "$p" cold_mb_s)')
r='$( [ -n "$r" ] && field "$r" parse_mb_s )'
print('  parse: %.2fx python3' % (o/p) + ('' if not r else ', %.2fx RapidJSON' % (o/float(r))))
print('  cold parse (first of the process): QYR %.1f MB/s, python3 %.1f MB/s, %.2fx' % (oc, pc, oc/pc))"
}

ours_json=$("$ours" json "$work/doc.json" "$rounds")
py_json=$(py json "$work/doc.json")
rapid_json=$("$rapid" "$work/doc.json" "$rounds")
report json "$ours_json" "$py_json" "$rapid_json"
ours_xml=$("$ours" xml "$work/doc.xml" "$rounds")
py_xml=$(py xml "$work/doc.xml")
report xml "$ours_xml" "$py_xml"
