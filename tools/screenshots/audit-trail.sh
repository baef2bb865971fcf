#!/usr/bin/env bash
# Screenshots of signing and of the audit trail after a short review session on the demo
# batch, under a virtual X server, with a system profile, rights policy, credentials and
# audit database of their own (the program built with the test hooks reads them from the
# work folder; the machine's are not touched). The policy asks two signatures of
# anyone who saves; "root" (Lab Administrator) and "qa1" (Quinn Auditor) may sign.
#   signature-dialog.png   File Save's signature dialog as it comes up
#   signature-signed.png   the same once both have signed (the second as "Approved"):
#                          printed names, meanings, times
#   audit-trail.png        Tools > Audit Trail... after the session (the signers'
#                          credentials set, the open, a changed description, the
#                          signatures, the save)
#   audit-trail-signer.png the same window filtered for the second signer's full name:
#                          the signature given in the first user's session
#   audit-trail-pdf-1.png  the first page of `mvadmin trail --pdf` of the same database
#
# usage: tools/screenshots/audit-trail.sh BUILD_DIR OUT_DIR
# Needs xvfb-run, xdotool, ImageMagick's import and poppler's pdftoppm.
set -euo pipefail
source "$(dirname "$0")/common.sh" "$@"

store="$MEROVAN_PROFILE_DIR/Dravell/Merovan"
mkdir -p "$store"
cat > "$store/security-policy.json" <<JSON
{
    "format": "merovan-security-policy", "version": 1, "authorization": true, "default": "forbidden",
    "users": { "root": { "fullName": "Lab Administrator" }, "qa1": { "fullName": "Quinn Auditor" } },
    "rules": [ { "users": ["*"], "operations": ["*"], "right": "allowed" } ],
    "signatures": [ { "operations": [57603, 57604], "signers": 2, "meanings": ["Reviewed", "Approved"] } ]
}
JSON
chmod 0644 "$store/security-policy.json"
# The administrator's tool built with the test hooks as well: its changes are recorded in
# the work folder's trail.
mvadmin="$build/tests/mvadmin/mvadmin_under_test"
printf 'admin-pw\n' | "$mvadmin" credential root --file "$store/credentials" >/dev/null
printf 'qa-pw\n' | "$mvadmin" credential qa1 --file "$store/credentials" >/dev/null

open_demo "$build/tests/appgui/merovan_under_test"
settle 4

# A change of the batch's description (File > Summary Info...). Without a window
# manager the keys go where the mouse has clicked: the menus are clicked open.
xdotool mousemove 20 8 click 1
settle 1
xdotool key i
summary="$(window "Summary Information")"
settle 1
xdotool type --delay 20 "Demo batch, reviewed"
# Its OK button, left of Cancel in the bottom right corner.
eval "$(xdotool getwindowgeometry --shell "$summary")"
xdotool mousemove $((X + WIDTH - 137)) $((Y + HEIGHT - 22)) click 1
settle 2

# Save: both signers sign, then the file is named.
xdotool mousemove 300 190 click 1
settle 1
xdotool key ctrl+s
window "Authorize Save tallo file" >/dev/null
shoot signature-dialog.png 2
xdotool type --delay 20 "admin-pw"
xdotool key Return
settle 1
xdotool type --delay 20 "qa1"
xdotool key Return
xdotool type --delay 20 "qa-pw"
xdotool key Tab Down Return
shoot signature-signed.png 2
xdotool key Return
window "Save" >/dev/null
settle 1
xdotool type --delay 20 "$work/demo/Reviewed.KVR"
xdotool key Return
settle 4

# Tools > Audit Trail...
xdotool mousemove 212 8 click 1
settle 1
xdotool key a
trail="$(window "Audit Trail")"
xdotool windowmove "$trail" 0 0 windowsize "$trail" 1600 900 2>/dev/null || true
shoot audit-trail.png 3
# The User field (right of its label, top row), the co-signer's name, Show (the default).
xdotool mousemove 1000 21 click 1
xdotool type --delay 20 "Quinn Auditor"
xdotool key Return
shoot audit-trail-signer.png 3
xdotool key Escape
settle 1

"$mvadmin" trail --pdf "$work/trail.pdf" >/dev/null
pdftoppm -r 100 -png -f 1 -l 1 "$work/trail.pdf" "$out/audit-trail-pdf"
echo "$out/audit-trail-pdf-1.png"
