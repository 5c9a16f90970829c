#!/usr/bin/env bash
# Soak: the headless monitor for MINUTES minutes under a steady, modest UDP
# flood between two network namespaces made here (removed on exit), with a
# one-second minute, so it writes minute rows every second. Once a minute it
# samples the monitor's resident memory, its open descriptors, the database's
# size and rows. At the end it compares the rows in the file with the rows the
# monitor wrote (worked out from its JSON lines). Needs root.
#   bench/soak/run.sh MINUTES [BUILD_DIR [RATE]]
# RATE: datagrams a second (default 3000). Samples go to stdout and to
# soak-<date>.csv in the current directory.
set -euo pipefail
# shellcheck source=bench/lib/netns_pair.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/netns_pair.sh"
minutes=${1:?usage: bench/soak/run.sh MINUTES [BUILD_DIR [RATE]]}
build=$(realpath "${2:-build}")
rate=${3:-3000}
[ "$(id -u)" -eq 0 ] || { echo "soak: needs root (network namespaces)"; exit 1; }
[ -x "$build/app/vellmark" ] && [ -f "$build/app/statis.mdb" ] && [ -x "$build/bench/monitor/flood_sender" ] ||
  { echo "soak: build vellmark, vellmark_database and flood_sender in $build first"; exit 1; }

work=$(mktemp -d)
csv=$PWD/soak-$(date +%Y%m%d-%H%M%S).csv
pid="" flood=""
cleanup() {
  [ -n "$flood" ] && kill "$flood" 2>/dev/null || true
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  netns_pair_down
  rm -rf "$work"
}
trap cleanup EXIT

netns_pair_up vmsoak 10.216.0

cp "$build/app/vellmark" "$build/app/statis.mdb" "$work/"
db=$work/statis.mdb
rows() { sqlite3 -readonly "$db" "select count(*) from AttackStatics"; }
size() { if [ -f "$1" ]; then stat -c %s "$1"; else echo 0; fi; }
rows0=$(rows)

ip netns exec "$a" "$work/vellmark" --headless --address 10.216.0.1 --json --minute-seconds 1 \
  >"$work/out.jsonl" 2>"$work/err.txt" &
pid=$!
# The flood outlasts the last sample by a few seconds and is bounded in count.
seconds=$((minutes * 60 + 10))
ip netns exec "$b" "$build/bench/monitor/flood_sender" 10.216.0.1 9 "$seconds" $((rate * seconds)) "$rate" \
  >"$work/flood.txt" &
flood=$!

echo "minute,rss_kb,fds,db_bytes,wal_bytes,db_rows,rows_written" | tee "$csv"
# Rows written: each minute line stores one row per category that had traffic
# in the second lines since the previous minute line, plus the total row.
# Refused rows would be reported on stderr.
written() {
  python3 - "$work/out.jsonl" <<'PY'
import re, sys
rows, seen = 0, set()
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    if '"time"' in line:
        seen |= {k for k, v in re.findall(r'"(syn|ack|fragment|udp|icmp)": \[(\d+)', line) if v != "0"}
    elif '"minute"' in line:
        rows += len(seen) + (1 if seen else 0)
        seen = set()
print(rows)
PY
}
sample() {
  local rss fds
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
  fds=$(ls "/proc/$pid/fd" | wc -l)
  echo "$1,$rss,$fds,$(size "$db"),$(size "$db-wal"),$(( $(rows) - rows0 )),$(written)" | tee -a "$csv"
}
start=$(date +%s)
for ((m = 0; m <= minutes; m++)); do
  # Sleep to the minute mark, so the samples are a minute apart however long a sample takes.
  now=$(date +%s); wait_s=$((start + m * 60 - now)); [ "$wait_s" -gt 0 ] && sleep "$wait_s"
  kill -0 "$pid" 2>/dev/null || { echo "soak: the monitor ended early"; cat "$work/err.txt"; exit 1; }
  sample "$m"
done

wait "$flood" || true; flood=""
kill -INT "$pid"; wait "$pid" || true; pid=""
final_rows=$(( $(rows) - rows0 )); final_written=$(written)
echo "after stop: rows in file ${final_rows}, rows written ${final_written}; file $(size "$db") bytes, WAL $(size "$db-wal") bytes"
echo "integrity: $(sqlite3 -readonly "$db" 'pragma integrity_check')"
refused=$(grep -c "were not stored" "$work/err.txt" || true)
echo "minutes with refused rows: ${refused}"
awk -F, 'NR == 4 { rss3 = $2; fd3 = $3 } NR > 4 { if ($2 - rss3 > g) g = $2 - rss3; if ($3 != fd3) fdc++ }
         END { printf "RSS growth after minute 2: %d kB at most; descriptor count changes after minute 2: %d\n", g, fdc }' "$csv"
echo "monitor stderr:"; cat "$work/err.txt"
echo "flood: $(cat "$work/flood.txt")"
echo "samples: $csv"
