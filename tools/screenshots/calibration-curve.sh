#!/usr/bin/env bash
# Screenshot of the calibration curve of a real component: the shared SRM runs (or
# $MEROVAN_SRM_DATA) made by makebatch into a calibrated batch: each run listed as
# standards of four levels (1, 5, 20, 50 ng/mL) under links of their own names and as
# unknowns, every heavy transition the internal standard of its compound's light ones,
# the lights on a linear curve. Under a virtual X server:
#   calibration-curve.png   the main window with arg-L.arg-L_1.Light current (the
#                           component list's second entry): the curve pane shows its
#                           points (area ratios of the standards), the fitted line, its
#                           equation and the current sample's amount marker
#
# usage: tools/screenshots/calibration-curve.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

root="$(cd "$(dirname "$0")/../.." && pwd)"
srm="${MEROVAN_SRM_DATA:-}"
for d in "$root/../shared/data/srm" "$root/../../shared/data/srm"; do
  if [ -z "$srm" ] && [ -f "$d/components.csv" ]; then srm="$(cd "$d" && pwd)"; fi
done
[ -n "$srm" ] && [ -f "$srm/components.csv" ] || { echo "no SRM data: nothing to show" >&2; exit 1; }

mkdir -p "$work/cal/raw"
run2=170808_Jonathan_yeast_Sacc2_1x.mzML
run3=170808_Jonathan_yeast_Sacc3_1x.mzML
{
  echo "order,name,type,level,raw,folder,dilution"
  n=0
  for line in "Cal 1,Std Clear,L1,$run2" "Cal 5,Std Update,L2,$run3" "Cal 20,Std Update,L3,$run2" \
              "Cal 50,Std Update,L4,$run3" "Unknown 2,Unknown,,$run2" "Unknown 3,Unknown,,$run3"; do
    n=$((n + 1))
    IFS=, read -r name type level run <<<"$line"
    ln -sf "$srm/$run" "$work/cal/raw/s$n.mzML"
    echo "$n,$name,$type,$level,s$n.mzML,raw,1"
  done
} > "$work/cal/samples.csv"
# Heavy transitions: internal standards of 10 ng/mL; light ones: against their
# compound's first heavy transition, linear through four levels.
awk -F, -v OFS=, '
  NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "curve") curve = i; print $0, "amount", "cal:L1", "cal:L2", "cal:L3", "cal:L4"; next }
  { rows[NR] = $0; split($1, p, "."); if ($1 ~ /\.Heavy$/ && !(p[1] in heavy)) heavy[p[1]] = $1 }
  END {
    for (r = 2; r <= NR; ++r) {
      $0 = rows[r]; split($1, p, ".")
      if ($1 ~ /\.Heavy$/) { $2 = "ISTD"; $curve = ""; print $0, 10, "", "", "", "" }
      else { $3 = heavy[p[1]]; $curve = "Linear"; print $0, "", 1, 5, 20, 50 }
    }
  }' "$srm/components.csv" > "$work/cal/components.csv"
"$build/tools/makebatch/makebatch" "$work/cal/samples.csv" "$work/cal/components.csv" "$work/cal/batch" >/dev/null

open_demo "$build/app/merovan" "$work/cal/batch/Batch.SLD"
settle 6
# The second entry of the component list.
xdotool mousemove 80 71 click 1
xdotool mousemove 700 980
shoot calibration-curve.png 4
