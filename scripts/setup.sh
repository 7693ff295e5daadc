#!/usr/bin/env bash
# Installs what building, testing and serving tarvex need, from Debian's
# packages, when something is missing. As root it installs; otherwise it
# prints the exact command to run and fails.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  clang libclang-rt-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-i686 gcc-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine32:i386 wine64 locales
  libboost1.81-dev curl wrk nginx-light nodejs
  dpkg-dev file systemd libsystemd-dev logrotate
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

need_i386=0
dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386 || need_i386=1

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if [ "$need_i386" -eq 0 ] && [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$need_i386" -eq 1 ]; then
  line="dpkg --add-architecture i386 && apt-get update && $line"
else
  line="apt-get update && $line"
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "tarvex needs packages that are not installed. Run as root:" >&2
  echo "  $line" >&2
  exit 1
fi

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
[ "$need_i386" -eq 1 ] && dpkg --add-architecture i386
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
