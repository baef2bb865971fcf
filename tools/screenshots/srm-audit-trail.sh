#!/usr/bin/env bash
# Screenshot of the audit trail window after a change on a long SRM transition name, on a
# batch of the real SRM runs (made by makebatch from ../shared/data/srm, or
# $MEROVAN_SRM_DATA), under a virtual X server (the program built with the test hooks):
#   srm-audit-trail.png  Hexose_Pool_fru_glc-D.Hexose_Pool_fru_glc-D_1.Light of Sacc2: its
#                        user settings' smoothing set to 3 points and applied, the batch
#                        saved, then Tools > Audit Trail... scrolled to its right end: the
#                        File and Component cells, cut to the column's width, keep both
#                        ends ("...Sacc2_1x.mzML", "...glc-D_1.Light")
#
# usage: tools/screenshots/srm-audit-trail.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

make_srm_batch
# Everyone may do everything.
allow_everything

open_demo "$build/tests/appgui/merovan_under_test" "$work/srm/Batch.SLD"
xdotool windowsize "$main" 1600 1000 2>/dev/null || true
settle 8
# The fifth component of the list: Hexose_Pool_fru_glc-D.Hexose_Pool_fru_glc-D_1.Light.
xdotool mousemove 100 113 click 1
settle 3
# "User Peak Detection Settings..." from the chromatogram's menu; its integration page
# comes up: three smoothing points, Apply, OK.
xdotool mousemove 1300 700 click 3
settle 1
xdotool key d
window "User Identification Settings" >/dev/null
settle 2
xdotool mousemove 698 183 click --repeat 3 1
xdotool key ctrl+a
xdotool type --delay 20 "3"
xdotool mousemove 879 771 click 1
settle 3
xdotool mousemove 707 771 click 1
settle 2
# File > Save: the batch is saved under the offered name (its records are committed).
xdotool mousemove 17 8 click 1
settle 1
xdotool key s
window "Save As" >/dev/null
settle 1
xdotool key Return
settle 5
# Tools > Audit Trail..., at full size, scrolled to its right end.
xdotool mousemove 212 8 click 1
settle 1
xdotool key a
trail="$(window "Audit Trail")"
xdotool windowmove "$trail" 0 0 windowsize "$trail" 1600 900 2>/dev/null || true
settle 3
xdotool mousemove 1578 851 click --repeat 30 1
xdotool mousemove 800 950
shoot srm-audit-trail.png 3
