#!/usr/bin/env bash
# A components list for makebatch with each light transition tied to its heavy sibling:
# where the list holds both NAME.NAME_n.Light and NAME.NAME_n.Heavy, the heavy one
# becomes an internal standard (kind ISTD, amount 1 unless one is given) and the light
# one names it as its internal standard (istd) and its retention-time reference
# (rt_reference), so that the light transition is looked for where its heavy standard
# was found. Every other line is written as it is; the istd, rt_reference and amount
# columns are added where the header lacks them.
#
# usage: tools/makebatch/tie-siblings.sh COMPONENTS.csv > TIED.csv
# Fields may be quoted ("" inside quotes); a quoted field may not span lines.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 COMPONENTS.csv > TIED.csv" >&2
  exit 2
fi
[ -r "$1" ] || { echo "$0: $1 cannot be read" >&2; exit 1; }

exec awk -v file="$1" '
# The fields of a line into f[1..n], their count returned.
# A field that is not quoted loses its blanks at either end, as makebatch reads it.
function split_csv(line, f,    n, i, c, field, quoted, wasQuoted) {
  n = 0; field = ""; quoted = 0; wasQuoted = 0
  sub(/\r$/, "", line)
  for (i = 1; i <= length(line); i++) {
    c = substr(line, i, 1)
    if (quoted) {
      if (c == "\"") {
        if (substr(line, i + 1, 1) == "\"") { field = field "\""; i++ }
        else quoted = 0
      } else field = field c
    } else if (c == "\"") { quoted = 1; wasQuoted = 1 }
    else if (c == ",") { f[++n] = wasQuoted ? field : trim(field); field = ""; wasQuoted = 0 }
    else field = field c
  }
  if (quoted) { printf "%s:%d: a quoted field is not closed on its line\n", file, FNR > "/dev/stderr"; exit 1 }
  f[++n] = wasQuoted ? field : trim(field)
  return n
}
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t\r]+$/, "", s); return s }
function quote(s) {
  if (s !~ /[",]/ && s == trim(s) && s != "") return s
  if (s == "") return s
  gsub(/"/, "\"\"", s)
  return "\"" s "\""
}
function column(name,    k) {
  for (k = 1; k <= ncols; k++) if (tolower(trim(head[k])) == name) return k
  head[++ncols] = name
  return ncols
}
# The group and the label of a transition name GROUP.Light / GROUP.Heavy.
function group_of(name) { return substr(name, 1, length(name) - length(label_of(name)) - 1) }
function label_of(name) { return name ~ /\.Light$/ ? "Light" : name ~ /\.Heavy$/ ? "Heavy" : "" }
NR == FNR {
  if (FNR == 1) { sub(/^\357\273\277/, ""); ncols = split_csv($0, head); cname = column("name"); next }
  if ($0 ~ /^[ \t\r]*(#|$)/) next
  split_csv($0, f)
  if (label_of(f[cname]) != "") has[f[cname]] = 1
  next
}
FNR == 1 { ckind = column("kind"); cistd = column("istd")
  cref = column("rt_reference"); camount = column("amount")
  line = ""
  for (k = 1; k <= ncols; k++) line = line (k > 1 ? "," : "") quote(head[k])
  print line
  next
}
$0 ~ /^[ \t\r]*(#|$)/ { print; next }
{
  n = split_csv($0, f)
  for (k = n + 1; k <= ncols; k++) f[k] = ""
  if (n > ncols) ncols_out = n; else ncols_out = ncols
  name = f[cname]; g = group_of(name)
  if (label_of(name) == "Light" && has[g ".Heavy"]) {
    f[cistd] = g ".Heavy"
    f[cref] = g ".Heavy"
  } else if (label_of(name) == "Heavy" && has[g ".Light"]) {
    f[ckind] = "ISTD"
    if (f[camount] == "") f[camount] = "1"
  }
  line = ""
  for (k = 1; k <= ncols_out; k++) line = line (k > 1 ? "," : "") quote(f[k])
  print line
}
' "$1" "$1"
