#!/usr/bin/env bash
# Installs the Debian 12 packages a job needs (as root, or through sudo).
# Usage: tools/install-deps.sh [build] [cross] [render] [lv2] [hosts] [fuzz] [lint] ...
set -euo pipefail

declare -A groups=(
  [build]="build-essential cmake ninja-build googletest libbenchmark-dev"
  [lint]="clang-format"
  [fresh-root]="debootstrap"
  [cross]="g++-arm-linux-gnueabihf g++-aarch64-linux-gnu qemu-user binutils-arm-linux-gnueabihf binutils-aarch64-linux-gnu"
  [render]="pkg-config libsndfile1-dev"
  [lv2]="pkg-config lv2-dev liblilv-dev sordi lilv-utils"
  [hosts]="jalv jackd2 ardour"
  # llvm-22 brings the symbolizer that clang-22's sanitizer runtimes need
  # for the stack traces the reliability tests read.
  [fuzz]="clang-22 libclang-rt-22-dev llvm-22"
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
