#!/usr/bin/env bash
# Tools > Audit Trail... on a workstation whose system profile names the lab's compliance
# server: a private PostgreSQL cluster in the work folder (a Unix socket only, peer
# authentication, run as the package's "postgres" account), set up by the administrator's
# tool; two analysts (the OS accounts mvanna and mvbert, made when missing) each commit
# records as themselves; then the program (built with the test hooks, so its system
# profile is the work folder's) is opened on the demo batch by the account
# running the script, and its trail window shows every analyst's records of the server.
#   audit-trail-server.png   the trail window: the server, its identity and check, and
#                            both analysts' records with the program's own
#   audit-trail-server.txt   `mvadmin trail` of the same server
#
# usage: tools/screenshots/audit-trail-server.sh BUILD_DIR OUT_DIR
# Needs root (runuser, useradd), PostgreSQL's server programs, xvfb-run, xdotool and
# ImageMagick's import.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

pgbin="$(dirname "$(command -v initdb || ls -d /usr/lib/postgresql/*/bin/initdb | tail -n 1)")"
pg="$work/pg"
chmod 0755 "$work"
mkdir -p "$pg"
chown postgres: "$pg"
pgstop() { runuser -u postgres -- "$pgbin/pg_ctl" -D "$pg/data" -m immediate stop >/dev/null 2>&1 || true; }
trap 'pgstop; cleanup' EXIT
runuser -u postgres -- "$pgbin/initdb" -D "$pg/data" -U mvsuper -A peer -E UTF8 --locale=C --no-sync >/dev/null
printf 'local all all peer map=merovan\n' > "$pg/data/pg_hba.conf"
printf 'merovan %s mvsuper\nmerovan /^(.*)$ \\1\n' "$(id -un)" > "$pg/data/pg_ident.conf"
chown postgres: "$pg/data/pg_hba.conf" "$pg/data/pg_ident.conf"
runuser -u postgres -- "$pgbin/pg_ctl" -D "$pg/data" -l "$pg/log" -w \
  -o "-k $pg -c listen_addresses='' -p 5432 -c unix_socket_permissions=0777" start >/dev/null
psql -q "host=$pg port=5432 dbname=postgres user=mvsuper" -c "CREATE DATABASE merovan"
server="host=$pg port=5432 dbname=merovan"
admin="$server user=mvsuper"

mvadmin="$build/tests/mvadmin/mvadmin_under_test"
"$mvadmin" server init "$admin" >/dev/null
for who in mvanna mvbert; do
  id "$who" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$who"
  "$mvadmin" server add-user "$who" --server "$admin" >/dev/null
done
"$mvadmin" server add-user "$(id -un)" --server "$admin" >/dev/null

# One commit of one record, by the analyst himself (the server numbers, times, chains and
# checks it): ACCOUNT FULLNAME TABLE COLUMNS VALUES.
commit() {
  runuser -u "$1" -- psql -q -v ON_ERROR_STOP=1 "$server" >/dev/null <<SQL
BEGIN;
INSERT INTO merovan.sessions (computer, user_name, full_name, application, text1, text2, text3, text4, device,
  process_id) VALUES ('LAB-PC-2', '$1', '$2', 'Merovan', 'NA', 'NA', 'NA', 'NA', 'Device Name', 1) RETURNING seq \gset
INSERT INTO merovan.$3 (session_seq, record_time, computer, user_name, full_name, application, data_set, $4)
  VALUES (:seq, 46380.4 + $6 / 1440.0, 'LAB-PC-2', '$1', '$2', 'Merovan', 'Screenshots', $5);
INSERT INTO merovan.commits (session_seq, kind, file_name, folder, prior_head, batch_id)
  VALUES (:seq, '$3', '', '', '', '');
COMMIT;
SQL
}
hist="first_row, last_row, action, item, old_value, new_value, file_name, component, extra1, extra2, extra3"
ev="event_type, extra1, event, extra2, detail"
commit mvanna "Anna Berg" events "$ev" "0, 'NA', 'Open quantitation file', 'NA', '\"/data/Study/Run1.KVR\"'" 0
commit mvanna "Anna Berg" history "$hist" "'4', '4', 'Edit', 'Area', '1200', '1350', 'S4.raw', 'Caffeine', 'peak 1', 'NA', 'NA'" 2
commit mvbert "Bert Olsen" events "$ev" "0, 'NA', 'Manual integration', 'NA', '\"/data/Study/Run1.KVR\"'" 5
commit mvbert "Bert Olsen" events "$ev" "0, 'NA', 'Save Tallo file', 'NA', '\"/data/Study/Run1.KVR\"'" 7

# The workstation: its system profile names the server and nothing else. The rights are
# the server's: the administrator lets the account running the script do anything (the
# tool records the grant in the server's trail).
mkdir -p "$MEROVAN_PROFILE_DIR/Dravell"
printf '[Compliance]\nServer=%s\n' "$server" > "$MEROVAN_PROFILE_DIR/Dravell/Pelorix-system.ini"
chmod 0644 "$MEROVAN_PROFILE_DIR/Dravell/Pelorix-system.ini"
"$mvadmin" grant "$(id -un)" '*' --server "$admin" >/dev/null

open_demo "$build/tests/appgui/merovan_under_test"
settle 4

# Tools > Audit Trail... (the menus are clicked open: without a window manager the keys
# go where the mouse has clicked).
xdotool mousemove 212 8 click 1
settle 1
xdotool key a
trail="$(window "Audit Trail")"
xdotool windowmove "$trail" 0 0 windowsize "$trail" 1600 900 2>/dev/null || true
shoot audit-trail-server.png 3
xdotool key Escape
settle 1

"$mvadmin" trail > "$out/audit-trail-server.txt"
echo "$out/audit-trail-server.txt"
