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
open_demo "$build/app/merovan" "$work/big/batch/Batch.SLD"
answer_sample_types_again 3
# A sheet per component of a thousand rows takes seconds.
print_long_summary
shoot big-long-summary.png 14
open_report_jobs
shoot big-report-jobs.png 3
