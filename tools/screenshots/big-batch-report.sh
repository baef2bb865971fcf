#!/usr/bin/env bash
# Screenshots of a whole-batch output on a batch of a thousand samples with standards
# (links of the real SRM runs of ../shared/data/srm, five standards first and last: one
# bracket of every sample, made by bench_scale in the work folder), under a virtual X
# server:
#   big-long-summary.png  the main window after File > Print > "Long spreadsheet summary":
#                         the Standards tab, the curve, the chromatogram, and the status
#                         bar saying where the workbook went
#   big-report-jobs.png   the "Report jobs" window with the job's result
# MEROVAN_SHOT_SAMPLES sets the number of samples (1000). Nothing is shot when the SRM
# folder is absent.
#
# usage: tools/screenshots/big-batch-report.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

samples="${MEROVAN_SHOT_SAMPLES:-1000}"
if ! "$build/bench/scale/bench_scale" makebatch "$samples" --standards-at-ends --keep "$work/big" | grep -q 'batch kept'; then
  echo "no SRM data: nothing shot" >&2
  exit 0
fi
"$build/app/merovan" "$work/big/batch/Batch.SLD" &
app=$!
answer_data_set
window "View Sample Types" >/dev/null
settle 1
xdotool key Return
main="$(window "Batch.SLD")"
xdotool windowmove "$main" 0 0 2>/dev/null || true
# The question may come again once the panes are rebuilt: answered while it shows.
for _ in 1 2 3; do
  settle 2
  if xdotool search --onlyvisible --name "View Sample Types" >/dev/null 2>&1; then
    xdotool key Return
  fi
done
# File > Print > "Long spreadsheet summary", by clicks (the frame's top-left corner is at
# 0,0: no window manager); a sheet per component of a thousand rows takes seconds.
xdotool mousemove 20 8 click 1
settle 1
xdotool mousemove 50 209 click 1
settle 1
xdotool mousemove 377 324 click 1
shoot big-long-summary.png 14
# The report indicator: the status bar's first pane after the message.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + WIDTH - ${MEROVAN_SHOTS_INDICATOR_FROM_RIGHT:-303})) $((Y + HEIGHT - 10)) click 1
window "Report jobs" >/dev/null
shoot big-report-jobs.png 3
