#!/usr/bin/env bash
# Tools > Audit Trail... on a workstation whose system profile names the lab's compliance
# server: a private PostgreSQL cluster in the work folder (a Unix socket only, peer
# authentication, run as the package's "postgres" account), set up by the administrator's
# tool; two analysts (the OS accounts mvanna and mvbert, made when missing) each commit
# records as themselves through the server's functions, and bert signs anna's print of
# the demo's sequence (the server checks his password and writes the signature, naming
# the document and its SHA-256); then the program (built with the test hooks, so its
# system profile is the work folder's) is opened on the demo batch by the account
# running the script, and its trail window shows every analyst's records of the server.
#   audit-trail-server.png   the trail window: the server, its identity and check, both
#                            analysts' records with the program's own, and the
#                            "Electronic signature" naming bert, the meaning, the
#                            operation and the signed document with its SHA-256
#   audit-trail-signature.png   the same window on the demo's sequence only (the File
#                            filter): the signature, its details whole in the tooltip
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

# One commit of one record, by the analyst himself through the server's functions (which
# number, time, chain and check it), timed now: ACCOUNT FULLNAME KIND JSON-FIELDS.
now_json="'record_time', (extract(epoch FROM localtimestamp - timestamp '1899-12-30') / 86400)::text, \
'utc_offset', extract(timezone FROM now())::int, 'data_set', 'Screenshots'"
commit() {
  local history="'[]'::jsonb" events="'[]'::jsonb"
  if [ "$3" = history ]; then history="jsonb_build_array(jsonb_build_object($now_json, $4))"; fi
  if [ "$3" = events ]; then events="jsonb_build_array(jsonb_build_object($now_json, $4))"; fi
  runuser -u "$1" -- psql -q -v ON_ERROR_STOP=1 "$server" >/dev/null <<SQL
SELECT merovan.open_session('LAB-PC-2', '$2', 'Merovan', 'NA', 'NA', 'NA', 'NA', 'Device Name', 1, clock_timestamp(),
  clock_timestamp()) AS seq \gset
SELECT merovan.append_commit(:seq, 'LAB-PC-2', 'Merovan', '$3', '', '', '', '', $history, $events, '[]');
SQL
  sleep 1
}
commit mvanna "Anna Berg" events "'event', 'Open quantitation file', 'detail', '\"/data/Study/Run1.KVR\"', 'extra1', 'NA', 'extra2', 'NA'"
commit mvanna "Anna Berg" history "'first_row', '4', 'last_row', '4', 'action', 'Edit', 'item', 'Area', 'old_value', '1200', 'new_value', '1350', 'file_name', 'S4.raw', 'component', 'Caffeine', 'extra1', 'peak 1', 'extra2', 'NA', 'extra3', 'NA'"
commit mvbert "Bert Olsen" events "'event', 'Manual integration', 'detail', '\"/data/Study/Run1.KVR\"', 'extra1', 'NA', 'extra2', 'NA'"

# bert's signature of anna's print of the demo's sequence: the administrator sets his
# password on the server and names him in the policy, anna's check of it is recorded (a
# statement of its own), and the server writes the signature when the password is right.
psql -q -v ON_ERROR_STOP=1 "$admin" >/dev/null <<SQL
SELECT merovan.write_policy('{"format": "merovan-security-policy", "version": 1, "users": {
  "mvanna": {"fullName": "Anna Berg"}, "mvbert": {"fullName": "Bert Olsen"}},
  "rules": [{"users": ["$(id -un)", "mvanna", "mvbert"], "operations": ["*"], "right": "allowed"}],
  "signatures": [{"operations": [10780], "signers": 1, "meanings": ["Approved"]}]}');
SQL
printf 'bert-Secret-7\n' | "$mvadmin" credential mvbert --server "$admin" >/dev/null
signed="$work/demo/Demo.SLD"
sha="$(sha256sum "$signed" | cut -d' ' -f1)"
runuser -u mvanna -- psql -q -v ON_ERROR_STOP=1 "$server" >/dev/null <<SQL
SELECT merovan.open_session('LAB-PC-2', 'Anna Berg', 'Merovan', '', '', '', '', 'Security client', 1,
  clock_timestamp(), clock_timestamp()) AS seq \gset
SELECT merovan.begin_check(:seq, 'LAB-PC-2', 'Merovan', 'mvbert') AS attempt \gset
SELECT answer = 'signed' AS signed FROM merovan.sign(:attempt, 'bert-Secret-7', '', 'Approved', 10780,
  'Authorize Print Reports', '$signed', '$sha', 'Screenshots',
  extract(epoch FROM localtimestamp - timestamp '1899-12-30') / 86400, extract(timezone FROM now())::int) \gset
\if :signed
\else
\echo 'the signature was not given'
\quit 1
\endif
SQL
sleep 1
commit mvbert "Bert Olsen" events "'event', 'Save Tallo file', 'detail', '\"/data/Study/Run1.KVR\"', 'extra1', 'NA', 'extra2', 'NA'"

# The workstation: its system profile names the server and nothing else. The rights are
# the server's policy's above: the account running the script may do anything.
mkdir -p "$MEROVAN_PROFILE_DIR/Dravell"
printf '[Compliance]\nServer=%s\n' "$server" > "$MEROVAN_PROFILE_DIR/Dravell/Pelorix-system.ini"
chmod 0644 "$MEROVAN_PROFILE_DIR/Dravell/Pelorix-system.ini"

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
# The records of the demo's sequence alone (the File filter, then Show): the signature
# first, its whole details in the tooltip of its Details cell.
xdotool mousemove 345 50 click 1
xdotool type --delay 20 "Demo.SLD"
xdotool mousemove 1548 36 click 1
settle 2
xdotool mousemove 1420 131
shoot audit-trail-signature.png 3
xdotool key Escape
settle 1

"$mvadmin" trail > "$out/audit-trail-server.txt"
echo "$out/audit-trail-server.txt"
