#!/usr/bin/env bash
# Screenshots of the demo batch opened with two of its raw files cut short, under a
# virtual X server:
#   damaged-open.png  the open's one message naming both files with the reader's reason
#   damaged-main.png  the main window after it: the two standards' rows marked "(raw file
#                     unreadable)" in red, the chromatogram pane saying why it is empty
#
# usage: tools/screenshots/damaged-raw.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

# The first standard (current after the open) and the fourth lose their last third.
for raw in Std_A_Cal1 Std_A_Cal4; do
  size=$(stat -c %s "$work/demo/$raw.mzML")
  truncate -s $((size * 2 / 3)) "$work/demo/$raw.mzML"
done

"$build/app/merovan" "$work/demo/Demo.SLD" &
app=$!

answer_data_set
shoot damaged-open.png 4
xdotool key Return
window "View Sample Types" >/dev/null
settle 1
xdotool key Return
main="$(window "Demo.SLD")"
xdotool windowmove "$main" 0 0 2>/dev/null || true
shoot damaged-main.png 6
