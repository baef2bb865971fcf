#!/usr/bin/env bash
# Screenshots of the spectrum pane on Caffeine-d9 of the demo batch, under a virtual X
# server: the spectrum at the peak's apex scaled to its own tallest stick, each mass
# label standing on its stick's top, after the view went from sample to sample (the
# plot kept the previous scan's sticks on an axis scaled to the new one):
#   spectrum-caffeine-d9.png       the first sample of the grid
#   spectrum-caffeine-d9-next.png  three samples further down (Down three times)
#
# usage: tools/screenshots/spectrum-caffeine-d9.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

open_demo "$build/app/merovan"
xdotool windowsize "$main" 1600 1000 2>/dev/null || true
settle 6
# Caffeine-d9, the third name of the component list (retention-time order).
xdotool mousemove 60 85 click 1
settle 2
# The toolbar's fourth button: "Show Spectrum Plot".
xdotool mousemove 107 33 click 1
settle 2
# The grid's first row.
xdotool mousemove 400 117 click 1
settle 2
xdotool mousemove 1400 990
shoot spectrum-caffeine-d9.png 2
xdotool mousemove 400 117 click 1
for i in 1 2 3; do xdotool key Down; settle 1; done
xdotool mousemove 1400 990
shoot spectrum-caffeine-d9-next.png 2
