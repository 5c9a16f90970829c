#!/usr/bin/env bash
# Sets everything up, lets the program capture, and runs the monitor on this
# host's main address (the IPv4 address of the interface with the default route).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

bash scripts/setup.sh build
# Capture needs CAP_NET_RAW; grant it to the program instead of running as root.
if [ "$(id -u)" -eq 0 ]; then setcap cap_net_raw+ep build/app/vellmark
else sudo setcap cap_net_raw+ep build/app/vellmark; fi
exec build/app/vellmark --headless "$@"
