# Sourced by the HTTP benchmarks (needs $root and $scratch): a scratch folder
# $work under $scratch with the loopback HTTP peer (tests/peers/http_peer.py)
# started, its state file $state; both go when the script exits.
work=$(mktemp -d "$scratch/qyr-httpbench.XXXXXX")
state=$work/peer.json
cleanup() {
  /usr/bin/python3 "$root/tests/peers/http_peer.py" stop --state "$state" || true
  rm -rf "$work"
}
trap cleanup EXIT
/usr/bin/python3 "$root/tests/peers/http_peer.py" start --state "$state" >/dev/null
