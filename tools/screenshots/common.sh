# What the screenshot scripts share; sourced by each with its arguments:
#   source "$(dirname "$0")/common.sh" "$@"
# It takes BUILD_DIR and OUT_DIR (build, out), runs the calling script again inside a
# virtual X server of its own, makes a work folder with a profile of its own (so that
# no saved window placement or sort key of the user's changes what is shown), a runtime
# folder of its own and the demo batch in "$work/demo", and gives the helpers below. The
# program started into $app is ended on exit.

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
# A runtime folder of its own: the one-instance lock lives there, so that a program
# another screenshot run has open is not handed this run's file.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
# A single-instance lock of its own: a program another run has up (the same account on
# the same machine) would otherwise take this run's file and this run would see nothing.
export MEROVAN_INSTANCE_DIR="$work/instance"
mkdir -p "$MEROVAN_INSTANCE_DIR"
"$build/tools/demobatch/demobatch" "$work/demo" >/dev/null

# The id of the first visible window whose title contains the text (waits up to 60 s).
# Searched again and again: a search fails outright when a window goes while it looks.
window() {
  local id="" i
  for i in $(seq 1 120); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
    [ -n "$id" ] && break
    sleep 0.5
  done
  [ -n "$id" ] || { echo "no window \"$1\"" >&2; return 1; }
  echo "$id"
}
# Lets the program finish drawing (it has no "idle" signal an X client can see).
settle() { sleep "${1:-2}"; }
shoot() {
  settle "${2:-2}"
  import -window root "$out/$1"
  echo "$out/$1"
}
# The data-set question answered with its default. Where no data set was chosen before
# on this profile none is selected and OK is greyed: the list's current item (its
# first) is chosen with Space. On a machine without data sets a first one is made by
# typing its name (the field has the focus then) and Return, and a second Return
# chooses it where the dialog is still up.
answer_data_set() {
  window "Select Data Set" >/dev/null
  settle 1
  xdotool key Return
  settle 1
  if xdotool search --onlyvisible --name "Select Data Set" >/dev/null 2>&1; then
    xdotool key space
    settle 1
    xdotool key Return
    settle 1
  fi
  if xdotool search --onlyvisible --name "Select Data Set" >/dev/null 2>&1; then
    xdotool type --delay 20 "Screenshots"
    xdotool key Return
    settle 1
    # Where the first Return chose it already, the next question must keep its own.
    if xdotool search --onlyvisible --name "Select Data Set" >/dev/null 2>&1; then
      xdotool key Return
    fi
  fi
}
# Starts a program ($1: the shipped one or one built with the test hooks) on a sequence
# ($2; the demo's by default) into $app, answers the data-set question and the sample
# types to view with their defaults, and puts its main window in the top left corner.
open_demo() {
  local file="${2:-$work/demo/Demo.SLD}"
  "$1" "$file" &
  app=$!
  answer_data_set
  window "View Sample Types" >/dev/null
  settle 1
  xdotool key Return
  main="$(window "$(basename "$file")")"
  xdotool windowmove "$main" 0 0 2>/dev/null || true
}
# The sample-types question, which may come again once the panes are rebuilt, answered
# with its default while it shows, over $1 looks two seconds apart (3 by default).
answer_sample_types_again() {
  local i
  for i in $(seq 1 "${1:-3}"); do
    settle 2
    if xdotool search --onlyvisible --name "View Sample Types" >/dev/null 2>&1; then
      xdotool key Return
    fi
  done
}
# File > Print > "Long spreadsheet summary", by clicks (the frame's top-left corner is at
# 0,0: no window manager).
print_long_summary() {
  xdotool mousemove 20 8 click 1
  settle 1
  xdotool mousemove 50 209 click 1
  settle 1
  xdotool mousemove 377 324 click 1
}
# The "Report jobs" window, by a click on the report indicator: the status bar's first
# pane after the message, left of the three lock keys, the date and the time.
open_report_jobs() {
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + WIDTH - ${MEROVAN_SHOTS_INDICATOR_FROM_RIGHT:-303})) $((Y + HEIGHT - 10)) click 1
  window "Report jobs" >/dev/null
}
# Tools > Audit Trail... of the main window at full size, shot as $1, then closed.
shoot_trail() {
  xdotool mousemove 212 8 click 1
  settle 1
  xdotool key a
  local trail
  trail="$(window "Audit Trail")"
  xdotool windowmove "$trail" 0 0 windowsize "$trail" 1600 900 2>/dev/null || true
  shoot "$1" 3
  xdotool key Escape
  settle 1
}
# The batch of the real SRM runs: makebatch of ../shared/data/srm (or $MEROVAN_SRM_DATA)
# into "$work/srm" (its Batch.SLD); without the data the script ends with a message.
make_srm_batch() {
  local root srm="${MEROVAN_SRM_DATA:-}" d
  root="$(cd "$(dirname "$0")/../.." && pwd)"
  for d in "$root/../shared/data/srm" "$root/../../shared/data/srm"; do
    if [ -z "$srm" ] && [ -f "$d/samples.csv" ]; then srm="$(cd "$d" && pwd)"; fi
  done
  [ -n "$srm" ] && [ -f "$srm/samples.csv" ] || { echo "no SRM data: nothing to show" >&2; exit 1; }
  "$build/tools/makebatch/makebatch" "$srm/samples.csv" "$srm/components.csv" "$work/srm" >/dev/null
}
# A rights policy in the work folder's profile that lets everyone do everything (the
# program built with the test hooks reads it there).
allow_everything() {
  local store="$MEROVAN_PROFILE_DIR/Dravell/Merovan"
  mkdir -p "$store"
  cat > "$store/security-policy.json" <<JSON
{
    "format": "merovan-security-policy", "version": 1, "authorization": true, "default": "forbidden",
    "users": {}, "rules": [ { "users": ["*"], "operations": ["*"], "right": "allowed" } ]
}
JSON
  chmod 0644 "$store/security-policy.json"
}
