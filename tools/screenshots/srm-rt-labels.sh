#!/usr/bin/env bash
# Screenshots of the retention-time labels of real SRM transitions near 3.6 min, where
# the detector finds peaks a few hundredths of a minute apart, on a batch of the real SRM
# runs (made by makebatch from ../shared/data/srm, or $MEROVAN_SRM_DATA), under a virtual
# X server: labels that would lie over each other are not drawn on top of each other (the
# component's peak and the tallest keep theirs), and none stands outside the plotted range.
#   srm-rt-labels-<name>.png   the main window with the transition chosen in the component
#                              list by typing its name
#
# usage: tools/screenshots/srm-rt-labels.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

make_srm_batch
open_demo "$build/app/merovan" "$work/srm/Batch.SLD"
xdotool windowsize "$main" 1600 1000 2>/dev/null || true
settle 8
for name in 5oxpro.5oxpro_1.Light lac-L.lac-L_1.Light trp-L.trp-L_1.Light; do
  # The list's first name clicked, then the name typed: the list's keyboard search.
  xdotool mousemove 60 57 click 1
  settle 2
  xdotool type --delay 30 "$name"
  settle 3
  xdotool mousemove 1400 990
  shoot "srm-rt-labels-$name.png" 2
done
