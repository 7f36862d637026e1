#!/usr/bin/env bash
# Installs the Debian packages kivra needs when they are missing. As root it
# runs apt-get itself; otherwise it prints the one command to run. The
# browser is for the test that opens the trace page.
set -euo pipefail
packages=(g++ cmake make pkg-config libsqlite3-dev nlohmann-json3-dev libgtest-dev libgmock-dev
          libbenchmark-dev chromium-headless-shell)
if [ "${1:-}" = "--fuzz" ]; then packages+=(clang libclang-rt-dev); fi
if [ "${1:-}" = "--bench-peers" ]; then packages+=(hyperfine gawk mawk python3 python3-textfsm time); fi
if [ "${1:-}" = "--format" ]; then packages+=(clang-format); fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "kivra needs these Debian packages: ${missing[*]}"
  echo "run: sudo apt-get install -y ${missing[*]}"
  exit 1
fi
