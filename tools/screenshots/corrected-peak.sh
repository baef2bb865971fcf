#!/usr/bin/env bash
# Screenshots of a peak corrected by hand on a batch of the real SRM runs (made by
# makebatch from ../shared/data/srm, or $MEROVAN_SRM_DATA), under a virtual X server,
# with an audit database of the work folder's own (the program built with the test hooks):
#   corrected-peak.png   the first component of the batch (arg-L_1.Heavy of Sacc2), zoomed
#                        in by a drag along the time axis, the found peak's right end
#                        dragged out to the foot of its tail: a manual peak
#   corrected-trail.png  Tools > Audit Trail... once the batch is saved: the event, the peak
#                        type and the changed peak values of that integration, with their
#                        sample row, raw file and component, and the save
#
# usage: tools/screenshots/corrected-peak.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

make_srm_batch
# Everyone may do everything.
allow_everything

open_demo "$build/tests/appgui/merovan_under_test" "$work/srm/Batch.SLD"
settle 8
# Pointer drags in the chromatogram: press, moves, release (the pixels were read off a
# first screenshot of this layout).
drag() {
  xdotool mousemove "$1" "$2"
  settle 0.5
  xdotool mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $(($1 + ($3 - $1) * step / 8)) $(($2 + ($4 - $2) * step / 8))
    sleep 0.1
  done
  xdotool mouseup 1
  settle 2
}
# Zoomed in on the peak (0.6 to 1.25 min) with a drag along the time axis.
drag 1009 665 1130 665
# The found peak's right end (1.07 min, on its baseline) dragged out to the foot of the
# tail (1.11 min).
drag 1145 776 1163 777
xdotool mousemove 700 900
shoot corrected-peak.png 3

# Saved (File Save of a batch made from a sequence asks for a name), which commits the
# history of the change; the keys go to the window last clicked.
xdotool mousemove 300 190 click 1
settle 1
xdotool key ctrl+s
window "Save" >/dev/null
settle 1
xdotool type --delay 20 "$work/srm/Corrected.KVR"
xdotool key Return
settle 3
if xdotool search --onlyvisible --name "Summary" >/dev/null 2>&1; then
  xdotool key Return
  settle 3
fi

shoot_trail corrected-trail.png
