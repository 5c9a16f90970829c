#!/usr/bin/env bash
# CPU time of the headless monitor per second of monitoring, idle and during a
# UDP flood of at least 100,000 packets/s, between two network namespaces made
# here (and removed on exit). Needs root.
#   bench/monitor/headless_cpu.sh [BUILD_DIR]
set -euo pipefail
# shellcheck source=bench/lib/netns_pair.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/netns_pair.sh"
build=$(realpath "${1:-build}")
[ "$(id -u)" -eq 0 ] || { echo "headless_cpu: needs root (network namespaces)"; exit 1; }

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  netns_pair_down
  rm -rf "$work"
}
trap cleanup EXIT

netns_pair_up vmbench 10.215.0
# Unreachable replies would double the traffic; the flood measures receiving.
ip netns exec "$a" sysctl -qw net.ipv4.icmp_ratelimit=100000

cp "$build/app/vellmark" "$build/app/statis.mdb" "$work/"
ip netns exec "$a" "$work/vellmark" --headless --address 10.215.0.1 --json --minute-seconds 10 \
  >"$work/out.jsonl" 2>"$work/err.txt" &
pid=$!
sleep 2

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)

t0=$(ticks); sleep 10; t1=$(ticks)
idle=$(awk -v d=$((t1 - t0)) -v hz="$hz" 'BEGIN{printf "%.2f", d * 1000 / hz / 10}')

t2=$(ticks)
ip netns exec "$b" "$build/bench/monitor/flood_sender" 10.215.0.1 9 10 5000000 | tee "$work/flood.txt"
t3=$(ticks)
flood_secs=$(awk '{print $5}' "$work/flood.txt")
busy=$(awk -v d=$((t3 - t2)) -v hz="$hz" -v s="$flood_secs" 'BEGIN{printf "%.2f", d * 1000 / hz / s}')
sleep 11   # let a minute tick report the drops

kill -INT "$pid"; wait "$pid"; pid=""
counted=$(grep -o '"udp": \[[0-9]*' "$work/out.jsonl" | awk -F'[' '{s += $2} END {print s}')
echo "idle:  ${idle} ms CPU per second of monitoring"
echo "flood: ${busy} ms CPU per second of monitoring"
echo "UDP datagrams counted: ${counted}"
grep -h "dropped" "$work/err.txt" || echo "kernel drops: none reported"
