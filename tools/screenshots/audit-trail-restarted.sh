#!/usr/bin/env bash
# Screenshot of the audit trail window on a trail the administrator restarted after a
# break, on the demo batch, under a virtual X server (the program and the
# administrator's tool built with the test hooks: their profile, policy and trail are
# the work folder's):
#   audit-trail-restarted.png  Tools > Audit Trail... after a first run of the program
#                              on the demo, its trail's last event cut away (so that it
#                              reads "records are missing at the end (the head file
#                              shows N)"), `mvadmin restart-trail` and a second run: the
#                              source lines name the archived trail, what the restart
#                              found and the archive's own check; the table shows the
#                              archived records, marked "(archived)", before the break
#                              record and the second run's own
#   audit-trail-restarted.txt  what `mvadmin restart-trail` and `mvadmin verify` said
#
# usage: tools/screenshots/audit-trail-restarted.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool, ImageMagick's import and sqlite3.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

allow_everything
program="$build/tests/appgui/merovan_under_test"
mvadmin="$build/tests/mvadmin/mvadmin_under_test"
db="$MEROVAN_PROFILE_DIR/Dravell/Merovan/audit.db"

# A first run on the demo: its records are in the trail.
open_demo "$program"
settle 4
kill "$app"
wait "$app" 2>/dev/null || true
app=""

# The trail's last event cut away, as a writer that lost its last commits leaves it.
sqlite3 "$db" "DROP TRIGGER events_no_delete; DELETE FROM events WHERE seq = (SELECT max(seq) FROM events);"
{
  "$mvadmin" verify "$db" || true
  "$mvadmin" restart-trail "$db"
  "$mvadmin" verify "$db"
} > "$out/audit-trail-restarted.txt" 2>&1
echo "$out/audit-trail-restarted.txt"

# A second run: the trail window shows both trails.
open_demo "$program"
settle 4
shoot_trail audit-trail-restarted.png
