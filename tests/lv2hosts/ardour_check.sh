#!/usr/bin/env bash
# Plays the LV2 bundle in headless Ardour (dummy backend): a session with the
# plug-in on a MIDI track and a region of notes, where Ardour must draw the
# stepped, choice and logarithmic controls as such, is exported and must sound;
# two controls are then changed and saved, and after reloading the session
# they keep their values and the next export is as much quieter as the
# changed volume says.
# Usage: ardour_check.sh BUNDLE_DIR WAV_PROBE
# Runs headless and unattended, each Ardour step bounded in time; its scratch
# folder (session, Ardour's settings) is removed on any exit.
set -euo pipefail
bundle=$1 probe=$2
uri=urn:tallowmere:brisvane
steps=$(cd "$(dirname "$0")" && pwd)/ardour_session.lua

for tool in ardour7-lua ardour7-export timeout; do
    command -v "$tool" >/dev/null || { echo "Ardour check: '$tool' is missing (tools/install-deps.sh hosts)" >&2; exit 1; }
done
[[ -f $bundle/manifest.ttl ]] || { echo "Ardour check: no bundle at $bundle" >&2; exit 1; }

work=$(mktemp -d /tmp/brisvane-ardour.XXXXXX)
finish() {
    local rc=$?
    [[ $rc -ne 0 && -f $work/ardour.log ]] && { echo "--- Ardour's output"; tail -n 60 "$work/ardour.log"; }
    rm -rf "$work"
    exit "$rc"
}
trap finish EXIT
trap 'exit 1' INT TERM
fail() { echo "Ardour check: FAIL: $*" >&2; exit 1; }

# Only this bundle is visible; Ardour's settings live in the scratch folder.
mkdir -p "$work/lv2" "$work/home"
ln -s "$(cd "$bundle" && pwd)" "$work/lv2/brisvane.lv2"
export LV2_PATH=$work/lv2 HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
session=$work/session

ardour() {  # a step of ardour_session.lua; its lines are kept in $work/step.out
    local rc try
    for try in 1 2; do
        rc=0
        timeout -k 5 60 ardour7-lua "$steps" "$@" </dev/null >"$work/step.out" 2>&1 || rc=$?
        cat "$work/step.out" >>"$work/ardour.log"
        # On a loaded machine Ardour 7 may register a new track's ports twice
        # and abort ("Port already exists"), before any audio runs: the
        # session is made again from nothing, once.
        [[ $rc -eq 134 && $1 == create && $try -eq 1 ]] &&
            grep -q 'register_port: Port already exists' "$work/step.out" || break
        echo "Ardour check: Ardour aborted while adding the track; creating the session again" >&2
        rm -rf "$2"
    done
    [[ $rc -eq 0 ]] || fail "ardour7-lua $1: $(grep -m1 '^FAIL' "$work/step.out" || echo "exit status $rc")"
}
export_to() {  # FILE: the session range through the master bus, as 32-bit float
    timeout -k 5 60 ardour7-export -b float -o "$1" "$session" session </dev/null >>"$work/ardour.log" 2>&1 ||
        fail "ardour7-export failed"
    [[ -f $1 ]] || fail "ardour7-export wrote no file"
}
controls() {  # NAME...: the plug-in's controls in the saved session, one line
    ardour show "$session" session "$@"
    grep -E '^[A-Za-z ]+=' "$work/step.out" | tr '\n' ' '
}
value() { sed -n "s/^$2=//p" "$1"; }  # FILE KEY: one value of wav-probe's report

# How Ardour should show a control of each kind: NAME LOW..HIGH [flags].
kinds=("Volume -40..6" "Voices 1..16 integer" "Layout 0..2 integer enumeration" "Attack 1..5000 logarithmic")
ardour create "$session" session "$uri" "${kinds[@]%% *}"
grep -q "^plug-in on the track: Brisvane" "$work/step.out" || fail "the plug-in is not on the track"
echo "== Ardour shows: $(grep '^control ' "$work/step.out" | sed 's/^control //' | paste -sd ';' | sed 's/;/; /g')"
for kind in "${kinds[@]}"; do
    grep -qx "control $kind" "$work/step.out" ||
        fail "Ardour shows $(grep "^control ${kind%% *} " "$work/step.out"), expected: control $kind"
done
before=$(controls Volume Layout)
[[ $before == "Volume=-3 Layout=0 " ]] || fail "a fresh instance shows $before"
export_to "$work/default.wav"

ardour change "$session" session Volume=-23 Layout=2
after=$(controls Volume Layout)
echo "== controls after save and reload: $after"
[[ $after == "Volume=-23 Layout=2 " ]] || fail "after save and reload the controls are $after"
export_to "$work/changed.wav"

"$probe" "$work/default.wav" >"$work/default.levels"
"$probe" "$work/changed.wav" >"$work/changed.levels"
for run in default changed; do
    echo "== $run export: $(tr '\n' ' ' <"$work/$run.levels")"
    [[ $(value "$work/$run.levels" nonfinite) == 0 ]] || fail "$run: non-finite samples"
    [[ $(value "$work/$run.levels" frames) == 144000 ]] || fail "$run: the export is not the 3 s session range"
done
awk -v d="$(value "$work/default.levels" rms_db)" -v c="$(value "$work/changed.levels" rms_db)" \
    -v peak="$(value "$work/default.levels" peak_db)" '
    function check(ok, what) { if (!ok) { print "Ardour check: FAIL: " what > "/dev/stderr"; bad = 1 } }
    BEGIN {
        check(d > -60, "the notes do not sound in the export (RMS " d " dBFS)")
        check(peak < 0, "the export clips (peak " peak " dBFS)")
        check(d - c > 12, "volume -3 to -23 dB lowered the export by only " d - c " dB")
        exit bad
    }'
echo "Ardour check: passed"
