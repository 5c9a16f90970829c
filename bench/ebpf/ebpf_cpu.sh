#!/usr/bin/env bash
# CPU cost and completeness of the two capture backends under a UDP flood
# between two network namespaces made here (removed on exit). Needs root.
#   bench/ebpf/ebpf_cpu.sh [BUILD_DIR] [PACKETS]
# For each flood (the bench/monitor sender; two senders at once; trafgen when
# installed) and each capture (none, pcap, ebpf) it prints: packets sent,
# UDP datagrams the monitor counted, the kernel's backlog drops, the
# monitor's own CPU (user+system) and the system's softirq time per million
# packets sent, and for ebpf the eBPF program's own run time per packet
# (kernel BPF statistics, switched on for the run and restored after).
set -euo pipefail
build=$(realpath "${1:-build}")
packets=${2:-2000000}
[ "$(id -u)" -eq 0 ] || { echo "ebpf_cpu: needs root (network namespaces, eBPF)"; exit 1; }

tag=$$
a=vmebA$tag b=vmebB$tag
va=eba$tag vb=ebb$tag
mac_a=02:00:0a:d6:00:01 mac_b=02:00:0a:d6:00:02
work=$(mktemp -d)
pid=""
stats_before=$(sysctl -n kernel.bpf_stats_enabled)
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  sysctl -qw kernel.bpf_stats_enabled="$stats_before" || true
  ip netns del "$a" 2>/dev/null || true
  ip netns del "$b" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$a"; ip netns add "$b"
ip link add "$va" address $mac_a netns "$a" type veth peer name "$vb" address $mac_b netns "$b"
ip -n "$a" addr add 10.216.0.1/24 dev "$va"; ip -n "$a" link set "$va" up; ip -n "$a" link set lo up
ip -n "$b" addr add 10.216.0.2/24 dev "$vb"; ip -n "$b" link set "$vb" up; ip -n "$b" link set lo up
ip -n "$b" neigh add 10.216.0.1 lladdr $mac_a dev "$vb" nud permanent
# Unreachable replies would double the traffic; the flood measures receiving.
ip netns exec "$a" sysctl -qw net.ipv4.icmp_ratelimit=100000
cp "$build/app/vellmark" "$build/app/statis.mdb" "$work/"

cat > "$work/udp.trafgen" <<CONF
{ eth(da=$mac_a, sa=$mac_b, type=0x0800),
  ipv4(saddr=10.216.0.2, daddr=10.216.0.1, proto=17, ttl=64),
  udp(sp=40000, dp=9), fill(0x00, 32) }
CONF

softirq() { awk '/^cpu /{print $7}' /proc/stat; }
backlog_drops() { local s=0 f; while read -r _ f _; do s=$((s + 16#$f)); done </proc/net/softnet_stat; echo $s; }
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {print s}'; }  # all threads
prog_stats() {  # run_time_ns run_cnt of the flood counter, summed over its instances
  bpftool prog show -j 2>/dev/null | python3 -c '
import json, sys
t = c = 0
for p in json.load(sys.stdin):
    if p.get("name") == "count_floods":
        t += p.get("run_time_ns", 0); c += p.get("run_cnt", 0)
print(t, c)'
}
hz=$(getconf CLK_TCK)

# flood KIND: sends $packets UDP datagrams from B to A; prints how many left.
flood() {
  case $1 in
    monitor)
      ip netns exec "$b" "$build/bench/monitor/flood_sender" 10.216.0.1 9 20 "$packets" | awk '{print $2}' ;;
    two-senders)
      local half=$((packets / 2))
      ip netns exec "$b" "$build/bench/monitor/flood_sender" 10.216.0.1 9 20 "$half" >"$work/s1" &
      local first=$!
      ip netns exec "$b" "$build/bench/monitor/flood_sender" 10.216.0.1 9 20 "$half" >"$work/s2"
      wait "$first"
      awk '{s += $2} END {print s}' "$work/s1" "$work/s2" ;;
    trafgen)
      ip netns exec "$b" trafgen -i "$work/udp.trafgen" -o "$vb" -n "$packets" -P 2 >"$work/tg" 2>&1
      echo "$packets" ;;
  esac
}

printf '%-12s %-5s %9s %9s %8s %7s %12s %10s %12s %10s\n' flood capture sent counted drops "Mpkt/s" \
  "proc ms/Mpkt" "softirq" "sender" "bpf ns/pkt"
floods="monitor two-senders"
command -v trafgen >/dev/null && floods="$floods trafgen"
for kind in $floods; do
  for capture in none pcap ebpf; do
    pid=""
    if [ "$capture" != none ]; then
      ip netns exec "$a" "$work/vellmark" --headless --address 10.216.0.1 --json --capture "$capture" \
        >"$work/out.jsonl" 2>"$work/err.txt" &
      pid=$!
      until grep -q "watching" "$work/err.txt" 2>/dev/null; do sleep 0.1; done
      sleep 1.2
    fi
    [ "$capture" = ebpf ] && sysctl -qw kernel.bpf_stats_enabled=1
    read -r bpf_t0 bpf_c0 < <(prog_stats)
    s0=$(softirq); d0=$(backlog_drops); p0=0; [ -n "$pid" ] && p0=$(cpu_ns "$pid")
    start=$(date +%s.%N)
    TIMEFORMAT='%U %S'
    { time flood "$kind" >"$work/sent"; } 2>"$work/time"
    stop=$(date +%s.%N)
    sent=$(cat "$work/sent")
    sender=$(awk '{print ($1 + $2) * 1000}' "$work/time")
    s1=$(softirq); d1=$(backlog_drops); p1=0; [ -n "$pid" ] && p1=$(cpu_ns "$pid")
    read -r bpf_t1 bpf_c1 < <(prog_stats)
    sysctl -qw kernel.bpf_stats_enabled="$stats_before"
    counted=-
    if [ -n "$pid" ]; then
      sleep 2.2   # the last second's counts reach the output
      kill -TERM "$pid"; wait "$pid" || true; pid=""
      counted=$(grep -o '"udp": \[[0-9]*' "$work/out.jsonl" | awk -F'[' '{s += $2} END {print s + 0}')
    fi
    bpf=-
    [ "$capture" = ebpf ] && bpf=$(awk -v t=$((bpf_t1 - bpf_t0)) -v c=$((bpf_c1 - bpf_c0)) \
      'BEGIN{ if (c > 0) printf "%.1f", t / c; else print "-" }')
    awk -v k="$kind" -v c="$capture" -v sent="$sent" -v counted="$counted" -v dr=$((d1 - d0)) \
        -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$hz" -v t0="$start" -v t1="$stop" -v bpf="$bpf" \
        -v snd="$sender" 'BEGIN{
      m = sent / 1e6
      printf "%-12s %-5s %9d %9s %8d %7.2f %12.1f %10.1f %12.1f %10s\n", k, c, sent, counted, dr, m / (t1 - t0),
             p / 1e6 / m, s * 1000 / hz / m, snd / m, bpf }'
  done
done
echo "proc: the monitor's user+system CPU; softirq: the whole system's; sender: the senders' user+system CPU,"
echo "which holds the receive path too (veth delivers in the sender's softirq); all in ms per million sent."
echo "drops: the kernel's backlog drops (before any capture hook); bpf: the program's run time per frame."
echo "counted: UDP datagrams the monitor reported (its own ICMP replies are rate-limited away)."
