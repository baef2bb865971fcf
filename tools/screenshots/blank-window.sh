#!/usr/bin/env bash
# Screenshots of a trace without a peak drawn over its component's window, on the demo
# batch, under a virtual X server:
#   blank-window.png      Caffeine (expected 3.20 min, view width 1 min) in the first blank
#                         of the Blanks tab: the plot runs from 2.70 to 3.70 min, with no
#                         peak marker and no label
#   blank-window-std.png  the same component in the first standard, for comparison: the
#                         found peak with its marker, the window about its apex
#
# usage: tools/screenshots/blank-window.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

open_demo "$build/app/merovan"
xdotool windowsize "$main" 1600 1000 2>/dev/null || true
settle 6
# Caffeine, the fourth name of the component list (retention-time order).
xdotool mousemove 60 99 click 1
settle 2
# The Standards tab's first row.
xdotool mousemove 274 495 click 1
settle 1
xdotool mousemove 400 117 click 1
settle 2
xdotool mousemove 1400 990
shoot blank-window-std.png 2
# The Blanks tab's first row.
xdotool mousemove 397 495 click 1
settle 1
xdotool mousemove 400 117 click 1
settle 2
xdotool mousemove 1400 990
shoot blank-window.png 2
