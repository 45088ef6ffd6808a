#!/usr/bin/env bash
# Exact instruction counts of the plug-in on ARM, under qemu-user with the
# counter of tools/qemu-icount (built by the armhf and arm64 builds).
#
#   tools/icount.sh [--build-dir DIR]... [--blocks N] [WORKLOAD...]
#       Plays each workload (default: all, see `brisvane-icount --list`)
#       through each build's module (default: build/arm64 and build/armhf)
#       and prints instructions per frame and per voice-frame and the
#       median, 99.9th percentile and maximum block.
#   tools/icount.sh [--build-dir DIR] gate [--record]
#       The regression gate: the arm64 worst case may cost at most 5 % more
#       instructions per frame than the figure in bench/icount-gate.txt.
#       --record writes the measured figure there instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
gate_file=$root/bench/icount-gate.txt
gate_blocks=94  # a quarter second of audio keeps the gate cheap
gate_tolerance=5

dirs=()
blocks=
mode=table
record=0
workloads=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build-dir) dirs+=("$2"); shift 2 ;;
    --blocks) blocks=$2; shift 2 ;;
    gate) mode=gate; shift ;;
    --record) record=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) workloads+=("$1"); shift ;;
  esac
done

fail() { echo "icount: $*" >&2; exit 1; }

# run DIR WORKLOAD BLOCKS: leaves "insns frames voice_frames instance_bytes
# median p999 max" (per-block figures net of the marker) in $result.
run() {
  local dir=$1 workload=$2 n=$3 out
  [[ -f $dir/icount-emulator.txt && -f $dir/qemu-icount.so && -x $dir/brisvane-icount ]] ||
    fail "$dir is not an ARM build with the counter (tools/build.sh arm64 armhf)"
  out=$dir/icount
  mkdir -p "$out"
  local emulator driver_line
  read -r -a emulator <"$dir/icount-emulator.txt"
  driver_line=$("${emulator[@]}" -plugin "$dir/qemu-icount.so,out=$out/$workload.txt,regions=$out/$workload.regions" \
    "$dir/brisvane-icount" ${n:+--blocks "$n"} "$workload") || fail "$workload failed in $dir"
  local summary overhead
  summary=$(cat "$out/$workload.txt")
  overhead=$(sed -n 's/.* overhead=\([^ ]*\).*/\1/p' <<<"$summary")
  # Per-block counts net of the marker, sorted; nearest-rank percentiles.
  result=$(awk -v o="$overhead" '{ printf "%.0f\n", $1 - o }' "$out/$workload.regions" | sort -n |
    awk -v summary="$summary" -v driver="$driver_line" '
      { block[++n] = $1 }
      END {
        m = split(summary " " driver, fields, " ")
        for (i = 1; i <= m; ++i) { split(fields[i], kv, "="); v[kv[1]] = kv[2] }
        median = block[int((n + 1) / 2)]
        r = int(n * 0.999); if (r < n * 0.999) ++r
        printf "%s %s %s %s %s %s %s\n", v["insns"], v["frames"], v["voice_frames"], v["instance_bytes"],
          median, block[r], block[n]
      }')
}

if [[ $mode == gate ]]; then
  dir=${dirs[0]:-$root/build/arm64}
  run "$dir" worst "$gate_blocks"
  read -r insns frames _ <<<"$result"
  measured=$(( (insns + frames / 2) / frames ))
  if [[ $record -eq 1 ]]; then
    sed -i "s/^[0-9][0-9]*\$/$measured/" "$gate_file"
    echo "icount gate: recorded $measured arm64 instructions per frame of the worst case in $gate_file"
    exit 0
  fi
  figure=$(grep -E '^[0-9]+$' "$gate_file") || fail "no figure in $gate_file"
  limit=$(( figure * (100 + gate_tolerance) / 100 ))
  if (( measured > limit )); then
    echo "icount gate FAILED: the arm64 worst case costs $measured instructions per frame, more than" \
      "${gate_tolerance} % above the committed $figure (limit $limit, bench/icount-gate.txt)." >&2
    echo "A change made the voice path slower. If that is intended, record the new figure with" \
      "'tools/icount.sh gate --record' and commit it." >&2
    exit 1
  fi
  echo "icount gate passed: arm64 worst case $measured instructions per frame (committed $figure, limit $limit)"
  if (( measured * 10 < figure * 9 )); then
    echo "icount gate: that is well below the committed figure; record it with 'tools/icount.sh gate --record'" \
      "so that the gate holds the new cost"
  fi
  exit 0
fi

[[ ${#dirs[@]} -gt 0 ]] || dirs=("$root/build/arm64" "$root/build/armhf")
if [[ ${#workloads[@]} -eq 0 ]]; then
  read -r -a emulator <"${dirs[0]}/icount-emulator.txt"
  mapfile -t workloads < <("${emulator[@]}" "${dirs[0]}/brisvane-icount" --list | awk '{print $1}')
fi

printf '%-6s %-15s %12s %7s %12s %11s %11s %11s\n' build workload insns/frame voices insns/voice \
  'median blk' 'p99.9 blk' 'max blk'
for dir in "${dirs[@]}"; do
  build=$(basename "$dir")
  steady_median=
  worst_max=0
  for workload in "${workloads[@]}"; do
    run "$dir" "$workload" "$blocks"
    read -r insns frames voice_frames instance_bytes median p999 max <<<"$result"
    per_voice=-
    voices=0
    if (( voice_frames > 0 )); then
      per_voice=$(awk -v i="$insns" -v v="$voice_frames" 'BEGIN { printf "%.0f", i / v }')
      voices=$(awk -v f="$frames" -v v="$voice_frames" 'BEGIN { printf "%.2f", v / f }')
    fi
    printf '%-6s %-15s %12.0f %7s %12s %11.0f %11.0f %11.0f\n' "$build" "$workload" \
      "$(awk -v i="$insns" -v f="$frames" 'BEGIN { print i / f }')" "$voices" "$per_voice" "$median" "$p999" "$max"
    [[ $workload == worst ]] && steady_median=$median
    [[ $workload == worst || $workload == bursts ]] && (( max > worst_max )) && worst_max=$max
  done
  echo "$build: instance size $instance_bytes bytes"
  if [[ -n $steady_median && $worst_max -gt 0 ]]; then
    awk -v m="$worst_max" -v s="$steady_median" -v b="$build" \
      'BEGIN { printf "%s: most expensive block of the storm and the bursts session = %.2fx the steady worst-case median block\n", b, m / s }'
  fi
done
