#!/usr/bin/env bash
# Where the instructions of an icount workload go, under qemu-user with the
# profiling plugin of this folder (qemu_profile.c, built here on first use).
#
#   tools/qemu-icount/profile.sh [--build-dir DIR] [--blocks N] [--top N] [--lines] WORKLOAD
#       Plays WORKLOAD (see `brisvane-icount --list`) through the module of
#       DIR (default build/arm64; an ARM build) and prints the instructions
#       per frame of the measured blocks by function, most first, or by
#       source line with --lines. Code outside the plug-in and the driver
#       (libm, libc, the loader) is listed per library.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$root/build/arm64
blocks=
top=30
key=function
workload=
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) dir=$2; shift 2 ;;
    --blocks) blocks=$2; shift 2 ;;
    --top) top=$2; shift 2 ;;
    --lines) key=line; shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) workload=$1; shift ;;
  esac
done
fail() { echo "profile: $*" >&2; exit 1; }
[[ -n $workload ]] || fail "name a workload (brisvane-icount --list)"
dir=$(cd "$dir" && pwd)  # the plugin reports absolute paths
[[ -f $dir/icount-emulator.txt && -x $dir/brisvane-icount ]] ||
  fail "$dir is not an ARM build with the counter (tools/build.sh arm64 armhf)"
addr2line=$(sed -n 's/^CMAKE_ADDR2LINE:FILEPATH=//p' "$dir/CMakeCache.txt")
readelf=$(sed -n 's/^CMAKE_READELF:FILEPATH=//p' "$dir/CMakeCache.txt")
nm=$(sed -n 's/^CMAKE_NM:FILEPATH=//p' "$dir/CMakeCache.txt")
[[ -x $addr2line && -x $readelf && -x $nm ]] || fail "no cross addr2line, readelf or nm in $dir/CMakeCache.txt"

source=$root/tools/qemu-icount/qemu_profile.c
plugin=$dir/qemu-profile.so
if [[ ! -f $plugin || $source -nt $plugin ]]; then
  cc -std=c11 -O2 -shared -fPIC -fvisibility=hidden -o "$plugin" "$source" || fail "cannot build $plugin"
fi

mkdir -p "$dir/icount"
raw=$dir/icount/$workload.profile
read -r -a emulator <"$dir/icount-emulator.txt"
driver_line=$("${emulator[@]}" -plugin "$plugin,out=$raw" "$dir/brisvane-icount" ${blocks:+--blocks "$blocks"} \
  "$workload") || fail "$workload failed in $dir"
frames=$(sed -n 's/.* frames=\([0-9]*\).*/\1/p' <<<"$driver_line")
[[ -n $frames && $frames -gt 0 ]] || fail "the driver reported no frames: $driver_line"

# "COUNT NAME" lines: the code of our own files by function (or line), the
# rest by library.
attribute() {
  local file
  awk '{ print $3 }' "$raw" | sort -u | while read -r file; do
    if [[ $file == "$dir"/* ]]; then
      # File offsets to addresses through the loadable segments.
      local segs="" offset vaddr size
      while read -r offset vaddr size; do
        segs+="$((offset)):$((vaddr)):$((size)) "
      done < <("$readelf" -lW "$file" | awk '$1 == "LOAD" { print $2, $3, $5 }')
      awk -v f="$file" '$3 == f { print $1, $2 }' "$raw" |
        awk -v segs="$segs" '
          BEGIN { n = split(segs, s, " ")
                  for (i = 1; i <= n; ++i) { split(s[i], p, ":"); off[i] = p[1]; va[i] = p[2]; sz[i] = p[3] } }
          { for (i = 1; i <= n; ++i)
              if ($2 >= off[i] && $2 < off[i] + sz[i]) { print $1, $2 - off[i] + va[i]; next } }' |
        sort -k2,2n >"$raw.addr"
      if [[ $key == function ]]; then
        # The enclosing symbol: functions inlined into it count as its own.
        "$nm" -n -C --radix=d --defined-only "$file" | awk '$2 ~ /^[tTwW]$/' |
          awk 'NR == FNR { a = $1; $1 = ""; $2 = ""; addr[++n] = a; name[n] = substr($0, 3); next }
               { while (k < n && addr[k + 1] <= $2) ++k
                 print $1, (k > 0 ? name[k] : "?") }' - "$raw.addr"
      else
        awk '{ printf "0x%x\n", $2 }' "$raw.addr" | "$addr2line" -e "$file" | sed 's/.*\///; s/ (discriminator.*//' |
          paste -d' ' <(cut -d' ' -f1 "$raw.addr") -
      fi
    else
      awk -v f="$file" -v name="[$(basename "$file")]" '$3 == f { print $1, name }' "$raw"
    fi
  done
}

attribute | awk -v frames="$frames" -v top="$top" '
  { c = $1; $1 = ""; sum[substr($0, 2)] += c; total += c }
  END {
    printf "%s: %.2f instructions per frame in the measured blocks\n", "'"$workload"'", total / frames
    for (k in sum) printf "%10.2f  %s\n", sum[k] / frames, k | "sort -rn | head -n " top
  }'
