#!/usr/bin/env bash
# Screenshot of the identification sheet's Detection page on a real component of a batch
# of the real SRM runs (made by makebatch from ../shared/data/srm, or $MEROVAN_SRM_DATA),
# under a virtual X server (the program built with the test hooks):
#   detection-page.png   arg-L_1.Heavy of Sacc2: "User Peak Detection Settings..." from the
#                        chromatogram's menu, Detection page, Nearest RT chosen and a
#                        least S/N of 25 typed (the peak's S/N is 22.8), Apply pressed: the
#                        page after the change, with the chromatogram and the results grid
#
# usage: tools/screenshots/detection-page.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

make_srm_batch
# Everyone may do everything.
allow_everything

open_demo "$build/tests/appgui/merovan_under_test" "$work/srm/Batch.SLD"
settle 8
xdotool mousemove 1000 700 click 3
xdotool key d
sheet="$(window "User Identification Settings")"
xdotool windowmove "$sheet" 0 330 2>/dev/null || true
settle 1
# The Detection tab; Nearest RT; a least S/N of 25 (the peak's is 22.8); Apply.
xdotool mousemove 154 354 click 1
settle 1
xdotool mousemove 29 437 click 1
settle 0.5
xdotool mousemove 541 411 click --repeat 3 1
xdotool key ctrl+a
xdotool type --delay 20 "25"
settle 0.5
xdotool mousemove 402 973 click 1
xdotool mousemove 1400 980
shoot detection-page.png 4
