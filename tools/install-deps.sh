#!/usr/bin/env bash
# Installs the Debian 12 packages a job needs (as root, or through sudo).
# Usage: tools/install-deps.sh [build] [cross] [render] [fuzz] ...
set -euo pipefail

declare -A groups=(
  [build]="build-essential cmake ninja-build googletest libbenchmark-dev"
  [cross]="g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user binutils-arm-linux-gnueabihf binutils-aarch64-linux-gnu"
  [render]="libsndfile1-dev"
  [fuzz]="clang-22 libclang-rt-22-dev"
)

wanted=()
for group in "${@:-build}"; do
  [[ -n "${groups[$group]:-}" ]] || { echo "install-deps: unknown group '$group'" >&2; exit 2; }
  wanted+=(${groups[$group]})
done

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: run as root to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
