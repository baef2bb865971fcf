#!/usr/bin/env bash
# Screenshots of a long job's progress dialog on a batch of a thousand samples (links of
# the real SRM runs of ../shared/data/srm with their makebatch results, made by
# bench_scale in the work folder), under a virtual X server:
#   open-progress.png    the open of the sequence under way: "Opening Batch.SLD..." with
#                        its bar (samples read) and Cancel
#   open-done.png        the main window on the batch once the open has ended
# MEROVAN_SHOT_SAMPLES sets the number of samples (1000). Nothing is shot when the SRM
# folder is absent.
#
# usage: tools/screenshots/progress-dialog.sh BUILD_DIR OUT_DIR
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
# Once the data-set question has gone, the open runs: its dialog shows after half a
# second, and the open of a thousand samples takes several.
for i in $(seq 1 60); do
  xdotool search --onlyvisible --name "Select Data Set" >/dev/null 2>&1 || break
  sleep 0.5
done
shoot open-progress.png 3
window "View Sample Types" >/dev/null
settle 1
xdotool key Return
main="$(window "Batch.SLD")"
xdotool windowmove "$main" 0 0 2>/dev/null || true
shoot open-done.png 6
