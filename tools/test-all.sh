#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the native, armhf,
# arm64 and sanitizer builds, and runs every test (the ARM builds under qemu).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}

"$root/tools/install-deps.sh" build cross render
"$root/tools/build.sh" native armhf arm64 asan

status=0
for name in native armhf arm64 asan; do
  echo "== testing $name"
  if ! (cd "$root/build/$name" && ctest -j "$jobs" --output-on-failure --timeout 600); then
    status=1
    echo "== $name: FAILED"
  fi
done
exit $status
