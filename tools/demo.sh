#!/usr/bin/env bash
# The main job: installs what it needs, builds the three libraries and LV2
# bundles, shows what a host sees in each, and renders the demo song through
# the native build into demo.wav at the top of the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/tools/install-deps.sh" build cross render lv2
"$root/tools/build.sh" native armhf arm64

"$root/build/native/plugin-info" "$root/build/native/brisvane.so"
qemu-arm -L /usr/arm-linux-gnueabihf "$root/build/armhf/plugin-info" "$root/build/armhf/brisvane.so"
qemu-aarch64 -L /usr/aarch64-linux-gnu "$root/build/arm64/plugin-info" "$root/build/arm64/brisvane.so"

# An LV2 host reads the bundle's Turtle files (the same in all three
# bundles) and loads its binary only to play.
echo "== the LV2 bundle as an LV2 host sees it (lv2info)"
lv2_path=$(mktemp -d)
trap 'rm -rf "$lv2_path"' EXIT
ln -s "$root/build/native/brisvane.lv2" "$lv2_path/brisvane.lv2"
LV2_PATH=$lv2_path:/usr/lib/lv2 lv2info urn:tallowmere:brisvane
for name in native armhf arm64; do
  bundle=$root/build/$name/brisvane.lv2
  for file in manifest.ttl brisvane.ttl presets.ttl; do
    cmp -s "$bundle/$file" "$root/build/native/brisvane.lv2/$file" || { echo "$bundle/$file differs from the native bundle's" >&2; exit 1; }
  done
  echo "$bundle: $(cd "$bundle" && echo *)"
done

echo "== rendering the demo song"
"$root/build/native/brisvane-render" -o "$root/demo.wav"
