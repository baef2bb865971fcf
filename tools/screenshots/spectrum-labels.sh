#!/usr/bin/env bash
# Screenshots of the spectrum pane's mass labels on the demo batch, under a virtual X
# server (a profile of its own: masses labelled with two decimals, the program's default):
#   spectrum-labels.png       Std_A_Cal1, Paracetamol: the spectrum pane (toolbar "Show
#                             Spectrum Plot"); the label of the stick at 110.06, near the
#                             left end of the 100-400 range, is read whole
#   spectrum-labels-full.png  the whole screen of the same
#
# usage: tools/screenshots/spectrum-labels.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import and convert.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

open_demo "$build/app/merovan"
settle 6
# The toolbar's fourth button: "Show Spectrum Plot".
xdotool mousemove 107 33 click 1
xdotool mousemove 1400 980
shoot spectrum-labels-full.png 4
convert "$out/spectrum-labels-full.png" -crop 560x360+160+470 +repage "$out/spectrum-labels.png"
echo "$out/spectrum-labels.png"
