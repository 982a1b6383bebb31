#!/bin/sh
# The tables of a new installation (oxatool init on an empty folder), each command given all of them at
# once: one process per step instead of one per table keeps the test short on a loaded machine.
#   check:  every table, control, parameter and protocol file passes oxatool dbf check, and a stored text
#           runs with the installation's context; prints "N checked" and the text's value.
#   counts: every table dumps as many records as its header counts (dumps walk in record order whatever
#           order the structural index puts first); prints "N tables".
#   update: the installation made from the install files in the folder OLD instead, brought up to the
#           program's by oxatool update: prints its last line, then what check prints.
# Usage: newbase_tables.sh OXATOOL check|counts|update [OLD]
oxatool=$1 mode=$2
d=$(mktemp -d) || exit 1
trap 'rm -rf "$d"' EXIT
OXA_INSTALL=${3:-} "$oxatool" init "$d/base" >/dev/null || exit 1
if [ "$mode" = update ]; then
    "$oxatool" update "$d/base" | tail -n 1 | sed "s|$d/base|BASE|"
    mode=check
fi

case $mode in
check)
    files=$(find "$d/base" -type f | grep -iE '\.(dbf|ctl|par|pro)$')
    [ -n "$files" ] || { echo "no tables"; exit 1; }
    # shellcheck disable=SC2086 # the installation's paths hold no blanks
    if ! "$oxatool" dbf check $files >"$d/check.out" 2>&1; then
        # Only the files with a finding, each under its name.
        awk '/^==> / { h = $0; next }
             !/^table: no problems found$/ && !/^[0-9]+ tags: no fault$/ { if (h != "") print "bad " h; h = ""; print }' \
            "$d/check.out"
        exit 1
    fi
    echo "$(echo "$files" | wc -l) checked"
    "$oxatool" eval --base "$d/base" "ZemDefClass():MAndNr"
    ;;
counts)
    files=$(find "$d/base" -type f -iname '*.dbf')
    [ -n "$files" ] || { echo "no tables"; exit 1; }
    # shellcheck disable=SC2086
    "$oxatool" dbf info $files >"$d/info" || exit 1
    # shellcheck disable=SC2086
    "$oxatool" dbf dump $files >"$d/dump" || exit 1
    # Several files: each one's lines follow a line "==> FILE <==". A table whose info has no record
    # count, or whose dump is missing, fails as a wrong count.
    awk -F '\t' '
        FNR == NR { if (/^==> /) { t = $0; r[t] = "" } else if ($1 == "records") r[t] = $2; next }
        /^==> / { t = $0; next }
        { l[t]++ }
        END {
            n = 0
            for (t in r) {
                if (r[t] "" != (l[t] + 0) "") { print t ": " (l[t] + 0) " of " r[t]; bad = 1 }
                n++
            }
            if (!bad) print n " tables"
            exit bad
        }' "$d/info" "$d/dump"
    ;;
*)
    echo "usage: newbase_tables.sh OXATOOL check|counts" >&2
    exit 2
    ;;
esac
