#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the native, armhf,
# arm64 and sanitizer builds, runs every test (the ARM builds under qemu),
# then the clang-22 RealtimeSanitizer, ThreadSanitizer and fuzzing jobs.
# Exits non-zero when any build or test fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
builds=(native armhf arm64 asan)

"$root/tools/install-deps.sh" build cross render lv2 hosts fuzz lint
"$root/tools/build.sh" "${builds[@]}"

# The four suites run side by side; each writes its own log.
per_suite=$(( (jobs + 1) / 2 ))
pids=()
for name in "${builds[@]}"; do
  (cd "$root/build/$name" && ctest -j "$per_suite" --output-on-failure --timeout 900 >"$root/build/$name.test.log" 2>&1) &
  pids+=($!)
done

status=0
passed=0
failed=0
count() {  # a ctest summary line: adds its figures to the totals
  if [[ $1 =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
}
for i in "${!builds[@]}"; do
  name=${builds[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  log=$root/build/$name.test.log
  if [[ $rc -ne 0 ]]; then
    status=1
    echo "== $name: FAILED"
    cat "$log"
  fi
  summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" || true)
  echo "== $name: ${summary:-no test summary}"
  [[ -n $summary ]] || status=1
  count "$summary"
done

echo "== reliability: instrumented and fuzzing jobs"
reliability_log=$root/build/reliability-ci.log
rc=0
"$root/tools/reliability.sh" ci 2>&1 | tee "$reliability_log" || rc=$?
failed_before=$failed
while read -r line; do count "$line"; done < <(grep -E 'tests failed out of' "$reliability_log" || true)
if [[ $rc -ne 0 ]]; then
  status=1
  # A failed fuzz or replay step counts as one failure of its own.
  [[ $failed -gt $failed_before ]] || failed=$((failed + 1))
fi

# The checked-in .clang-format stays applied, with the clang-format the
# scripts install.
echo "== formatting ($(clang-format --version))"
mapfile -t sources < <(find "$root"/{shell,framework,engine,lv2,tests,bench,tools,examples} \
  -path "$root/build" -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print | sort)
if clang-format --dry-run -Werror "${sources[@]}" >"$root/build/format.log" 2>&1; then
  echo "== formatting: ${#sources[@]} files as .clang-format has them"
  passed=$((passed + 1))
else
  echo "== formatting: FAILED (clang-format -i on these files fixes it)"
  grep -E '^/.*(warning|error):' "$root/build/format.log" | cut -d: -f1 | sort -u
  failed=$((failed + 1))
  status=1
fi

echo "total: $passed passed, $failed failed"
exit $status
