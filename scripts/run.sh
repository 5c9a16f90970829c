#!/usr/bin/env bash
# Sets everything up, lets the program capture, and runs it: the windows when a
# display is there (DISPLAY or WAYLAND_DISPLAY), else the monitor on the command
# line on this host's main address (the IPv4 address of the interface with the
# default route). Arguments go to the program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh build
# Capture needs CAP_NET_RAW; grant it to the program instead of running as root.
# The program then runs in secure mode, where LD_LIBRARY_PATH is ignored: it
# finds Debian's Qt and libpcap in the system's library directories.
if [ "$(id -u)" -eq 0 ]; then setcap cap_net_raw+ep build/app/vellmark
else sudo setcap cap_net_raw+ep build/app/vellmark; fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/vellmark "$@"
fi
exec build/app/vellmark --headless "$@"
