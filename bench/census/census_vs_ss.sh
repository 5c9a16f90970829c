#!/usr/bin/env bash
# The census against `ss -tan` on the same TCP table. Makes a network namespace
# with loopback up, widens the ephemeral port range and the open-file limit for
# the connections, runs census_bench in it and prints, per table size, the time
# of one census call and of one `ss -tan` listing. Needs root; removes the
# namespace on exit.
#
#   bash bench/census/census_vs_ss.sh [BUILD_DIR] [census_bench flags...]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."

build=${1:-build}
shift || true
bench="$build/bench/census/census_bench"
if [[ ! -x $bench ]]; then
  echo "census_vs_ss: $bench is not built" >&2
  exit 1
fi
if [[ $(id -u) -ne 0 ]]; then
  echo "census_vs_ss: needs root to make a network namespace" >&2
  exit 1
fi

ns="vellmark-census-bench-$$"
csv=$(mktemp)
cleanup() {
  ip netns del "$ns" 2>/dev/null || true
  rm -f "$csv"
}
trap cleanup EXIT

ip netns add "$ns"
ip -n "$ns" link set lo up
ip netns exec "$ns" sysctl -qw net.ipv4.ip_local_port_range="10000 65000"
# One descriptor a connection in each of the bench's two processes.
ulimit -n "$(ulimit -Hn)"

"$bench" --netns="$ns" --benchmark_out="$csv" --benchmark_out_format=csv "$@"

echo
echo "mean wall time of one call, microseconds (same namespace, same table):"
awk -F, '
  /^"/ {
    gsub(/"/, "", $1)
    split($1, part, "/")
    sub(/^rows:/, "", part[2])
    time[part[1], part[2]] = $3
    if (!(part[2] in seen)) { seen[part[2]] = 1; order[++n] = part[2] }
  }
  END {
    printf "%8s %10s %14s %14s %10s %22s %10s\n", "rows", "census", "per family", "/proc files", "ss -tan", "ip netns exec ss -tan", "ss/census"
    for (i = 1; i <= n; ++i) {
      r = order[i]
      c = time["Census", r]; s = time["SsTan", r]
      printf "%8s %10.0f %14.0f %14.0f %10.0f %22.0f %10.1f\n", r, c, time["CensusPerFamily", r], time["CensusProcFiles", r], s, time["IpNetnsExecSsTan", r], (c > 0 ? s / c : 0)
    }
  }' "$csv"
