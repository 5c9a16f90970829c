# Sourced by the benchmarks that run the monitor in one network namespace and
# flood it from another.
#   netns_pair_up PREFIX SUBNET   makes namespaces a=PREFIXA<pid> and
#                                 b=PREFIXB<pid> joined by a veth pair, A at
#                                 SUBNET.1/24 and B at SUBNET.2/24, loopback up
#   netns_pair_down               removes both (safe to call more than once)

netns_pair_up() {
  local tag=$$
  a=$1A$tag b=$1B$tag
  ip netns add "$a"; ip netns add "$b"
  ip link add "va$tag" netns "$a" type veth peer name "vb$tag" netns "$b"
  ip -n "$a" addr add "$2.1/24" dev "va$tag"; ip -n "$a" link set "va$tag" up; ip -n "$a" link set lo up
  ip -n "$b" addr add "$2.2/24" dev "vb$tag"; ip -n "$b" link set "vb$tag" up; ip -n "$b" link set lo up
}

netns_pair_down() {
  [ -n "${a:-}" ] && ip netns del "$a" 2>/dev/null || true
  [ -n "${b:-}" ] && ip netns del "$b" 2>/dev/null || true
}
