#!/usr/bin/env bash
# Screenshots of the main window on the demo batch, under a virtual X server:
#   main-window.png  the whole main window (component list, results grid, chromatogram,
#                    calibration curve) after the open
#   spectrum.png     the same with the spectrum pane (toolbar "Show Spectrum Plot")
#   add-sample.png   the Add Sample dialog over it (results grid's right-button menu,
#                    "Add Sample...", a raw file of the batch chosen)
#   sort-order.png   the sort-order dialog over it (the same menu, "Set Sorting Order...")
#   reports.png      the Reports dialog (the toolbar's "Reports Dialog" button)
#   report-samples.png  its Select Samples dialog, every offered sample added
# Every dialog is cancelled, so the batch is left as it was written.
#
# usage: tools/screenshots/main-window.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

# A right click on the results grid (the frame's top-left corner is at 0,0: no window
# manager), then the menu item by its access key.
grid_menu() {
  xdotool mousemove 300 190 click 1
  settle 1
  xdotool mousemove 300 190 click 3
  settle 1
  xdotool key "$1"
}

open_demo "$build/app/merovan"
shoot main-window.png 6

# The toolbar's fourth button: "Show Spectrum Plot".
xdotool mousemove 107 33 click 1
shoot spectrum.png 4

grid_menu a
chooser="$(window "Open Rawfile")"
settle 1
raw="$(cd "$work/demo" && ls *.mzML* | head -n 1)"
xdotool type --delay 20 "$work/demo/$raw"
xdotool key Return
window "Add Sample" >/dev/null
shoot add-sample.png 2
xdotool key Escape
settle 2

grid_menu s
window "Sorting Order" >/dev/null
shoot sort-order.png 2
xdotool key Escape
settle 2

# The toolbar's "Reports Dialog" button, then its Select Samples with Add All.
xdotool mousemove 132 33 click 1
window "Reports" >/dev/null
shoot reports.png 2
xdotool key alt+s
window "Select Report Samples" >/dev/null
settle 1
xdotool key alt+d
shoot report-samples.png 2
xdotool key Escape
settle 1
xdotool key Escape
