#!/usr/bin/env bash
# Screenshot of the Reports dialog with templates named by their whole paths, on the demo
# batch, under a virtual X server:
#   report-templates.png  File > Print > Reports Dialog... (the toolbar's button); the
#                         summary report's template picked by a double-click on its cell
#                         from a deep folder of the work folder (a copy of the shipped
#                         SummaryReport.mrt): the cell, cut to its column, ends in the
#                         template's file name. The dialog is cancelled.
#
# usage: tools/screenshots/report-templates.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

root="$(cd "$(dirname "$0")/../.." && pwd)"
deep="$work/lab/methods/2017-08-08/yeast-srm/report-templates"
mkdir -p "$deep"
cp "$root/resources/templates/SummaryReport.mrt" "$deep/"

open_demo "$build/app/merovan"
settle 6
xdotool mousemove 132 33 click 1
dialog="$(window "Reports")"
settle 2
# The summary grid's template cell, from the dialog's top left corner.
eval "$(xdotool getwindowgeometry --shell "$dialog")"
xdotool mousemove $((X + 442)) $((Y + 356)) click --repeat 2 --delay 80 1
window "Open Report Template" >/dev/null
settle 1
xdotool type --delay 10 "$deep/SummaryReport.mrt"
xdotool key Return
settle 2
xdotool mousemove $((X + 300)) $((Y + 150))
shoot report-templates.png 2
xdotool key Escape
settle 1
