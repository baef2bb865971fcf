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

open_demo "$build/app/merovan"
answer_sample_types_again 6

print_long_summary
# The status bar tells of the job's end at its next look (every 2 seconds).
shoot report-job-end.png 8

open_report_jobs
shoot report-jobs.png 3
