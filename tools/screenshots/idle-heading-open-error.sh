#!/usr/bin/env bash
# Screenshots under a virtual X server:
#   idle-window.png      the main window on the demo batch, left alone after the open
#   idle-status.png      its status bar, cut out: the date and the time (the idle pass
#                        and the bar's clock keep them current)
#   heading-seconds.png  the chromatogram pane cut out: its heading's acquisition date and
#                        time with the seconds
#   srm-heading.png      the same pane on a batch that makebatch builds from the real SRM
#                        runs of ../shared/data/srm (left out when that folder is absent)
#   open-error-message.png  the message of a sequence whose raw file is missing, chosen in
#                        the File Open dialog of a program started without a file
#   open-error.png       "Error opening file" after it: the two choices, OK and "&Help"
#   open-error-after-alt-h.png  after Alt+H: the dialog's help topic, "Error Opening File",
#                        over it, and the H of "&Help" underlined
#
# usage: tools/screenshots/idle-heading-open-error.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import and convert.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

# The chromatogram pane: below the results, right of the calibration curve (the frame's
# top-left corner at 0,0, its size the default one).
cut_chromatogram() {
  convert "$out/$1" -crop 560x390+720+445 +repage "$out/$2"
  echo "$out/$2"
}

open_demo "$build/app/merovan"
shoot idle-window.png 8
eval "$(xdotool getwindowgeometry --shell "$main")"
convert "$out/idle-window.png" -crop "${WIDTH}x26+0+$((HEIGHT - 26))" +repage "$out/idle-status.png"
echo "$out/idle-status.png"
cut_chromatogram idle-window.png heading-seconds.png
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
app=""

# The real SRM runs.
root="$(cd "$(dirname "$0")/../.." && pwd)"
srm="${MEROVAN_SRM_DATA:-}"
for d in "$root/../shared/data/srm" "$root/../../shared/data/srm"; do
  if [ -z "$srm" ] && [ -f "$d/samples.csv" ]; then srm="$(cd "$d" && pwd)"; fi
done
if [ -n "$srm" ] && [ -f "$srm/samples.csv" ]; then
  "$build/tools/makebatch/makebatch" "$srm/samples.csv" "$srm/components.csv" "$work/srm" >/dev/null
  open_demo "$build/app/merovan" "$work/srm/Batch.SLD"
  shoot srm-window.png 10
  cut_chromatogram srm-window.png srm-heading.png
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
else
  echo "no SRM data: srm-heading.png left out" >&2
fi

# Last, the demo's sequence with one of its raw files gone (the sequence names the
# files' folder), chosen in the File Open dialog that comes up when the program starts
# without a file: the message naming the file, then the open-error dialog while nothing
# is loaded.
rm -f "$work/demo/Std_A_Cal1.mzML"
"$build/app/merovan" &
app=$!
answer_data_set
window "Open" >/dev/null
settle 1
xdotool type --delay 20 "$work/demo/Demo.SLD"
xdotool key Return
settle 3
shoot open-error-message.png 1
# Its OK (no window manager gives the box the keyboard): the box is centred on the
# 1600 x 1000 screen.
xdotool mousemove 986 479 click 1
window "Error opening file" >/dev/null
shoot open-error.png 2
# Its Help by the access key: the dialog's help topic comes up over it.
xdotool key alt+h
shoot open-error-after-alt-h.png 2
