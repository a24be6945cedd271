#!/usr/bin/env bash
# The scheduler's reload of 10,000 schedule rows (BM_Reload of bench_scheduler)
# with TZ set, as the tests run, and with TZ unset, as a service usually runs
# (the zone then comes from /etc/localtime), one after the other in one run;
# the median of ROUNDS repetitions each (default 3).
#   bench/reload_bench.sh [BENCH_SCHEDULER] [ROUNDS] [ZONE]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/bench/bench_scheduler}
rounds=${2:-3}
zone=${3:-Europe/Berlin}
[ -x "$bench" ] || { echo "reload_bench: $bench not found" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen

median() {
  "$@" --benchmark_filter='^BM_Reload$' --benchmark_repetitions="$rounds" \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    python3 -c 'import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        print("%.1f" % b["real_time"])'
}

set_ms=$(median env TZ="$zone" "$bench")
unset_ms=$(median env -u TZ "$bench")
printf 'load average %s, %s repetitions, medians\n' "$(cut -d' ' -f1 /proc/loadavg)" "$rounds"
printf '%-44s %8s ms  (goal < 100 ms)\n' "reload, 10,000 rows, TZ=$zone" "$set_ms"
printf '%-44s %8s ms  (goal < 100 ms; /etc/localtime: %s)\n' "reload, 10,000 rows, TZ unset" "$unset_ms" \
  "$(readlink /etc/localtime 2>/dev/null || echo file)"
