#!/usr/bin/env bash
# Installs every Debian 12 package Vellmark needs (only those missing), then
# configures and builds it. Safe to run again; needs no terminal.
#   scripts/setup.sh [BUILD_DIR [extra cmake arguments...]]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libpcap-dev libsqlite3-dev sqlite3
  qt6-base-dev libgl-dev fonts-noto-cjk
  libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 libcap2-bin tcpdump procps hping3
  clang libfuzzer-14-dev libclang-rt-14-dev
  libbpf-dev bpftool netsniff-ng
  prometheus-cpp-dev prometheus
  poppler-utils fonts-droid-fallback fonts-dejavu-core
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

build_dir=${1:-build}
shift || true
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
launcher=()
# A compiler cache, where one is installed, makes rebuilds and extra build trees cheap.
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -G Ninja -S . -B "$build_dir" -DVELLMARK_WERROR="$werror" "${launcher[@]}" "$@" >/dev/null
cmake --build "$build_dir"
