#!/usr/bin/env bash
# Screenshots of the window taking no input while a long job runs, on a batch of a
# thousand samples (links of the real SRM runs of ../shared/data/srm, made by
# bench_scale in the work folder), under a virtual X server:
#   job-input-during.png  the open of the sequence under way, just after Ctrl+O was typed
#                         and the window clicked: only the progress dialog is up
#   job-input-after.png   the main window once the open has ended: no File Open dialog
#                         came of the key typed during it
# The script also says which windows are up after the open ("Open" must not be one).
# MEROVAN_SHOT_SAMPLES sets the number of samples (1000). Nothing is shot when the SRM
# folder is absent.
#
# usage: tools/screenshots/job-input.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

samples="${MEROVAN_SHOT_SAMPLES:-1000}"
if ! "$build/bench/scale/bench_scale" makebatch "$samples" --keep "$work/big" | grep -q 'batch kept'; then
  echo "no SRM data: nothing shot" >&2
  exit 0
fi
"$build/app/merovan" "$work/big/batch/Batch.SLD" &
app=$!
answer_data_set
for i in $(seq 1 60); do
  xdotool search --onlyvisible --name "Select Data Set" >/dev/null 2>&1 || break
  sleep 0.5
done
# Inside the open: the analyst clicks the window, types Ctrl+O and File > Open's keys.
settle 1
xdotool mousemove 400 300 click 1
xdotool key ctrl+o
xdotool mousemove 20 8 click 1
shoot job-input-during.png 1
window "View Sample Types" >/dev/null
settle 1
xdotool key Return
main="$(window "Batch.SLD")"
xdotool windowmove "$main" 0 0 2>/dev/null || true
shoot job-input-after.png 6
echo "windows up after the open:"
xdotool search --onlyvisible --name "" 2>/dev/null | while read -r w; do
  name="$(xdotool getwindowname "$w" 2>/dev/null || true)"
  [ -n "$name" ] && echo "  $name"
done
