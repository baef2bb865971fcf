#!/usr/bin/env bash
# Screenshot of a fixed calibration: the shared SRM runs (or $MEROVAN_SRM_DATA) made by
# makebatch into a batch of two unknowns and no standards, every heavy transition the
# internal standard of its compound's light ones, the lights calibrated by a line given
# (area ratio = 0.05 x amount + 0.001), not by levels. Under a virtual X server:
#   fixed-calibration.png   the main window with arg-L.arg-L_1.Light current (the
#                           component list's second entry): the curve pane shows the line
#                           given and "y = ...x + ...  fixed" with no points (no made-up
#                           standards, no R^2), and the current sample's amount marker
#
# usage: tools/screenshots/fixed-calibration.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

root="$(cd "$(dirname "$0")/../.." && pwd)"
srm="${MEROVAN_SRM_DATA:-}"
for d in "$root/../shared/data/srm" "$root/../../shared/data/srm"; do
  if [ -z "$srm" ] && [ -f "$d/components.csv" ]; then srm="$(cd "$d" && pwd)"; fi
done
[ -n "$srm" ] && [ -f "$srm/components.csv" ] || { echo "no SRM data: nothing to show" >&2; exit 1; }

mkdir -p "$work/fixed/raw"
{
  echo "order,name,type,level,raw,folder,dilution"
  n=0
  for run in 170808_Jonathan_yeast_Sacc2_1x.mzML 170808_Jonathan_yeast_Sacc3_1x.mzML; do
    n=$((n + 1))
    ln -sf "$srm/$run" "$work/fixed/raw/s$n.mzML"
    echo "$n,Unknown $n,Unknown,,s$n.mzML,raw,1"
  done
} > "$work/fixed/samples.csv"
awk -F, -v OFS=, '
  NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "curve") curve = i; print $0, "origin", "amount", "slope", "intercept"; next }
  { rows[NR] = $0; split($1, p, "."); if ($1 ~ /\.Heavy$/ && !(p[1] in heavy)) heavy[p[1]] = $1 }
  END {
    for (r = 2; r <= NR; ++r) {
      $0 = rows[r]; split($1, p, ".")
      if ($1 ~ /\.Heavy$/) { $2 = "ISTD"; $curve = ""; print $0, "", 10, "", "" }
      else { $3 = heavy[p[1]]; $curve = "Linear"; print $0, "Ignore", "", 0.05, 0.001 }
    }
  }' "$srm/components.csv" > "$work/fixed/components.csv"
"$build/tools/makebatch/makebatch" "$work/fixed/samples.csv" "$work/fixed/components.csv" "$work/fixed/batch" >/dev/null

open_demo "$build/app/merovan" "$work/fixed/batch/Batch.SLD"
settle 6
# The second entry of the component list.
xdotool mousemove 80 71 click 1
xdotool mousemove 700 980
shoot fixed-calibration.png 4
