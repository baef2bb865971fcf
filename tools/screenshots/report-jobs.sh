#!/usr/bin/env bash
# Screenshots of a report job's end on the demo batch, under a virtual X server:
#   report-job-end.png  the main window after File > Print > "Long spreadsheet summary":
#                       the status bar says where the workbook went
#   report-jobs.png     the "Report jobs" window (the status bar's report indicator) with
#                       the job's result
#
# usage: tools/screenshots/report-jobs.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

"$build/app/merovan" "$work/demo/Demo.SLD" &
app=$!

answer_data_set
window "View Sample Types" >/dev/null
settle 1
xdotool key Return
main="$(window "Demo.SLD")"
xdotool windowmove "$main" 0 0 2>/dev/null || true
# The question may come again once the panes are rebuilt: answered while it shows.
for _ in 1 2 3 4 5 6; do
  settle 2
  if xdotool search --onlyvisible --name "View Sample Types" >/dev/null 2>&1; then
    xdotool key Return
  fi
done

# File > Print > "Long spreadsheet summary", by clicks (the frame's top-left corner is at
# 0,0: no window manager).
xdotool mousemove 20 8 click 1
settle 1
xdotool mousemove 50 209 click 1
settle 1
xdotool mousemove 377 324 click 1
# The status bar tells of the job's end at its next look (every 2 seconds).
shoot report-job-end.png 8

# The report indicator: the status bar's first pane after the message, left of the
# three lock keys, the date and the time.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH - ${MEROVAN_SHOTS_INDICATOR_FROM_RIGHT:-303})) $((Y + HEIGHT - 10)) click 1
window "Report jobs" >/dev/null
shoot report-jobs.png 3
