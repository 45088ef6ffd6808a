#!/usr/bin/env bash
# Rebuilds the shipped presets from their settings with brisvane-render
# (default: the native build's). Each preset is the plug-in's state chunk
# after the settings below are typed in, starting from the defaults.
# Levels are balanced on the demo song: RMS -18 to -22 dBFS, peaks below
# -2.5 dBFS.
# Usage: examples/presets/make-presets.sh [path/to/brisvane-render]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=${1:-$here/../../build/native/brisvane-render}

preset() {
  local name=$1
  shift
  local args=()
  for setting in "$@"; do args+=(--set "$setting"); done
  "$tool" "${args[@]}" --save-state "$here/$name.state"
  echo "$name.state"
}

# Seven detuned voices between triangle and saw, their phases spread so the
# attack is soft, a tremolo locked to eighth notes, and the mod wheel brightening towards saw. The demo song's sound.
preset tremolo-strings \
  notes=8 voices=7 spread=35 drift=30 width=80 wave=45 syncskew=100 \
  attack=30 decay=800 sustain=70 release=900 \
  wheeldest=Wave wheelamt=25 \
  lfomode=Sync lfo1dest=Volume lfo1speed=4 lfo1depth=30 \
  volume=0.5

# Nine bright saws spread wide, a little drive and a sub an octave down.
preset supersaw-lead \
  notes=8 voices=9 spread=45 drift=20 width=90 wave=66.667 syncskew=100 \
  drive=25 sublevel=20 attack=3 decay=400 sustain=80 release=300 \
  wheeldest=Pitch wheelamt=3 \
  volume=-5

# Slow triangle pad: five drifting voices, the wave breathing on a slow LFO.
preset slow-triangle-pad \
  notes=8 voices=5 spread=20 drift=45 width=100 wave=33.4 syncskew=100 \
  attack=600 decay=1500 sustain=70 release=2000 atkcurve=-20 \
  lfo1dest=Wave lfo1speed=0.3 lfo1depth=15 lfo2dest=Width lfo2speed=0.11 lfo2depth=40 \
  volume=-1

# Three close sines under a 3.5x FM modulator, struck and decaying: a bell.
preset fm-bell \
  notes=8 voices=3 spread=4 drift=10 width=60 wave=0 \
  fmdepth=45 fmratio=3.5 attack=1 decay=3000 sustain=0 release=1800 deccurve=30 \
  wheeldest=FM\ Depth wheelamt=30 \
  volume=-2

# Three sine-to-triangle voices stacked in octaves, organ envelope, vibrato.
preset octave-organ \
  notes=8 layout=Octaves octaves=3 voices=3 spread=8 drift=5 width=40 wave=12 \
  attack=8 decay=50 sustain=100 release=90 drive=15 \
  lfo1dest=Pitch lfo1speed=5.8 lfo1depth=4 wheeldest=LFO\ Depth wheelamt=100 \
  volume=-5.5

# Fifths stacked on a saw-to-pulse blend, soft attack; the wheel darkens it.
preset fifths-brass \
  notes=8 layout=Fifths voices=4 spread=15 drift=15 width=70 wave=75 pwm=40 syncskew=100 \
  attack=60 decay=400 sustain=65 release=250 atkcurve=40 \
  wheeldest=Wave wheelamt=-30 \
  volume=-0.5

# One note at a time: a driven saw-pulse bass with a strong sub.
preset sub-bass \
  notes=1 voices=3 spread=10 drift=5 width=20 wave=75 coarse=-12 \
  sublevel=70 attack=2 decay=250 sustain=60 release=120 drive=30 \
  volume=-6
