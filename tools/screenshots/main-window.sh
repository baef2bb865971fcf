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

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"

# Runs itself again inside a virtual X server of its own.
if [ -z "${MEROVAN_SHOTS_IN_XVFB:-}" ]; then
  exec env MEROVAN_SHOTS_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build" "$out"
fi

work="$(mktemp -d)"
app=""
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A profile of its own, so that no saved window placement or sort key of the user's
# changes what is shown.
export MEROVAN_PROFILE_DIR="$work/profile"
mkdir -p "$MEROVAN_PROFILE_DIR"
"$build/tools/demobatch/demobatch" "$work/demo" >/dev/null

# The id of the first visible window whose title contains the text (waits up to 60 s).
window() {
  timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}
# Lets the program finish drawing (it has no "idle" signal an X client can see).
settle() { sleep "${1:-2}"; }
shoot() {
  settle "${2:-2}"
  import -window root "$out/$1"
  echo "$out/$1"
}
# A right click on the results grid (the frame's top-left corner is at 0,0: no window
# manager), then the menu item by its access key.
grid_menu() {
  xdotool mousemove 300 190 click 1
  settle 1
  xdotool mousemove 300 190 click 3
  settle 1
  xdotool key "$1"
}

"$build/app/merovan" "$work/demo/Demo.SLD" &
app=$!

# The data-set question and the sample types to view, each answered with its default.
# On a machine without data sets OK is greyed: a first data set is made by typing its
# name (the field has the focus then) and Return, and a second Return chooses it.
window "Select Data Set" >/dev/null
settle 1
xdotool key Return
settle 1
if xdotool search --onlyvisible --name "Select Data Set" >/dev/null 2>&1; then
  xdotool type --delay 20 "Screenshots"
  xdotool key Return
  settle 1
  xdotool key Return
fi
window "View Sample Types" >/dev/null
settle 1
xdotool key Return
main="$(window "Demo.SLD")"
xdotool windowmove "$main" 0 0 2>/dev/null || true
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
