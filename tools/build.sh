#!/usr/bin/env bash
# Configures and builds the given builds (default: native armhf arm64) under
# build/<name>. "asan" is the native build with Address and UB sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

configure() {
  local name=$1 dir=$root/build/$1
  local args=(-S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  case $name in
    native) ;;
    armhf|arm64) args+=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-$name.cmake") ;;
    asan) args+=(-DBRISVANE_SANITIZE=address,undefined -DBRISVANE_BENCH=OFF) ;;
    *) echo "build: unknown build '$name'" >&2; exit 2 ;;
  esac
  cmake "${args[@]}" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
}

mkdir -p "$root/build"
for name in "${@:-native armhf arm64}"; do
  for n in $name; do
    echo "== building $n"
    configure "$n"
    cmake --build "$root/build/$n" -j "$jobs"
  done
done
