#!/usr/bin/env bash
# Plays the LV2 bundle live in jalv on a private dummy JACK server: two runs
# with different -c settings, each fed a looping note by jack_midiseq and
# recorded by jack_rec; checks that the note sounds at the pitch and level
# the settings ask for, and that jalv's `presets` command lists every preset.
# Usage: jalv_check.sh BUNDLE_DIR WAV_PROBE PRESET_DIR (the *.state files)
# Runs headless and unattended; every process it starts is stopped by its id
# on any exit, and its scratch folder is removed.
set -euo pipefail
bundle=$1 probe=$2 preset_dir=$3
uri=urn:tallowmere:brisvane
rate=48000

for tool in jackd jack_lsp jack_connect jack_midiseq jack_rec jalv stdbuf timeout flock; do
    command -v "$tool" >/dev/null || { echo "jalv check: '$tool' is missing (tools/install-deps.sh hosts)" >&2; exit 1; }
done
[[ -f $bundle/manifest.ttl ]] || { echo "jalv check: no bundle at $bundle" >&2; exit 1; }

work=$(mktemp -d /tmp/brisvane-jalv.XXXXXX)
clients=() server=
stop() {  # PID...: asks each to quit, then kills what is still there after 5 s
    local pid
    for pid in "$@"; do
        kill "$pid" 2>/dev/null || continue
        timeout 5 tail --pid="$pid" -f /dev/null || kill -KILL "$pid" 2>/dev/null || true
    done
}
stop_clients() {  # newest first
    local i
    for ((i = ${#clients[@]} - 1; i >= 0; i--)); do stop "${clients[$i]}"; done
    clients=()
}
finish() {
    local rc=$?
    stop_clients
    [[ -n $server ]] && stop "$server"
    if [[ $rc -ne 0 ]]; then
        for log in "$work"/*.log; do [[ -f $log ]] && { echo "--- ${log##*/}"; tail -n 40 "$log"; }; done
    fi
    exec 3>&-
    rm -rf "$work"
    exit "$rc"
}
trap finish EXIT
trap 'exit 1' INT TERM
fail() { echo "jalv check: FAIL: $*" >&2; exit 1; }

# Only this bundle is visible, and only this server is used.
mkdir -p "$work/lv2"
ln -s "$(cd "$bundle" && pwd)" "$work/lv2/brisvane.lv2"
export LV2_PATH=$work/lv2
export JACK_DEFAULT_SERVER=brisvane-check-$$ JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
export HOME=$work

# JACK servers running side by side trip over each other's clients, so one
# check at a time on this machine holds the JACK part (up to 2 min wait).
exec 4>/tmp/brisvane-jack-check.lock
flock -w 120 4 || fail "another JACK check held the lock for 2 minutes"

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 256 >"$work/jackd.log" 2>&1 &
server=$!
# The server is up once a client can list its ports (within 15 s).
tries=0
until timeout 5 jack_lsp >/dev/null 2>&1; do
    kill -0 "$server" 2>/dev/null || fail "the dummy JACK server exited"
    ((++tries < 150)) || fail "the dummy JACK server did not start"
    sleep 0.1
done

wait_for_port() {  # PORT: waits up to 15 s until the port exists
    local tries=0
    until jack_lsp 2>/dev/null | grep -qx "$1"; do
        ((++tries < 150)) || fail "port $1 did not appear"
        sleep 0.1
    done
}

# One run: jalv with the given -c settings, a looping A4 (1 s on, 0.5 s off),
# 3 s recorded from both outputs into $work/NAME.wav; jalv's answers to
# `controls` and `presets` go to $work/NAME.log.
play() {
    local name=$1
    shift
    local settings=()
    for s in "$@"; do settings+=(-c "$s"); done
    [[ -p $work/$name.in ]] || mkfifo "$work/$name.in"
    exec 3<>"$work/$name.in"
    stdbuf -oL jalv -x -n "$name" "${settings[@]}" "$uri" <&3 >"$work/$name.log" 2>&1 &
    clients+=($!)
    wait_for_port "$name:control"
    local outs
    mapfile -t outs < <(jack_lsp -p -t "$name:" | awk '/^[^\t]/ {port = $0; out = 0} /properties:.*output/ {out = 1}
                                                       /audio/ && out {print port}')
    [[ ${#outs[@]} -eq 2 ]] || fail "$name: expected two audio outputs, jack_lsp shows: $(jack_lsp "$name:" | tr '\n' ' ')"
    jack_midiseq "seq-$name" $((rate * 3 / 2)) 0 69 "$rate" >"$work/seq-$name.log" 2>&1 &
    clients+=($!)
    wait_for_port "seq-$name:out"
    jack_connect "seq-$name:out" "$name:control"
    echo controls >&3
    echo presets >&3
    timeout 20 jack_rec -f "$work/$name.wav" -d 3 -b 32 "${outs[@]}" >"$work/rec-$name.log" 2>&1 ||
        fail "$name: jack_rec failed"
    stop_clients
    exec 3>&-
}

value() { sed -n "s/^$2=//p" "$1"; }  # FILE KEY: one value of wav-probe's report

# A single sine voice, so pitch and level read cleanly.
voice=(voices=1 wave=0 drift=0 spread=0 fmdepth=0 sublevel=0)

# Both runs and their levels; answers nonzero, with what failed on stderr,
# when a level or the pitch is off.
levels_hold() {
    play plain "${voice[@]}" volume=-6
    play shifted "${voice[@]}" volume=-26 coarse=12
    "$probe" "$work/plain.wav" 440 880 >"$work/plain.levels"
    "$probe" "$work/shifted.wav" 440 880 >"$work/shifted.levels"
    for run in plain shifted; do
        echo "== $run: $(tr '\n' ' ' <"$work/$run.levels")"
        [[ $(value "$work/$run.levels" nonfinite) == 0 ]] || fail "$run: non-finite samples"
    done
    # Peaks, not RMS, compare the levels: a late JACK cycle leaves a gap in
    # a recording but rarely shaves the peak of a sustained note.
    awk -v p="$(value "$work/plain.levels" rms_db)" \
        -v pk="$(value "$work/plain.levels" peak_db)" -v sk="$(value "$work/shifted.levels" peak_db)" \
        -v p440="$(value "$work/plain.levels" tone_db_440)" -v p880="$(value "$work/plain.levels" tone_db_880)" \
        -v s440="$(value "$work/shifted.levels" tone_db_440)" -v s880="$(value "$work/shifted.levels" tone_db_880)" '
        function check(ok, what) { if (!ok) { print "jalv check: FAIL: " what > "/dev/stderr"; bad = 1 } }
        BEGIN {
            check(p > -60, "the note does not sound (RMS " p " dBFS)")
            check(p440 > p880 + 20, "the note is not at 440 Hz (440 Hz " p440 " dB, 880 Hz " p880 " dB)")
            check(s880 > s440 + 20, "coarse=12 did not raise it an octave (440 Hz " s440 " dB, 880 Hz " s880 " dB)")
            check(pk - sk > 18.5 && pk - sk < 21.5, "volume -6 to -26 dB changed the peak by " pk - sk " dB, not 20")
            exit bad
        }'
}

# On a loaded machine the dummy server may miss cycles (it logs an XRun),
# and the recordings then miss audio: levels measured across missed cycles
# are retried once, and the check says so.
xruns() { grep -c XRun "$work/jackd.log" || true; }
before=$(xruns)
if ! levels_hold; then
    [[ $(xruns) -gt $before ]] || exit 1
    echo "jalv check: the JACK server missed cycles during the runs; measuring once more"
    levels_hold || exit 1
fi

# jalv echoes the settings it applied and lists the bundle's presets.
grep -qE '^(> )*coarse = 12(\.0+)?$' "$work/shifted.log" || fail "jalv's controls do not show coarse = 12"
presets=$(grep -oE "$uri[^ ]* \(.*\)$" "$work/plain.log" | sort -u)
echo "== presets listed by jalv:"
echo "$presets"
shopt -s nullglob
states=("$preset_dir"/*.state)
[[ ${#states[@]} -gt 0 ]] || fail "no preset files in $preset_dir"
[[ $(grep -c . <<<"$presets") -eq ${#states[@]} ]] ||
    fail "jalv lists $(grep -c . <<<"$presets") presets for ${#states[@]} preset files"
for state in "${states[@]}"; do
    base=${state##*/}
    grep -qF "${base%.state}" <<<"$presets" || fail "jalv does not list the preset ${base%.state}"
done
echo "jalv check: passed"
