#!/usr/bin/env bash
# CPU time per second of the monitor window under Xvfb, idle and during a UDP
# flood of at least 100,000 packets/s, against the headless monitor on the same
# flood; and how long closing the window (Esc) takes to end the capture thread
# during a flood. Between two network namespaces made here (removed on exit).
# Needs root, Xvfb and imagemagick-free X (only Xvfb and python3).
#   bench/monitor/window_cpu.sh [BUILD_DIR]
set -euo pipefail
# shellcheck source=bench/lib/netns_pair.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/netns_pair.sh"
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
[ "$(id -u)" -eq 0 ] || { echo "window_cpu: needs root (network namespaces)"; exit 1; }
command -v Xvfb >/dev/null || { echo "window_cpu: needs Xvfb (apt-get install xvfb)"; exit 1; }

display=":$((200 + tag % 300))"
work=$(mktemp -d)
pid="" xvfb=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  netns_pair_down
  rm -rf "$work"
}
trap cleanup EXIT

netns_pair_up vmwin 10.216.0
ip netns exec "$a" sysctl -qw net.ipv4.icmp_ratelimit=100000

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
per_second() { awk -v d="$1" -v hz="$hz" -v s="$2" 'BEGIN{printf "%.2f", d * 1000 / hz / s}'; }

# Idle for 20 s, then a 20 s flood; prints "idle busy" in ms CPU per second.
measure() {
  local p=$1
  local t0 t1 t2 t3 secs
  t0=$(ticks "$p"); sleep 20; t1=$(ticks "$p")
  t2=$(ticks "$p")
  ip netns exec "$b" "$build/bench/monitor/flood_sender" 10.216.0.1 9 20 10000000 >"$work/flood.txt"
  t3=$(ticks "$p")
  secs=$(awk '{print $5}' "$work/flood.txt")
  echo "$(per_second $((t1 - t0)) 20) $(per_second $((t3 - t2)) "$secs") $(cat "$work/flood.txt")"
}

mkdir "$work/window" "$work/headless"
cp "$build/app/vellmark" "$build/app/statis.mdb" "$work/window/"
cp "$build/app/vellmark" "$build/app/statis.mdb" "$work/headless/"

# The window, started on the watched address at once.
ip netns exec "$a" "$work/window/vellmark" --monitor 10.216.0.1 >"$work/window.out" 2>&1 &
pid=$!
sleep 3
read -r win_idle win_busy win_flood < <(measure "$pid")

# Close the window during a flood: how long until its capture thread is gone.
ip netns exec "$b" "$build/bench/monitor/flood_sender" 10.216.0.1 9 10 50000000 >/dev/null &
flood=$!
sleep 2
threads_before=$(ls "/proc/$pid/task" | wc -l)
# The key is sent in the background; the time counts from its delivery.
python3 "$here/x_input.py" Escape >"$work/key.txt" 2>&1 &
keyer=$!
close_ms="not measured"
deadline=$(( $(date +%s%N) + 10000000000 ))
while [ "$(date +%s%N)" -lt "$deadline" ]; do
  if [ "$(ls "/proc/$pid/task" | wc -l)" -lt "$threads_before" ]; then
    ended=$(date +%s%N)
    wait "$keyer" || true
    sent=$(awk '/^sent/ {print $2}' "$work/key.txt")
    [ -n "$sent" ] && close_ms=$(( (ended - sent) / 1000000 ))
    break
  fi
  sleep 0.01
done
wait "$flood" || true
kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""

ip netns exec "$a" "$work/headless/vellmark" --headless --address 10.216.0.1 --json >/dev/null 2>"$work/headless.err" &
pid=$!
sleep 3
read -r head_idle head_busy head_flood < <(measure "$pid")
kill -INT "$pid"; wait "$pid" 2>/dev/null || true; pid=""

echo "window:   idle ${win_idle} ms CPU/s, flood ${win_busy} ms CPU/s (${win_flood})"
echo "headless: idle ${head_idle} ms CPU/s, flood ${head_busy} ms CPU/s (${head_flood})"
awk -v wi="$win_idle" -v hi="$head_idle" -v wb="$win_busy" -v hb="$head_busy" \
  'BEGIN{printf "window over headless: idle %+.2f ms CPU/s, flood %+.2f ms CPU/s (goal: under 5)\n", wi - hi, wb - hb}'
echo "closing the window during a flood ended its capture thread after: ${close_ms} ms (from the Esc key sent to the capture thread gone)"
