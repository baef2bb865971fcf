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

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR OUT_DIR" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
mkdir -p "$2"
out="$(cd "$2" && pwd)"

if [ -z "${MEROVAN_SHOTS_IN_XVFB:-}" ]; then
  exec env MEROVAN_SHOTS_IN_XVFB=1 xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build" "$out"
fi

work="$(mktemp -d)"
app=""
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; wait "$app" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

export MEROVAN_PROFILE_DIR="$work/profile"
mkdir -p "$MEROVAN_PROFILE_DIR"
"$build/tools/demobatch/demobatch" "$work/demo" >/dev/null
# The first standard (current after the open) and the fourth lose their last third.
for raw in Std_A_Cal1 Std_A_Cal4; do
  size=$(stat -c %s "$work/demo/$raw.mzML")
  truncate -s $((size * 2 / 3)) "$work/demo/$raw.mzML"
done

window() {
  timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n 1
}
settle() { sleep "${1:-2}"; }
shoot() {
  settle "${2:-2}"
  import -window root "$out/$1"
  echo "$out/$1"
}

"$build/app/merovan" "$work/demo/Demo.SLD" &
app=$!

window "Select Data Set" >/dev/null
settle 1
xdotool key Return
settle 1
if xdotool search --onlyvisible --name "Select Data Set" >/dev/null 2>&1; then
  xdotool type --delay 20 "Screenshots"
  xdotool key Return
  settle 1
  xdotool key Return
fi
shoot damaged-open.png 4
xdotool key Return
window "View Sample Types" >/dev/null
settle 1
xdotool key Return
main="$(window "Demo.SLD")"
xdotool windowmove "$main" 0 0 2>/dev/null || true
shoot damaged-main.png 6
