#!/usr/bin/env bash
# Screenshots of real SRM transitions opened at their windows, on a batch of the real SRM
# runs (made by makebatch from ../shared/data/srm, or $MEROVAN_SRM_DATA), under a virtual
# X server:
#   srm-window.png       the first component of the list (arg-L.arg-L_1.Heavy of Sacc2):
#                        the chromatogram opens on its view width, the list's window of
#                        120 s, about the found peak's apex at 0.83 min (cut at the run's
#                        start: 0 to 1.83 min)
#   srm-window-next.png  the next transition (arg-L.arg-L_1.Light), chosen with the Down
#                        key in the component list: its own window, about its apex at
#                        0.77 min
#
# usage: tools/screenshots/srm-window.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

make_srm_batch
open_demo "$build/app/merovan" "$work/srm/Batch.SLD"
xdotool windowsize "$main" 1600 1000 2>/dev/null || true
settle 8
xdotool mousemove 1400 990
shoot srm-window.png 2
# The first name of the component list clicked (it is current already), then Down.
xdotool mousemove 60 57 click 1
settle 2
xdotool key Down
settle 2
xdotool mousemove 1400 990
shoot srm-window-next.png 2
