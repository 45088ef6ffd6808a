#!/usr/bin/env bash
# The main job: installs what it needs, builds the three libraries, shows
# what a host sees in each, and renders the demo song through the native
# build into demo.wav at the top of the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/tools/install-deps.sh" build cross render lv2
"$root/tools/build.sh" native armhf arm64

"$root/build/native/plugin-info" "$root/build/native/brisvane.so"
qemu-arm -L /usr/arm-linux-gnueabihf "$root/build/armhf/plugin-info" "$root/build/armhf/brisvane.so"
qemu-aarch64 -L /usr/aarch64-linux-gnu "$root/build/arm64/plugin-info" "$root/build/arm64/brisvane.so"

echo "== rendering the demo song"
"$root/build/native/brisvane-render" -o "$root/demo.wav"
