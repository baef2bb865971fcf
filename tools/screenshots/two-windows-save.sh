#!/usr/bin/env bash
# File Save over a file another program saved since this window saved it, under a
# virtual X server, with a system profile, rights policy and audit trail of the work
# folder's own. The demo is saved as Demo.KVR; then the file is replaced by other bytes,
# as another instance's or another user's save would replace it, and File Save is asked
# again.
#   two-windows-save.png      the question: the file was saved by another program or
#                             user since, saving here would replace that work; save
#                             under another name?
#   two-windows-save-as.png   Yes: the Save As dialog, proposing a name no file has
#                             ("Demo (2).KVR"); the other's file stays
#
# usage: tools/screenshots/two-windows-save.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

allow_everything
merovan="$build/tests/appgui/merovan_under_test"
open_demo "$merovan"
settle 4

# The first save names the file.
xdotool mousemove 300 190 click 1
settle 1
xdotool key ctrl+s
window "Save" >/dev/null
settle 1
xdotool type --delay 20 "$work/demo/Demo.KVR"
xdotool key Return
settle 4

# Another program saves the file.
cp "$work/demo/Demo.KVR" "$work/other.KVR"
printf ' ' >> "$work/other.KVR"
mv "$work/other.KVR" "$work/demo/Demo.KVR"

# File Save again.
xdotool mousemove 300 190 click 1
settle 1
xdotool key ctrl+s
shoot two-windows-save.png 3
xdotool key Return
window "Save" >/dev/null
shoot two-windows-save-as.png 2
xdotool key Escape
settle 1
