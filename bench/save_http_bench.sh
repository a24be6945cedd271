#!/usr/bin/env bash
# #save of a JSON grid's changed rows against curl sending the same requests
# (bench/bench_save_http.cpp), on the loopback HTTP peer that this script
# starts and stops (tests/peers/http_peer.py).
#   bench/save_http_bench.sh BENCH_SAVE_HTTP [ROWS] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=${1:-$root/build/bench/bench_save_http}
[ -x "$bench" ] || { echo "save_http_bench: $bench not found" >&2; exit 1; }
command -v curl >/dev/null || { echo "save_http_bench: curl missing (scripts/setup installs it)" >&2; exit 1; }
scratch=${TMPDIR:-/tmp}
source "$root/bench/http_peer.sh"
QT_QPA_PLATFORM=offscreen "$bench" "$state" "${2:-1000}" "${3:-5}"
