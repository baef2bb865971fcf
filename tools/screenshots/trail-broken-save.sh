#!/usr/bin/env bash
# File Save refused while the audit trail is broken, under a virtual X server, with a
# system profile, rights policy and audit trail of the work folder's own (the program
# built with the test hooks reads them there; the machine's are not touched). A first
# run on the demo batch writes the trail's first records; then its last commit is cut
# off the database by hand (its head file still counts it), and the program is started
# again on the demo.
#   trail-broken-start.png   start-up: the trail is broken (not "the connection is
#                            down"), what is wrong with it, that work goes on in memory
#                            and that nothing can be saved until mvadmin verify
#   trail-broken-save.png    File Save refused with the same cause and what to do; the
#                            status bar's red pane says the trail is broken
#
# usage: tools/screenshots/trail-broken-save.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool, sqlite3 and ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

allow_everything
merovan="$build/tests/appgui/merovan_under_test"
db="$MEROVAN_PROFILE_DIR/Dravell/Merovan/audit.db"

# The first run: its start and the open are in the trail; File > Exit ends it.
open_demo "$merovan"
settle 4
xdotool mousemove 20 8 click 1
settle 1
xdotool key x
wait "$app" || true
app=""

# The last commit removed by hand, its triggers dropped: "records are missing at the end".
sqlite3 "$db" <<'SQL'
DROP TRIGGER IF EXISTS events_no_delete;
DROP TRIGGER IF EXISTS file_tracking_no_delete;
DROP TRIGGER IF EXISTS history_no_delete;
DROP TRIGGER IF EXISTS commits_no_delete;
DELETE FROM events WHERE commit_seq = (SELECT max(seq) FROM commits);
DELETE FROM history WHERE commit_seq = (SELECT max(seq) FROM commits);
DELETE FROM file_tracking WHERE commit_seq = (SELECT max(seq) FROM commits);
DELETE FROM commits WHERE seq = (SELECT max(seq) FROM commits);
SQL

# The second run: the start-up message, then the demo.
"$merovan" "$work/demo/Demo.SLD" &
app=$!
settle 6
shoot trail-broken-start.png 1
xdotool key Return
answer_data_set

window "View Sample Types" >/dev/null
settle 1
xdotool key Return
main="$(window "Demo.SLD")"
xdotool windowmove "$main" 0 0 2>/dev/null || true
settle 4

# File Save (the keys go where the mouse has clicked: no window manager).
xdotool mousemove 300 190 click 1
settle 1
xdotool key ctrl+s
settle 3
shoot trail-broken-save.png 1
xdotool key Return
