#!/usr/bin/env bash
# Runs the interpreter's line-loop benchmark and tclsh 8.6 on the equivalent
# 100,000-line Tcl script, side by side, and prints both rates; then the loop
# case: a 10-line row command run 100,000 times by #loop against a Tcl proc
# called as often from a for loop.
#   bench/compare_tcl.sh [path/to/bench_interp]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$root/build/bench/bench_interp}"
tclsh="$(command -v tclsh8.6 || command -v tclsh || true)"
if [[ ! -x "$bench" ]]; then
  echo "benchmark not built: $bench (cmake --build <build> --target bench_interp)" >&2
  exit 1
fi
if [[ -z "$tclsh" ]]; then
  echo "tclsh not found" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The same four steps per round as the QYL lines: set a value, add 1 to a
# number, log a text with a function call inside it, copy a value.
{
  echo 'proc log {text} {}'
  echo 'proc val {n} { global v; return $v($n) }'
  echo 'set v(1) ""; set v(2) 0; set v(3) ""'
} > "$work/prelude.tcl"
awk 'BEGIN { for (i = 0; i < 25000; i++) {
  print "set v(1) abc"; print "incr v(2) 1"; print "log \"value [val 2]\""; print "set v(3) [val 1]" } }' \
  > "$work/lines.tcl"
cat > "$work/run.tcl" <<'TCL'
lassign $argv prelude lines rounds
source $prelude
source $lines
set t0 [clock microseconds]
for {set i 0} {$i < $rounds} {incr i} { source $lines }
set sourced [expr {100000.0 * $rounds / (([clock microseconds] - $t0) / 1e6)}]
set f [open $lines]; set body [read $f]; close $f
uplevel #0 $body
set t0 [clock microseconds]
for {set i 0} {$i < $rounds} {incr i} { uplevel #0 $body }
set cached [expr {100000.0 * $rounds / (([clock microseconds] - $t0) / 1e6)}]
puts [format "%.0f %.0f" $sourced $cached]
TCL

# The loop case: a 10-line row command run 100,000 times (#loop over command
# buffer 1 in QYL, a proc called from a for loop in Tcl).
cat > "$work/loop.tcl" <<'TCL'
proc log {text} {}
proc val {n} { global v; return $v($n) }
set v(1) ""; set v(2) 0; set v(3) ""; set v(4) 0; set v(5) ""
proc row {} {
  global v
  set v(1) abc; incr v(2) 1; log "value [val 2]"; set v(3) [val 1]
  set v(1) abc; incr v(2) 1; log "value [val 2]"; set v(3) [val 1]
  incr v(4) 2; set v(5) [val 4]
}
set rounds [lindex $argv 0]
for {set i 1} {$i <= 100000} {incr i} { row }
set t0 [clock microseconds]
for {set r 0} {$r < $rounds} {incr r} { for {set i 1} {$i <= 100000} {incr i} { row } }
puts [format "%.0f" [expr {100000.0 * $rounds / (([clock microseconds] - $t0) / 1e6)}]]
TCL

qyl="$("$bench" --benchmark_filter='BM_LineLoop' --benchmark_min_time=2 --benchmark_format=json 2>/dev/null \
  | sed -n 's/.*"lines_per_second": *\([0-9.eE+-]*\).*/\1/p' | head -n1)"
read -r tcl_source tcl_cached < <("$tclsh" "$work/run.tcl" "$work/prelude.tcl" "$work/lines.tcl" 20)
qyl_loop="$("$bench" --benchmark_filter='BM_Loop' --benchmark_min_time=2 --benchmark_format=json 2>/dev/null \
  | sed -n 's/.*"rows_per_second": *\([0-9.eE+-]*\).*/\1/p' | head -n1)"
tcl_loop="$("$tclsh" "$work/loop.tcl" 10)"
allocs="$("$bench" --benchmark_filter='BM_MixedLinesAllocations' --benchmark_min_time=0.5 --benchmark_format=json 2>/dev/null \
  | sed -n 's/.*"allocs_per_line": *\([0-9.eE+-]*\).*/\1/p' | head -n1)"

printf '%-44s %14.0f lines/s\n' "QYL line loop (Execute of inline code)" "$qyl"
printf '%-44s %14.0f commands/s\n' "tclsh $(echo 'puts [info patchlevel]' | "$tclsh") (source: read, compile, run)" "$tcl_source"
printf '%-44s %14.0f commands/s\n' "tclsh (bytecode compiled once, re-run)" "$tcl_cached"
printf '%-44s %14.2f\n' "QYL line loop / tclsh re-run" "$(awk -v a="$qyl" -v b="$tcl_cached" 'BEGIN { print a / b }')"
printf '%-44s %14.2f\n' "QYL allocations per mixed line (known lines)" "$allocs"
printf '%-44s %14.0f rows/s\n' "QYL #loop, 10-line row command" "$qyl_loop"
printf '%-44s %14.0f rows/s\n' "tclsh proc with 10 commands in a for loop" "$tcl_loop"
printf '%-44s %14.2f\n' "QYL #loop / tclsh proc loop" "$(awk -v a="$qyl_loop" -v b="$tcl_loop" 'BEGIN { print a / b }')"
