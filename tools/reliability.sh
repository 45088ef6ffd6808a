#!/usr/bin/env bash
# The instrumented and long reliability runs, with clang-22.
#
#   tools/reliability.sh ci     RealtimeSanitizer and ThreadSanitizer builds
#                               and their runs, the fuzz corpus replay and a
#                               bounded fuzz of each target (FUZZ_SECONDS
#                               each, default 60). A few minutes; non-zero
#                               exit on any failure.
#   tools/reliability.sh long   an hour of fuzzing per target (FUZZ_LONG_SECONDS,
#                               default 3600) and an hour of rendered audio
#                               through the soak (SOAK_SECONDS, default 3600);
#                               logs under build/fuzz-long/.
#
# Builds: build/rtsan, build/tsan, build/fuzz (ci); build/fuzz-long and
# build/d-long (long). Inputs that make a fuzz target fail are left in
# <build>/artifacts/; commit each one to tests/reliability/fuzz/corpus/<target>/
# so the normal suite replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
corpus=$root/tests/reliability/fuzz/corpus
dicts=$root/tests/reliability/fuzz
targets=(chunk ops)

clang_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22
  -DCMAKE_CXX_FLAGS=-Wno-unknown-warning-option
  -DBRISVANE_BENCH=OFF -DBRISVANE_TOOLS=OFF)

# An instrumented plug-in takes the sanitizer runtime from the test host that
# loads it, so its link may leave those symbols open (the last -z option
# wins over the module's --no-undefined) and the host exports them.
module_from_host=(-DCMAKE_CXX_STANDARD_LIBRARIES=-Wl,-z,undefs -DCMAKE_EXE_LINKER_FLAGS=-rdynamic)

build() {  # name sanitizers targets... [-- extra cmake args]
  local name=$1 sanitize=$2 dir=$root/build/$1
  shift 2
  local targets_=() extra=()
  while [[ $# -gt 0 && $1 != -- ]]; do targets_+=("$1"); shift; done
  [[ $# -gt 0 ]] && { shift; extra=("$@"); }
  echo "== building $name (-fsanitize=$sanitize)"
  mkdir -p "$root/build"
  cmake -S "$root" -B "$dir" "${clang_args[@]}" -DBRISVANE_SANITIZE="$sanitize" "${extra[@]}" \
    >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" --target "${targets_[@]}"
}

status=0
step() {  # description command...
  local what=$1
  shift
  echo "== $what"
  if "$@"; then echo "== $what: passed"; else echo "== $what: FAILED"; status=1; fi
}

# Runs one fuzz target for $2 seconds on a working corpus seeded from the
# committed one; prints its figures. FUZZ_FLAGS adds libFuzzer options.
fuzz() {  # build-dir target seconds
  local dir=$1 target=$2 seconds=$3
  local work=$dir/work/$target log=$dir/fuzz-$target.log
  mkdir -p "$work" "$dir/artifacts"
  local rc=0
  # shellcheck disable=SC2086
  "$dir/tests/reliability/fuzz/fuzz_$target" ${FUZZ_FLAGS:-} -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
    -dict="$dicts/$target.dict" -artifact_prefix="$dir/artifacts/$target-" -print_final_stats=1 \
    "$work" "$corpus/$target" >"$log" 2>&1 || rc=$?
  echo "fuzz $target: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
  echo "fuzz $target: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true) (log $log)"
  return $rc
}

fuzz_pair() {  # build-dir seconds: both targets side by side
  local pids=() rc=0
  for t in "${targets[@]}"; do fuzz "$1" "$t" "$2" & pids+=($!); done
  for p in "${pids[@]}"; do wait "$p" || rc=1; done
  local found
  found=$(find "$1/artifacts" -type f | wc -l)
  echo "fuzz: $found failing inputs in $1/artifacts"
  explain "$1"
  [[ $rc -eq 0 && $found -eq 0 ]]
}

# What each failing input does, rerun once through its target.
explain() {  # build-dir
  local input target
  for input in "$1"/artifacts/*; do
    [[ -f $input ]] || continue
    target=${input##*/}
    target=${target%%-*}
    echo "  ${input##*/}: $("$1/tests/reliability/fuzz/fuzz_$target" "$input" 2>&1 |
      grep -m 1 -E 'fuzz input:|ERROR: AddressSanitizer|runtime error:|ERROR: libFuzzer' || echo '(passes now)')"
  done
}

replay() {  # build-dir
  local rc=0
  for t in "${targets[@]}"; do
    "$1/tests/reliability/fuzz/fuzz_$t" -runs=0 "$corpus/$t" >"$1/replay-$t.log" 2>&1 || rc=1
    echo "replay $t: $(find "$corpus/$t" -type f | wc -l) committed inputs, $(grep -E '^#[0-9]+' "$1/replay-$t.log" | tail -n 1)"
  done
  return $rc
}

# clang-22's runtimes symbolize their reports with the llvm-symbolizer found
# first on PATH, and an older one on the machine cannot serve them: the runs
# (not the builds) take llvm-22's.
symbolizer_path() { export PATH=/usr/lib/llvm-22/bin:$PATH; }

reliability_ctest() {  # build-dir [ctest args]
  local dir=$1
  shift
  (cd "$dir" && ctest -L reliability -j "$jobs" --output-on-failure --timeout 900 "$@")
}

ci() {
  "$root/tools/install-deps.sh" build lv2 fuzz
  build rtsan realtime brisvane_reliability -- "${module_from_host[@]}"
  build tsan thread brisvane_reliability -- "${module_from_host[@]}"
  build fuzz fuzzer-no-link,address,undefined fuzz_chunk fuzz_ops -- -DBRISVANE_FUZZ=ON
  symbolizer_path

  # Every audio-thread call of the suite runs inside a real-time scope; the
  # first violation aborts its test.
  step "RealtimeSanitizer: reliability suite" reliability_ctest "$root/build/rtsan"
  # ThreadSanitizer: the thread tests at full size, the rest sized down.
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  export BRISVANE_RELIABILITY_SCALE=1
  step "ThreadSanitizer: threads at full size" reliability_ctest "$root/build/tsan" -R 'reliability\.Threads'
  unset BRISVANE_RELIABILITY_SCALE
  step "ThreadSanitizer: the rest of the suite" reliability_ctest "$root/build/tsan" -E 'reliability\.Threads'
  unset TSAN_OPTIONS
  step "fuzz corpus replay" replay "$root/build/fuzz"
  step "bounded fuzzing (${FUZZ_SECONDS:-60} s per target)" fuzz_pair "$root/build/fuzz" "${FUZZ_SECONDS:-60}"
}

long() {
  "$root/tools/install-deps.sh" build lv2 fuzz
  build fuzz-long fuzzer-no-link,address,undefined fuzz_chunk fuzz_ops -- -DBRISVANE_FUZZ=ON
  echo "== building d-long (release, for the soak)"
  cmake -S "$root" -B "$root/build/d-long" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISVANE_BENCH=OFF \
    >"$root/build/d-long.configure.log" 2>&1 || { cat "$root/build/d-long.configure.log"; exit 1; }
  cmake --build "$root/build/d-long" -j "$jobs" --target brisvane_soak
  symbolizer_path

  local seconds=${FUZZ_LONG_SECONDS:-3600} soak_log=$root/build/fuzz-long/soak.log
  echo "== fuzzing each target for $seconds s and soaking ${SOAK_SECONDS:-3600} s of audio (logs in build/fuzz-long/)"
  "$root/build/d-long/tests/reliability/brisvane_soak" "${SOAK_SECONDS:-3600}" 1 >"$soak_log" 2>&1 &
  local soak=$!
  # Fork mode goes on past a failing input, so one known fault does not end
  # the hour; every failing input is kept and explained at the end.
  FUZZ_FLAGS="-fork=2 -ignore_crashes=1" step "fuzzing, $seconds s per target" fuzz_pair "$root/build/fuzz-long" "$seconds"
  step "soak" wait "$soak"
  cat "$soak_log"
}

case ${1:-} in
  ci) ci ;;
  long) long ;;
  *) echo "usage: tools/reliability.sh ci|long" >&2; exit 2 ;;
esac
exit $status
