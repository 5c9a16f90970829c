#!/usr/bin/env bash
# Checks resources/vellmark-headless.service with systemd-analyze: syntax,
# directives, and the hardening it promises. The program path is swapped for
# one that exists here, since the unit names where it is installed.
#   verify_service_unit.sh UNIT_FILE
set -euo pipefail
unit=$1
command -v systemd-analyze >/dev/null || { echo "systemd-analyze not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's#^ExecStart=/var/lib/vellmark/vellmark#ExecStart=/bin/true#' "$unit" >"$work/vellmark-headless.service"
systemd-analyze verify "$work/vellmark-headless.service"
for line in 'User=vellmark' 'AmbientCapabilities=CAP_NET_RAW' 'CapabilityBoundingSet=CAP_NET_RAW' \
            'NoNewPrivileges=yes' 'ProtectSystem=strict' 'ReadWritePaths=/var/lib/vellmark' 'PrivateTmp=yes'; do
  grep -qx "$line" "$unit" || { echo "missing: $line"; exit 1; }
done
# Nothing but CAP_NET_RAW may be granted.
if grep -E '^(AmbientCapabilities|CapabilityBoundingSet)=' "$unit" | grep -vqx -e 'AmbientCapabilities=CAP_NET_RAW' -e 'CapabilityBoundingSet=CAP_NET_RAW'; then
  echo "capabilities beyond CAP_NET_RAW"; exit 1
fi
echo "unit verified"
