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
#   colour-dialog.png   the chromatogram's display options (its right-button menu,
#                    "Display Options...") with the colour dialog of its background
#   sample-report.png   the first page of a sample report PDF: the Reports dialog's Select
#                    Samples with every sample, Print Reports (pdftoppm)
#   srm-batch.png    a batch that makebatch builds from the real SRM runs of
#                    ../shared/data/srm (left out when that folder is absent)
# Dialogs are cancelled, so the batch is left as it was written, except for the sample
# report that is printed (saved as PDF beside its raw file in the work folder's copy).
#
# usage: tools/screenshots/main-window.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool, ImageMagick's import and poppler's pdftoppm.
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

# Starts the program on a file, answers the data-set question and the sample types to
# view with their defaults, and waits for the main window, whose title names the file.
start() {
  "$build/app/merovan" "$1" &
  app=$!
  answer_data_set
  window "View Sample Types" >/dev/null
  settle 1
  xdotool key Return
  main="$(window "$(basename "$1")")"
  xdotool windowmove "$main" 0 0 2>/dev/null || true
}
# Ends the program (nothing is saved) and waits for it.
stop() {
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
}

start "$work/demo/Demo.SLD"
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
settle 2

# A sample report: the Reports dialog's Select Samples with every offered sample (Add
# All), OK, then Print Reports; each report is saved as PDF beside its sample's raw file.
xdotool mousemove 132 33 click 1
window "Reports" >/dev/null
settle 1
xdotool key alt+s
window "Select Report Samples" >/dev/null
settle 1
xdotool key alt+d
settle 1
xdotool key Return
settle 2
xdotool key alt+p
pdf=""
for _ in $(seq 1 120); do
  pdf="$(ls "$work/demo/"*SampleReport*.pdf 2>/dev/null | head -n 1 || true)"
  [ -n "$pdf" ] && break
  sleep 1
done
if [ -n "$pdf" ]; then
  settle 3
  pdftoppm -r 80 -png -f 1 -l 1 -singlefile "$pdf" "$out/sample-report"
  echo "$out/sample-report.png"
else
  echo "no sample report was written" >&2
fi

# The chromatogram's right-button menu, "Display Options...", and in it the background
# colour's button (Alt+G), which opens the colour dialog. Last: the program is ended
# with both dialogs up (clicks and keys do not reach a nested dialog without a window
# manager).
xdotool mousemove 1150 640 click 1
settle 1
xdotool mousemove 1150 640 click 3
settle 1
xdotool key o
window "Chromatogram Display Options" >/dev/null
settle 1
xdotool key alt+g space
window "Select Color" >/dev/null
shoot colour-dialog.png 2
stop

# A batch of the real SRM runs, made by makebatch from the folder's two CSV files: the
# shared data beside the checkout (a worktree's one level further up), or $MEROVAN_SRM_DATA.
root="$(cd "$(dirname "$0")/../.." && pwd)"
srm="${MEROVAN_SRM_DATA:-}"
for d in "$root/../shared/data/srm" "$root/../../shared/data/srm"; do
  if [ -z "$srm" ] && [ -f "$d/samples.csv" ]; then srm="$(cd "$d" && pwd)"; fi
done
if [ -n "$srm" ] && [ -f "$srm/samples.csv" ]; then
  "$build/tools/makebatch/makebatch" "$srm/samples.csv" "$srm/components.csv" "$work/srm" >/dev/null
  start "$work/srm/Batch.SLD"
  shoot srm-batch.png 8
  stop
else
  echo "no SRM data at $srm: srm-batch.png left out" >&2
fi
