#!/usr/bin/env bash
# CPU time of the headless monitor per second of monitoring, idle and during
# the UDP flood of bench/monitor, without metrics and with --metrics scraped
# every second by a real Prometheus server. Rounds alternate between the two,
# so that other load on the machine falls on both alike. Traffic stays between
# two network namespaces made here (removed on exit). Needs root.
#   bench/metrics/scrape_cpu.sh [BUILD_DIR [ROUNDS]]
set -euo pipefail
# shellcheck source=bench/lib/netns_pair.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/netns_pair.sh"
build=$(realpath "${1:-build}")
rounds=${2:-3}
[ "$(id -u)" -eq 0 ] || { echo "scrape_cpu: needs root (network namespaces)"; exit 1; }
command -v prometheus >/dev/null || { echo "scrape_cpu: needs Debian's prometheus"; exit 1; }

work=$(mktemp -d)
pid="" prom=""
stop() { [ -n "$1" ] && kill "$1" 2>/dev/null && wait "$1" 2>/dev/null || true; }
cleanup() {
  stop "$pid"; stop "$prom"
  netns_pair_down
  rm -rf "$work"
}
trap cleanup EXIT

netns_pair_up vmsc 10.216.0
ip netns exec "$a" sysctl -qw net.ipv4.icmp_ratelimit=100000

cp "$build/app/vellmark" "$build/app/statis.mdb" "$work/"
# The scrape runs on A's loopback, so it adds nothing to the traffic watched.
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  scrape_timeout: 1s
scrape_configs:
  - job_name: vellmark
    static_configs:
      - targets: ['127.0.0.1:9464']
YML

# CPU nanoseconds of the monitor's own threads (capture, per-second step) and
# of the metrics server's threads (civetweb-*), from each thread's schedstat.
cpu_ns() {
  local mon=0 srv=0 t ns
  for t in /proc/"$pid"/task/*; do
    ns=$(cut -d' ' -f1 "$t/schedstat")
    case "$(cat "$t/comm")" in civetweb*) srv=$((srv + ns)) ;; *) mon=$((mon + ns)) ;; esac
  done
  echo "$mon $srv"
}
per_second() {  # before after seconds -> "monitor server" in ms per second
  awk -v b="$1" -v a="$2" -v s="$3" 'BEGIN{split(b, x, " "); split(a, y, " ");
    printf "%6.2f %5.2f", (y[1] - x[1]) / 1e6 / s, (y[2] - x[2]) / 1e6 / s}'
}
# exposer_scrapes_total of the monitor, read over bash's /dev/tcp inside A.
scrapes() {
  ip netns exec "$a" bash -c 'exec 3<>/dev/tcp/127.0.0.1/9464
    printf "GET /metrics HTTP/1.0\r\n\r\n" >&3; cat <&3' | awk '/^exposer_scrapes_total/{print $2}'
}

run_case() {  # $1: plain | scraped
  local args=() t0 t1 t2 t3 secs
  if [ "$1" = scraped ]; then
    args=(--metrics 127.0.0.1:9464)
  fi
  rm -f "$work/statis.mdb"; cp "$build/app/statis.mdb" "$work/"
  ip netns exec "$a" "$work/vellmark" --headless --address 10.216.0.1 --json "${args[@]}" \
    >"$work/out.jsonl" 2>"$work/err.txt" &
  pid=$!
  if [ "$1" = scraped ]; then
    rm -rf "$work/data"
    ip netns exec "$a" prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
      --web.listen-address=127.0.0.1:19090 --log.level=error >"$work/prom.log" 2>&1 &
    prom=$!
  fi
  sleep 5   # start-up, and the first scrapes
  t0=$(cpu_ns); sleep 10; t1=$(cpu_ns)
  t2=$(cpu_ns)
  ip netns exec "$b" "$build/bench/monitor/flood_sender" 10.216.0.1 9 10 5000000 >"$work/flood.txt"
  t3=$(cpu_ns)
  secs=$(awk '{print $5}' "$work/flood.txt")
  local scraped="-"
  [ "$1" = scraped ] && scraped=$(scrapes)
  printf "%-8s | %s | %s | %8s | %s\n" "$1" "$(per_second "$t0" "$t1" 10)" \
    "$(per_second "$t2" "$t3" "$secs")" "$(awk '{print $7}' "$work/flood.txt" | tr -d '(')" "$scraped"
  stop "$pid"; pid=""
  stop "$prom"; prom=""
}

echo "CPU ms per second of monitoring: the monitor's threads (capture + per-second step), the metrics server's"
echo "case     | idle: monitor server | flood: monitor server | packets/s | scrapes"
for ((i = 1; i <= rounds; i++)); do
  run_case plain
  run_case scraped
done
