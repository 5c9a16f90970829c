#!/usr/bin/env bash
# Times `vellmark --replay FILE` against `tcpdump -r FILE -w /dev/null` on the
# same generated file (best of 3 each) and prints the ratio; the goal is <= 1.0.
# Usage: bench/capture/replay_vs_tcpdump.sh [BUILD_DIR] [PACKETS]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build}
packets=${2:-5000000}
file=${TMPDIR:-/tmp}/vellmark-replay-bench-$packets.pcap

command -v tcpdump >/dev/null || { echo "tcpdump is not installed" >&2; exit 2; }
[ -x "$build/app/vellmark" ] && [ -x "$build/bench/capture/make_replay_pcap" ] ||
  { echo "build $build first (with VELLMARK_BENCH=ON)" >&2; exit 2; }
if [ ! -s "$file" ]; then
  echo "generating $packets packets into $file"
  "$build/bench/capture/make_replay_pcap" "$file" "$packets"
fi
echo "file: $file ($(stat -c %s "$file") bytes)"

# Best wall time of three runs of "$@", in seconds.
best_of_3() {
  local best="" t
  for _ in 1 2 3; do
    t=$( { /usr/bin/env TIMEFORMAT=%R bash -c 'time "$@" >/dev/null 2>&1' _ "$@"; } 2>&1 )
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN{exit !(a<b)}'; then best=$t; fi
  done
  echo "$best"
}

cat "$file" >/dev/null  # same page-cache state for both
v=$(best_of_3 "$build/app/vellmark" --replay "$file")
t=$(best_of_3 tcpdump -r "$file" -w /dev/null)
ratio=$(awk -v a="$v" -v b="$t" 'BEGIN{printf "%.3f", a/b}')
echo "vellmark --replay: ${v}s  (best of 3)"
echo "tcpdump -r -w /dev/null: ${t}s  (best of 3)"
echo "ratio vellmark/tcpdump: $ratio (goal <= 1.0)"
awk -v r="$ratio" 'BEGIN{exit !(r<=1.0)}' || { echo "over the goal" >&2; exit 1; }
