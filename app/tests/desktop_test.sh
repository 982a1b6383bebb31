#!/usr/bin/env bash
# oxa at a real desktop, as a person meets it: a new installation under Xvfb with the window manager
# openbox, the login typed, then every entry of the main menu chosen by keys. For each window that opens:
# no popup menu is left mapped, the new window is the active one and lies on the screen below the main
# window's menu bar, a click on that bar does not bury it, Esc closes it, and its picture goes to the
# gallery. Then, by keyboard, a country is added, changed and deleted, and an article is found, changed and
# saved. Every window the round closes still lies wholly on the screen then, and the main window stays
# maximized on it (after each print preview too). Where the way the keyboard goes back is checked, Esc is
# pressed where the keyboard is, no window activated first: the window the clerk came from has it again.
# What the screen shows comes from desktop_probe, one process beside the test that answers each step's
# questions at once and wakes on the window system's events: a step costs the keys and clicks it sends,
# not a process per fact, so that the round stays short on a loaded machine.
# Usage: desktop_test.sh OXA OXATOOL PROBE GALLERY_DIR   (exit 77: skipped)
# One step alone: OXA_DESKTOP_ONLY='Word Vorlagen|Länder' runs only the menu entries whose caption path and
# the record steps whose window's name match that extended regular expression (the login always runs; a
# step that needs an earlier one's records, such as "Rechnungsarchiv" after "Rechnungen", names both), e.g.
#   OXA_DESKTOP_ONLY='Rechnungen$|Rechnungsarchiv' ctest --test-dir build -R oxa_desktop --output-on-failure
# OXA_DESKTOP_SCREEN=1024x768 sets the screen, OXA_DESKTOP_SECONDS bounds the menu walk's time.
set -u
oxa=$1 oxatool=$2 probe=$3 gallery=$4
here=$(cd "$(dirname "$0")/../.." && pwd)

for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "desktop test skipped: $tool is missing (scripts/setup.sh installs xvfb, openbox, xdotool, x11-utils)"
        exit 77
    fi
done
[ -x "$probe" ] || { echo "desktop test skipped: desktop_probe was not built (libxcb1-dev is missing)"; exit 77; }

work=$(mktemp -d)
# A runtime directory of its own: a second desktop round on the machine (another build's) would otherwise
# reach this round's oxa as its running copy.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0 xfailed=0
pass() { passed=$((passed + 1)); }
# chosen NAME: whether the round takes the step so named (a menu entry's caption path, or the window a
# record step opens); OXA_DESKTOP_ONLY, an extended regular expression, keeps only the steps it matches.
chosen() { [ -z "${OXA_DESKTOP_ONLY:-}" ] || [[ $1 =~ $OXA_DESKTOP_ONLY ]]; }
fail() {
    failed=$((failed + 1))
    echo "FAIL: $*"
    diagnose
}
# At the first failure, and again at the third (a slow step's first failure may pass by itself; what stays
# wrong after it shows at the third): is oxa alive, what the desk shows, where its threads stand, what it
# logged; a step that fails on a loaded machine is otherwise gone without a trace.
diagnosed=0
diagnose() {
    ((diagnosed < 2 && (failed == 1 || failed == 3))) || return 0
    [ -n "${oxapid:-}" ] || return 0
    diagnosed=$((diagnosed + 1))
    echo "diag: failure $failed"
    if ! kill -0 "$oxapid" 2>/dev/null; then
        oxaEnded
        echo "diag: $ended"
        return 0
    fi
    echo "diag: oxa runs, state $(awk '{print $3}' "/proc/$oxapid/stat" 2>/dev/null), load $(cut -d' ' -f1-3 /proc/loadavg)"
    ask snap
    local w
    for w in "${WINS[@]}"; do echo "diag: window $w \"${TITLE[$w]}\" at ${FRAME[$w]}"; done
    echo "diag: active $ACTIVE, popups ${POPUPS[*]:-none}"
    ask grab "$gallery/desktop_failure_$failed.png" 0 0 "$screenW" "$screenH"
    if command -v gdb >/dev/null 2>&1; then
        # The main thread whole (where a window's opening or a nested event loop stands), what oxa holds as
        # modal, open and queued, then the other threads' tops.
        timeout 90 gdb -p "$oxapid" -batch -ex "thread apply 1 bt" -ex "thread 1" \
            -ex 'printf "%s", ((const char* (*)(void))oxaInputState)()' \
            -ex 'printf "%s", ((const char* (*)(void))oxaMaskState)()' \
            -ex "thread apply all bt 6" 2>/dev/null |
            grep -vE "^(\[|Using |Reading |Download|warning:|$)" | head -400 | sed 's/^/diag: /'
    fi
    tail -20 "$work/oxa.log" | sed 's/^/diag: oxa.log: /'
}
# A step that fails for a fault known and filed elsewhere: reported, not counted as a failure; passing
# it is reported too, so that the mark is taken off.
xfail() { xfailed=$((xfailed + 1)); echo "XFAIL: $*"; }

# waitfor SECONDS COMMAND...: runs the command every fifth of a second until it succeeds (for what the
# window system does not report: the tables, the display's start).
waitfor() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}

# --- the desktop ---------------------------------------------------------------------------------
exec 3>"$work/display"
# The screen a clerk's desk has (OXA_DESKTOP_SCREEN, WIDTHxHEIGHT): every window must lie wholly on it.
screen=${OXA_DESKTOP_SCREEN:-1280x1024}
screenW=${screen%x*} screenH=${screen#*x}
areaX=0 areaY=0 areaW=$screenW areaH=$screenH
# No key repeats: on a busy machine xdotool may be held between a key's press and its release for longer
# than the repeat delay, and the server would type the key again ("ZZZ" for "ZZ"); a clerk's key is not held.
Xvfb -displayfd 3 -screen 0 "${screenW}x${screenH}x24" -nolisten tcp -ardelay 60000 -arinterval 60000 \
    >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
waitfor 120 test -s "$work/display" || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
waitfor 120 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
    { echo "FAIL: openbox did not start"; cat "$work/openbox.log"; exit 1; }

export OXA_BASE="$work/base"
# One copy per workstation unless "Start.txt" says otherwise: the test's oxa runs beside any other.
mkdir -p "$OXA_BASE" && touch "$OXA_BASE/Start.txt"
# The desktop's opener of documents records what it is given (a letter from the address list).
mkdir -p "$work/bin"
printf '#!/bin/sh\nprintf "%%s" "$1" > "%s/opened"\n' "$work" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
"$oxa" DEMO >"$work/oxa.log" 2>&1 &
oxapid=$!
pids+=($oxapid)
# How oxa ended, for the failure line (in $ended; run in this shell, whose child oxa is): its exit status (a
# signal shows as 128 + its number) and its last log lines.
oxaEnded() {
    local status=0
    wait "$oxapid" 2>/dev/null || status=$?
    ended="oxa ended with status $status"
    ((status > 128)) && ended+=" (signal $(kill -l $((status - 128)) 2>/dev/null))"
    ended+=": $(tail -5 "$work/oxa.log")"
}
coproc PROBE { exec "$probe" "$oxapid" 2>"$work/probe.log"; }
pids+=($PROBE_PID)
probeIn=${PROBE[1]} probeOut=${PROBE[0]}

# --- what the window system shows ----------------------------------------------------------------------
# ask COMMAND: the probe's answer. The state it describes: ACTIVE (the active window), areaX/Y/W/H (the
# available screen), WINS (oxa's managed windows, bottom to top) with FRAME ("x y w h", title bar included),
# INSIDE (without it), MAXED and TITLE by window, POPUPS (oxa's popup windows on the screen, tool tips
# aside: none may be there while no menu is open, or it lies in a corner holding the popup grab that
# swallows the next clicks); other lines in ANSWER.
declare -A FRAME INSIDE MAXED TITLE
ask() {
    local line id x y w h ix iy iw ih m t
    printf '%s\n' "$*" >&"$probeIn"
    ACTIVE=0 WINS=() POPUPS=() ANSWER=()
    while IFS= read -r -t 120 -u "$probeOut" line; do
        case $line in
        .) return 0 ;;
        "active "*) ACTIVE=${line#active } ;;
        "area "*) read -r _ areaX areaY areaW areaH <<<"$line" ;;
        "win "*)
            read -r _ id x y w h ix iy iw ih m t <<<"$line"
            WINS+=("$id") FRAME[$id]="$x $y $w $h" INSIDE[$id]="$ix $iy $iw $ih" MAXED[$id]=$m TITLE[$id]=$t
            ;;
        "popup "*) read -r _ id _ <<<"$line" && POPUPS+=("$id") ;;
        *) ANSWER+=("$line") ;;
        esac
    done
    echo "FAIL: the desktop probe does not answer: $(cat "$work/probe.log")"
    exit 1
}
# until_ SECONDS CONDITION...: the state, until the condition holds on it (false after SECONDS); the
# probe wakes it at each change the window system reports.
until_() {
    local end=$((SECONDS + $1))
    shift
    ask snap
    until "$@"; do
        ((SECONDS < end)) || return 1
        ask change 0.5
    done
}
isActive() { [ "$ACTIVE" = "$1" ]; }
isShown() { [[ " ${WINS[*]} " == *" $1 "* ]]; }
isGone() { ! isShown "$1"; }
noMenus() { ((${#POPUPS[@]} == 0)); }
someMenus() { ((${#POPUPS[@]} > 0)); }
# The windows of the state that are not in BEFORE (a list " id id … "), into OPENED.
newWindows() {
    local w
    OPENED=()
    for w in "${WINS[@]}"; do [[ $BEFORE == *" $w "* ]] || OPENED+=("$w"); done
}
someOpened() { newWindows && ((${#OPENED[@]} > 0)); }
remember() { ask snap && BEFORE=" ${WINS[*]} "; }
noneLeft() { ask snap && newWindows && ((${#OPENED[@]} == 0)); }
# The newest window whose title ends so, into FOUND.
titledEnding() {
    local w
    FOUND=
    for w in "${WINS[@]}"; do [[ "${TITLE[$w]}" == *"$1" ]] && FOUND=$w; done
    [ -n "$FOUND" ]
}
# The newest window titled so, into FOUND.
titled() {
    local w
    FOUND=
    for w in "${WINS[@]}"; do [ "${TITLE[$w]}" = "$1" ] && FOUND=$w; done
    [ -n "$FOUND" ]
}
# The window's whole frame, title bar and borders included, lies on the available screen (the work area
# the window manager reports).
onScreen() {
    local x y w h
    read -r x y w h <<<"${FRAME[$1]}"
    ((x >= areaX && y >= areaY && x + w <= areaX + areaW && y + h <= areaY + areaH))
}
# The main window: maximized, wholly on the screen (title bar included).
mainOnScreen() { [ "${MAXED[$main]}" = 1 ] && onScreen "$main"; }
picture() {
    local x y w h
    read -r x y w h <<<"${FRAME[$1]}"
    ((x < 0)) && { w=$((w + x)); x=0; }
    ((y < 0)) && { h=$((h + y)); y=0; }
    ((x + w > screenW)) && w=$((screenW - x))
    ((y + h > screenH)) && h=$((screenH - y))
    ask grab "$gallery/desktop_$2.png" "$x" "$y" "$w" "$h"
    [ "${ANSWER[0]:-}" = ok ] || fail "$2: no picture"
}
key() { xdotool key --clearmodifiers --delay 40 "$@"; }
typed() { xdotool type --clearmodifiers --delay 40 "$1"; }
# Activates a window as a click on its title would, and waits until it is the active one.
focusOn() {
    ask snap
    isActive "$1" && return 0
    ask activate "$1"
    until_ 5 isActive "$1"
}
# The main window's menu bar: the first rows of its inside (this desktop's font makes it 19 pixels high).
barHeight=19
# The window leaves the main window's menu bar in reach while the main window shows maximized: its frame
# lies below the bar, unless it is higher than the room there.
belowMainBar() {
    local x y w h mx my mw mh
    [ -n "${main:-}" ] && isShown "$main" && [ "${MAXED[$main]}" = 1 ] && [ "$1" != "$main" ] || return 0
    read -r x y w h <<<"${FRAME[$1]}"
    read -r mx my mw mh <<<"${INSIDE[$main]}"
    ((y >= my + barHeight || h > areaY + areaH - my - barHeight))
}
# The next windows opened since BEFORE, into OPENED once no more came for 0.7 s; NEWEST is the last one.
# Each of them lies wholly on the available screen, whichever step opened it, and below the main window's
# menu bar.
nextWindows() {
    local w
    until_ "${1:-15}" someOpened || return 1
    ask settle 700 10
    # A window that closed by itself meanwhile (a progress window) may have been the only one: wait again.
    until_ "${1:-15}" someOpened || return 1
    NEWEST=${OPENED[-1]}
    # A window manager that tells a window's frame late on a busy machine has the window placed again
    # once it does: the place is checked as it stands within a few seconds.
    for w in "${OPENED[@]}"; do
        until_ 5 onScreen "$w"
        check screen "\"${TITLE[$w]}\" opens off the screen: ${FRAME[$w]}" onScreen "$w"
        until_ 5 belowMainBar "$w"
        check bar "\"${TITLE[$w]}\" opens over the main window's menu bar: ${FRAME[$w]}" belowMainBar "$w"
    done
    return 0
}

# --- login -------------------------------------------------------------------------------------------
# Faults known and filed, by "window|check" (a pattern); their steps are reported as expected to fail until
# mended. A check is one of: popup, active, screen, bar, buried, esc, back, store.
declare -A known=(
    ["login|active"]="the login window waits for the window manager to activate it (issue 77, item 10)"
)
current=login
# check TAG WHAT COMMAND...: counts a step, or reports it as expected to fail where its fault is known.
check() {
    local tag=$1 what=$2 why k
    shift 2
    why=
    for k in "${!known[@]}"; do
        # shellcheck disable=SC2053
        [[ "$current|$tag" == $k ]] && why=${known[$k]}
    done
    if "$@"; then
        [ -n "$why" ] && echo "note: $current: $what passes now (known: $why)"
        pass
        return 0
    fi
    if [ -n "$why" ]; then
        xfail "$current: $what ($why)"
    else
        fail "$current: $what"
    fi
    return 1
}
until_ 180 titled Benutzereingabe || { echo "FAIL: no login window"; cat "$work/oxa.log"; exit 1; }
login=$FOUND
check active "the login window is not the active one" until_ 10 isActive "$login"
focusOn "$login"
picture "$login" login
# The user is proposed ("oxa DEMO"); the password is typed. On a loaded machine the window manager may hand
# the login window the keyboard only after the keys went elsewhere: then the password is typed again over
# whatever the field holds.
typed "demo"
key Return
for _ in 1 2; do
    until_ 15 isGone "$login" && break
    focusOn "$login" || continue
    key Home shift+End
    typed "demo"
    key Return
done
# The main window: maximized, past its start-up title.
loggedIn() {
    local w
    isGone "$login" || return 1
    main=
    for w in "${WINS[@]}"; do [ "${MAXED[$w]}" = 1 ] && main=$w; done
    [ -n "$main" ] && [ "${TITLE[$main]}" != "Programmstart ..." ]
}
until_ 30 loggedIn || { echo "FAIL: no main window after the login"; cat "$work/oxa.log"; exit 1; }
current="main window"
check screen "its frame (title bar) is not on the screen: ${FRAME[$main]}" until_ 5 mainOnScreen
# Hidden popups would hold the popup grab: the menu bar would take no key, and the round could not be walked.
check popup "popup menus are mapped after the login" until_ 3 noMenus || exit 1
picture "$main" main

# --- every menu entry ----------------------------------------------------------------------------------
# The entries the main menu offers, from the installed menu and the functions this oxa has: one line
# each, "bar-letter downs...<TAB>caption path<TAB>call", in menu order.
"$oxatool" functions >"$work/functions"
grep '^+ ' "$here/install/dictionary/MENU.txt" | sed 's/^+ //' |
    awk -F' *[|] *' '{ n = p = f = ""
        for (i = 1; i <= NF; i++) {
            if ($i ~ /^NUMMER=/) n = substr($i, 8); else if ($i ~ /^PROMPT=/) p = substr($i, 8)
            else if ($i ~ /^FUNKTION=/) f = substr($i, 10)
        }
        sub(/ +$/, "", n); print n "\t" p "\t" f }' | LC_ALL=C sort -t "$(printf '\t')" -k1,1 |
    awk -v FUNCS="$work/functions" -f "$here/app/tests/desktop_menu.awk" >"$work/entries"
[ -s "$work/entries" ] || { echo "FAIL: no menu entries found"; exit 1; }

# Calls left out of the round: they end the session, or change the menu the round walks.
skipped='^(AppQuit|MnChangeUser|MnAuto[a-zA-Z]*)$'
# Entries that open no window of their own.
noWindow='^$'
fileName() { sed 's/ä/ae/g; s/ö/oe/g; s/ü/ue/g; s/Ä/Ae/g; s/Ö/Oe/g; s/Ü/Ue/g; s/ß/ss/g; s/[^A-Za-z0-9]\+/_/g; s/^_//; s/_$//' <<<"$1"; }
# The windows opened last lie above the main window (they are not buried by a click on its bar).
aboveMain() {
    local w i m=-1 lowest=${#WINS[@]}
    for i in "${!WINS[@]}"; do
        [ "${WINS[$i]}" = "$main" ] && m=$i
        for w in "${OPENED[@]}"; do [ "${WINS[$i]}" = "$w" ] && ((i < lowest)) && lowest=$i; done
    done
    ((lowest > m))
}
activeIsOpened() { [[ " ${OPENED[*]} " == *" $ACTIVE "* ]]; }
allOnScreen() { local w; for w in "${OPENED[@]}"; do onScreen "$w" || return 1; done; }
# A point on the main window's menu bar that no window opened lies over, into BAR_X, BAR_Y.
barPoint() {
    local X Y W H x w fx fy fw fh free
    read -r X Y W H <<<"${INSIDE[$main]}"
    BAR_Y=$((Y + 10))
    for ((x = X + W - 20; x > X + 300; x -= 40)); do
        free=1
        for w in "${OPENED[@]}"; do
            read -r fx fy fw fh <<<"${FRAME[$w]}"
            ((x >= fx && x < fx + fw && BAR_Y >= fy && BAR_Y < fy + fh)) && free=0
        done
        ((free)) && { BAR_X=$x; return 0; }
    done
    return 1
}
# Chooses a menu entry by keys: Alt and the bar's letter, then on each level the Down keys and Return
# ("R" moves to the next pull-down instead), sent at once.
openEntry() {
    local n i keys=("alt+$1")
    shift
    for n in "$@"; do
        if [ "$n" = R ]; then keys+=(Right); continue; fi
        for ((i = 0; i < n; i++)); do keys+=(Down); done
        keys+=(Return)
    done
    focusOn "$main"
    key "${keys[@]}"
}
# Closes a window by Esc (by its close button where Esc does not); false when it stays. Before, it still
# lies wholly on the screen: a window grown or moved by the program while it was open does not leave it.
closeByEsc() {
    local name=${TITLE[$1]}
    # Keys go to the active window: an Esc meant for this one must never reach another (on the main
    # window it ends oxa). A window that went away meanwhile is closed.
    if ! focusOn "$1"; then
        isGone "$1" && return 0
        focusOn "$1" || { fail "$current: \"$name\" does not become active to be closed"; return 1; }
    fi
    check screen "\"$name\" lies off the screen before it closes: ${FRAME[$1]}" onScreen "$1"
    key Escape
    check esc "Esc does not close \"$name\"" until_ 5 isGone "$1" && return 0
    isGone "$1" && return 0
    focusOn "$1" && key alt+F4
    until_ 5 isGone "$1"
}

# Esc where the keyboard is, no window activated first, for the way the keyboard goes back: WINDOW, which
# has it, closes, and BACK, the window the clerk came to it from, has the keyboard again (not the window it
# belongs to, nor one behind, nor the main window). False, the window closed otherwise, when a step fails.
escBack() {
    local w=$1 back=$2 name=${TITLE[$1]}
    check screen "\"$name\" lies off the screen before it closes: ${FRAME[$w]}" onScreen "$w"
    if ! check active "\"$name\" does not have the keyboard to be closed" until_ 5 isActive "$w"; then
        closeByEsc "$w"
        return 1
    fi
    key Escape
    if ! check esc "Esc does not close \"$name\"" until_ 5 isGone "$w"; then
        isGone "$w" || closeByEsc "$w"
        return 1
    fi
    until_ 5 isActive "$back"
    check back "after \"$name\" the keyboard is at \"${TITLE[$ACTIVE]:-$ACTIVE}\", not back at \"${TITLE[$back]}\"" \
        isActive "$back"
}

# A window that comes after its step gave up on it would take the next entry's keys and, modal, block
# every entry after it: one slow window would fail the rest of the round. It is waited for and closed.
lateWindows() {
    local start=$SECONDS i
    nextWindows 60 || { echo "note: $current: no window came within 60 s more"; return 0; }
    echo "note: $current: its window \"${TITLE[$NEWEST]}\" came $((SECONDS - start)) s after the step gave up"
    for ((i = ${#OPENED[@]} - 1; i >= 0; i--)); do closeByEsc "${OPENED[$i]}"; done
    until_ 5 noneLeft || fail "$current: the late windows do not close"
}

# The about box of the last pull-down ("?"), reached from "Fenster".
echo "f R 0	?/Programminformation	About" >>"$work/entries"
# A bound on the round's time, so that a slow machine ends it with a note instead of the test's timeout.
budget=${OXA_DESKTOP_SECONDS:-360}
while IFS=$'\t' read -r keys path call; do
    [[ $call =~ $skipped ]] && continue
    chosen "$path" || continue
    if ((SECONDS > budget)); then
        echo "note: the round stopped at \"$path\" after $SECONDS s (OXA_DESKTOP_SECONDS=$budget)"
        break
    fi
    current=$path
    remember
    read -r -a steps <<<"$keys"
    openEntry "${steps[@]}"
    if ! nextWindows; then
        [[ $call =~ $noWindow ]] && { pass; continue; }
        fail "$current: opened no window"
        lateWindows
        continue
    fi
    opened=("${OPENED[@]}")
    check popup "a popup menu is left mapped" until_ 3 noMenus
    check active "the new window is not the active one" until_ 5 activeIsOpened
    check screen "a new window lies off the screen" allOnScreen
    for w in "${opened[@]}"; do
        name=$(fileName "$path")
        ((${#opened[@]} > 1)) && name+="_$(fileName "${TITLE[$w]}")"
        picture "$w" "$name"
    done
    if barPoint; then
        xdotool mousemove "$BAR_X" "$BAR_Y" click 1
        until_ 3 isActive "$main"
        check buried "a click on the main window's menu bar buries it" aboveMain
    else
        fail "$current: the opened windows cover the main window's menu bar"
    fi
    for ((i = ${#opened[@]} - 1; i >= 0; i--)); do
        closeByEsc "${opened[$i]}" || { fail "$current: \"${TITLE[${opened[$i]}]}\" does not close"; break 2; }
    done
    # A window a close opens and ends by itself (the code tables' "Initialisierung") may still be there.
    until_ 5 noneLeft ||
        fail "$current: windows left after closing: $(for w in "${OPENED[@]}"; do printf '"%s" ' "${TITLE[$w]}"; done)"
    kill -0 "$oxapid" 2>/dev/null || { oxaEnded; fail "$current: $ended"; exit 1; }
done <"$work/entries"
echo "note: the round took $SECONDS s"

# --- records by keyboard ----------------------------------------------------------------------------
# Opens the entry whose caption path ends so; the window it opened is NEWEST.
openNamed() {
    local line steps
    line=$(grep -P "\t[^\t]*/$1\t" "$work/entries" | head -1)
    [ -n "$line" ] || return 1
    read -r -a steps <<<"${line%%$'\t'*}"
    remember
    openEntry "${steps[@]}"
    nextWindows
}
# The rows of a table of the demo client, as text (not of its deleted-records archive).
rows() { "$oxatool" dbf dump "$(find "$OXA_BASE" -iname "$1.dbf" -not -ipath "*/deleted/*" | head -1)" 2>/dev/null; }
# holds TABLE PATTERN: a row that is not deleted matches (the dump starts a deleted row with "*").
holds() { rows "$1" | grep -P '^\d+\t \t' | grep -q -- "$2"; }
lacks() { ! holds "$1" "$2"; }
# addressFieldIs CUSTOMER FIELD VALUE: the address of that customer number holds the value in the field.
addressFieldIs() {
    [ "$("$oxatool" dbf dump "$(find "$OXA_BASE" -iname "ADRESSEN.dbf" -not -ipath "*/deleted/*" | head -1)" \
        --filter "TRIM(KUNR) == '$1'" --expr "TRIM($2)" 2>/dev/null | cut -f3-)" = "$3" ]
}
# Sends keys to a window once it is the active one, BEFORE remembered; then the window they open is NEWEST,
# wholly on the screen.
keysOpening() {
    local w=$1
    shift
    focusOn "$w"
    remember
    key "$@"
    nextWindows 10 && until_ 5 isActive "$NEWEST" || return 1
    check screen "\"${TITLE[$NEWEST]}\" lies off the screen: ${FRAME[$NEWEST]}" onScreen "$NEWEST"
    return 0
}
# From the form choice CHOICE: Return opens the print dialog (pictured as DIALOG_PICTURE when one is given;
# with "tick" a click first ticks "Vorschau", at the left of the dialog below "Aktuelle Ausgabe"), Return
# shows the preview, pictured as PICTURE; Esc closes the preview, then the form choice.
previewFrom() {
    local choice=$1 name=$2 dialogName=${3:-} tick=${4:-} dialog preview
    if keysOpening "$choice" Return; then
        dialog=$NEWEST
        if [ "$tick" = tick ]; then
            read -r X Y W H <<<"${INSIDE[$dialog]}"
            xdotool mousemove $((X + 217)) $((Y + 120)) click 1
            sleep 0.3
        fi
        [ -n "$dialogName" ] && picture "$dialog" "$dialogName"
        if keysOpening "$dialog" Return; then
            preview=$NEWEST
            picture "$preview" "$name"
            closeByEsc "$preview" || fail "$current: the preview does not close"
            # The main window, minimized while the preview showed, is maximized again.
            check screen "the main window is not back maximized on the screen after the preview" \
                until_ 5 mainOnScreen
        else
            fail "$current: the print dialog showed no preview"
        fi
    else
        fail "$current: Return on the form opened no print dialog"
    fi
    until_ 5 isShown "$choice" && { closeByEsc "$choice" || fail "$current: the form choice does not close"; }
}
# From the address list LIST: "Ansicht" (Alt+I) → the entry of hot key HOT opens the form choice (pictured
# as NAME_forms); Return prints its form, the print dialog (NAME_print) is confirmed by Return and the file
# PDF typed into the file dialog (the user's printer defaults of PROJECT say PDF); the form choice closed.
# False, with the failure noted, when a step opens nothing.
addressListToPdf() {
    local list=$1 hot=$2 project=$3 pdf=$4 name=$5 choice done=1
    for d in "$OXA_BASE/SYSTEM/USER/DEMO" "$OXA_BASE/SYSTEM/USER/DEMO/M0001"; do
        mkdir -p "$d" && printf 'Ziel=PDF\n' >"$d/$project.LST.ausgabe"
    done
    focusOn "$list"
    remember
    key alt+i
    if until_ 5 someMenus && key "$hot" && nextWindows 10 && titled "Formularauswahl"; then
        choice=$FOUND
        picture "$choice" "${name}_forms"
        if keysOpening "$choice" Return; then
            picture "$NEWEST" "${name}_print"
            if keysOpening "$NEWEST" Return; then
                key ctrl+a
                typed "$pdf"
                key Return
                check store "nothing is printed to $pdf" waitfor 20 test -s "$pdf" && done=0
            else
                fail "$current: the print dialog asked for no file"
            fi
        else
            fail "$current: the form choice printed nothing"
        fi
        isGone "$choice" || closeByEsc "$choice" || fail "$current: the form choice does not close"
    else
        fail "$current: \"Ansicht\" opened no form choice"
    fi
    return $done
}
# Replaces the text of the focused field: the caret to its start, the text deleted, the new one typed.
retype() { key Home; xdotool key --clearmodifiers --delay 10 $(printf 'Delete %.0s' $(seq 40)); typed "$1"; }

current="Länder"
if ! chosen "Länder"; then :; elif openNamed "Länder"; then
    list=$NEWEST
    # Add: "Neu" (Alt+N), code and name typed, saved (Ctrl+S), the mask closed by Esc.
    if keysOpening "$list" alt+n; then
        mask=$NEWEST
        picture "$mask" countries_new
        typed "ZZ"
        key Tab
        typed "Zetland"
        key ctrl+s
        check store "a new country is not stored" waitfor 10 holds ALCODES $'\tZZ\tZetland\t'
        escBack "$mask" "$list"
    else
        fail "$current: Alt+N opened no record mask"
    fi
    # Change: the row sought by typing its code, its mask opened (Alt+M), the name typed over.
    focusOn "$list"
    typed "ZZ"
    if keysOpening "$list" alt+m; then
        mask=$NEWEST
        key Tab
        retype "Zetlandia"
        key ctrl+s
        check store "a changed country is not stored" waitfor 10 holds ALCODES $'\tZZ\tZetlandia\t'
        escBack "$mask" "$list"
    else
        fail "$current: Alt+M opened no record mask"
    fi
    # Delete: Alt+L, the question answered "Ja".
    if keysOpening "$list" alt+l; then
        box=$NEWEST
        picture "$box" countries_delete
        key Return
        until_ 5 isGone "$box"
        check store "a deleted country is still there" waitfor 10 lacks ALCODES $'\tZZ\t'
    else
        fail "$current: Alt+L asked nothing"
    fi
    closeByEsc "$list" || fail "$current: the list does not close"
else
    fail "Länder: the list does not open"
fi

# The address record mask: Enter on the list's row opens it, Tab and typing change the salutation,
# Ctrl+S saves, Ctrl+Tab shows the next page of the address's roles, Esc closes the mask and the list.
current="Adressen"
if ! chosen "Adressen"; then :; elif openNamed "Adressen"; then
    list=$NEWEST
    # Alt+N ("Neu") reaches the list although it has a menu bar (which once took the keyboard at Alt),
    # opening the customer groups; Esc closes them.
    if keysOpening "$list" alt+n; then
        closeByEsc "$NEWEST"
    else
        fail "$current: Alt+N opened nothing"
    fi
    # "Aktionen" (a click on the list's menu bar; Alt+K is its key) and the keys of an entry: true when a
    # window opened and is the active one (NEWEST).
    actions() {
        focusOn "$list"
        read -r X Y W H <<<"${INSIDE[$list]}"
        remember
        xdotool mousemove $((X + 30)) $((Y + 10)) click 1
        until_ 5 someMenus || return 1
        key "$@"
        nextWindows 10 && until_ 5 isActive "$NEWEST"
    }
    # "Aktionen" → "Offene Posten" (its letter): the open items of the current address, the bookshop Müller
    # (the third bookshop by name: "Buchh" typed into the list, Enter on the third proposal), with its three
    # invoices.
    focusOn "$list"
    typed "Buchh"
    until_ 5 someMenus || fail "$current: no proposals while a name is typed"
    key Down Down Down Return
    until_ 5 noMenus || fail "$current: the proposals stay open after Enter"
    ask settle 700 10
    if actions o; then
        items=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        ask settle 700 10
        picture "$items" openitems_customer
        closeByEsc "$items" || fail "$current: the customer's items do not close"
    else
        fail "$current: \"Offene Posten\" opened no window"
    fi
    # "Aktionen" → the entry of letter LETTER: the window it opens lies on the screen; pictured as PICTURE
    # (after a move by the window manager with "moved"); Esc closes it.
    actionWindow() {
        local letter=$1 what=$2 name=$3 moved=${4:-} w
        if ! actions "$letter"; then
            fail "$current: \"Aktionen\" → $what opened no window"
            return
        fi
        w=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        ask settle 700 10
        check screen "$what lies off the screen: ${FRAME[$w]}" onScreen "$w"
        if [ -n "$moved" ]; then
            xdotool windowmove "$w" 60 60
            ask settle 700 10
        fi
        picture "$w" "$name"
        closeByEsc "$w" || fail "$current: $what does not close"
    }
    # "Aktionen" → "Umsatz Kunde" (its letter): the monthly sales of the current address.
    current="Adressen/Umsatz Kunde"
    actionWindow u "the sales window" sales_customer moved
    # "Aktionen" → "Abo´s zur Adresse" (its letter t): the subscriptions of the current address.
    current="Adressen/Abo´s zur Adresse"
    actionWindow t "the subscriptions" subscriptions_of_address
    current="Adressen"
    # A name typed into the list: the search field proposes addresses and keeps every key; Down, Down and
    # Enter go to the second proposal, whose record mask Enter then opens.
    focusOn "$list"
    typed "sch"
    until_ 5 someMenus || fail "$current: no proposals while a name is typed"
    picture "$list" addresses_proposals
    key Down Down Return
    until_ 5 noMenus || fail "$current: the proposals stay open after Enter"
    ask settle 700 10
    if keysOpening "$list" Return; then
        mask=$NEWEST
        picture "$mask" addresses_mask
        read -r _ _ maskW maskH <<<"${INSIDE[$mask]}"
        # Tab marks the next field's text whole: typing replaces it.
        key Tab
        typed "Verlagshaus"
        picture "$mask" addresses_mask_typed
        key ctrl+s
        check store "a changed salutation is not stored" waitfor 10 holds ADRESSEN $'\tVerlagshaus\t'
        # "Land" opened by a click on its arrow (384 pixels below the mask's top, 528 right of its left
        # edge): its list lies on the screen, pictured with the countries whole ("A   - Österreich"); a
        # second click on the arrow closes it.
        read -r X Y _ _ <<<"${INSIDE[$mask]}"
        xdotool mousemove $((X + 528)) $((Y + 384)) click 1
        if check popup "a click on the arrow of \"Land\" opens no list" until_ 3 someMenus; then
            ask grab "$gallery/desktop_addresses_countries.png" $((X + 100)) $((Y + 364)) 460 140
            xdotool click 1
            check popup "a second click on the arrow of \"Land\" leaves its list open" until_ 3 noMenus
        fi
        key ctrl+Tab
        picture "$mask" addresses_mask_next_page
        escBack "$mask" "$list"
    else
        fail "$current: Enter opened no record mask"
    fi
    # "Aktionen" → "Neue Adresse" opens the customer groups: the first group's (the authors') text typed
    # over in its cell, Enter saves it and moves to the next group (BH), whose " Neuer Eintrag " creates the
    # next customer; the groups close and the address mask shows the new address.
    current="Adressen/Kundengruppen"
    if keysOpening "$list" alt+k n; then
        groups=$NEWEST
        check screen "the customer groups lie off the screen" onScreen "$groups"
        key Right Right Right Return
        typed "Autoren des Verlags"
        key Return
        check store "a group's text typed over is not what is stored" waitfor 10 holds KDGRP $'\tAutoren des Verlags\t'
        picture "$groups" customergroups
        # At 640 x 300 the bar wraps and " Neuer Eintrag " stands at the start of its second row.
        xdotool windowsize "$groups" 640 300
        ask settle 700 10
        ask snap
        read -r x y _ _ <<<"${INSIDE[$groups]}"
        xdotool mousemove $((x + 80)) $((y + 44)) click 1
        check store "\" Neuer Eintrag \" created no customer 10007" waitfor 10 holds ADRESSEN $'\t10007\t'
        check esc "the customer groups stay open after a new address" until_ 5 isGone "$groups"
        if nextWindows 5; then
            picture "$NEWEST" addresses_new_customer
            # One layout for a new address and an existing one: a click aimed at a field finds it in both.
            sameSize() { local w h; read -r _ _ w h <<<"${INSIDE[$1]}"; ((w == ${maskW:-w} && h == ${maskH:-h})); }
            check layout "the mask of a new address is ${INSIDE[$NEWEST]}, of an existing one ${maskW:-?}x${maskH:-?}" \
                sameSize "$NEWEST"
            # Its first page by a click on its tab, then a click aimed where "Strasse" stands in the mask as
            # it first opened (319 pixels below its top, 300 right of its left edge), and a street typed:
            # the street is stored, not in the field above or below.
            newMask=$NEWEST
            read -r X Y _ _ <<<"${INSIDE[$newMask]}"
            # (The program turns the page after the click: the next click waits for it.)
            xdotool mousemove $((X + 100)) $((Y + 71)) click 1
            sleep 1
            xdotool mousemove $((X + 300)) $((Y + 319)) click 1
            sleep 0.5
            typed "Am Markt 1"
            key ctrl+s
            check layout "a click aimed at \"Strasse\" of the new address does not type into it" \
                waitfor 10 addressFieldIs 10007 STRASSE "Am Markt 1"
            picture "$newMask" addresses_new_customer_street
            closeByEsc "$newMask"
        else
            fail "$current: the address mask does not show the new address"
        fi
        isGone "$groups" || closeByEsc "$groups"
    else
        fail "$current: \"Aktionen\" → \"Neue Adresse\" opened no window"
    fi
    # "Aktionen" → "Kunde" → "Konditionen": the customer conditions of the current address; value days
    # typed and left, Esc saves and closes. "Aktionen" → "Lieferant" → "Konditionen": the supplier's.
    current="Adressen/Konditionen"
    if actions k k; then
        terms=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        check screen "the conditions lie off the screen" onScreen "$terms"
        picture "$terms" addresses_conditions
        key Tab Tab Tab Tab Tab Tab Tab Tab Tab
        typed "77"
        key Tab Escape
        check esc "Esc does not close the conditions" until_ 5 isGone "$terms"
        check store "typed value days are not stored" waitfor 10 holds ADRESSEN $'\t77\t'
    else
        fail "$current: \"Aktionen\" → \"Kunde\" → \"Konditionen\" opened no window"
    fi
    if actions l k; then
        picture "$NEWEST" addresses_conditions_supplier
        closeByEsc "$NEWEST" || fail "$current: the supplier's conditions do not close"
    else
        fail "$current: \"Aktionen\" → \"Lieferant\" → \"Konditionen\" opened no window"
    fi
    # "Aktionen" → "Bankverbindung": the accounts of the current address; Alt+N, the account number and
    # the bank code typed (leaving the code fills the bank's name), Ctrl+S saves, Esc closes mask and list.
    current="Adressen/Bankverbindung"
    # First to a bookshop by its name (the new customer above has none): Down and Enter on the first proposal.
    focusOn "$list"
    typed "Buchh"
    until_ 5 someMenus || fail "$current: no proposals while a name is typed"
    key Down Return
    until_ 5 noMenus || fail "$current: the proposals stay open after Enter"
    ask settle 700 10
    if actions b; then
        banks=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        if keysOpening "$banks" alt+n; then
            account=$NEWEST
            picture "$account" addresses_bank_mask_open
            typed "4711"
            key Tab Tab Tab Tab
            typed "37050198"
            key Tab
            key ctrl+s
            check store "a typed account is not stored with its bank's name" \
                waitfor 10 holds ABANKEN '4711.*37050198.Sparkasse KölnBonn'
            picture "$account" addresses_bank_mask
            closeByEsc "$account" || fail "$current: the account's mask does not close"
        else
            fail "$current: Alt+N opened no record mask"
        fi
        picture "$banks" addresses_bank_list
        closeByEsc "$banks" || fail "$current: the accounts do not close"
    else
        fail "$current: \"Aktionen\" → \"Bankverbindung\" opened no window"
    fi
    # "Aktionen" → "Rechnungsanschriften": Alt+N makes an invoice address from the current address; the
    # customer number 20000 typed into "Kunden-Nr. :" copies that customer's address, Ctrl+S saves, Esc
    # closes. "Aktionen" → "Lieferanschriften": the delivery addresses.
    current="Adressen/Rechnungsanschriften"
    if actions r; then
        extras=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        if keysOpening "$extras" alt+n; then
            extra=$NEWEST
            typed "20000"
            key Tab
            key ctrl+s
            check store "the customer's address is not copied into the invoice address" \
                waitfor 10 holds AZADR 'R.*Hannelore.*Goethestraße 7'
            picture "$extra" addresses_extra_mask
            closeByEsc "$extra" || fail "$current: the invoice address's mask does not close"
        else
            fail "$current: Alt+N opened no record mask"
        fi
        picture "$extras" addresses_extra_list
        closeByEsc "$extras" || fail "$current: the invoice addresses do not close"
    else
        fail "$current: \"Aktionen\" → \"Rechnungsanschriften\" opened no window"
    fi
    current="Adressen/Lieferanschriften"
    if actions i; then
        picture "$NEWEST" addresses_delivery_list
        closeByEsc "$NEWEST" || fail "$current: the delivery addresses do not close"
    else
        fail "$current: \"Aktionen\" → \"Lieferanschriften\" opened no window"
    fi
    # "Aktionen" → "Lieferadressen Abos": the subscriptions delivered through the current address; Alt+N,
    # the article number (checked against the articles) and the recipient's customer number typed, Ctrl+S
    # stores the row for this address; Esc closes mask and list.
    current="Adressen/Lieferadressen Abos"
    if actions f; then
        abos=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        if keysOpening "$abos" alt+n; then
            abo=$NEWEST
            typed "1008"
            key Tab Tab
            typed "4"
            key Tab
            typed "10006"
            key ctrl+s
            check store "a delivery subscription typed is not stored" \
                waitfor 10 holds ABO '1008.0000000205.4.'
            picture "$abo" addresses_delivery_subscriptions_mask
            closeByEsc "$abo" || fail "$current: the subscription's mask does not close"
        else
            fail "$current: Alt+N opened no record mask"
        fi
        picture "$abos" addresses_delivery_subscriptions_list
        closeByEsc "$abos" || fail "$current: the delivery subscriptions do not close"
    else
        fail "$current: \"Aktionen\" → \"Lieferadressen Abos\" opened no window"
    fi
    # "Aktionen" → "Lieferant" → "Wareneingang": the receipts of the supplier the list is moved to (the
    # printer, chosen from the proposals of its name), Down moves in them, Esc closes them.
    current="Adressen/Wareneingang"
    focusOn "$list"
    typed "druck"
    until_ 5 someMenus && key Down Return
    until_ 5 noMenus || fail "$current: the proposals stay open after Enter"
    ask settle 700 10
    if actions l w; then
        receipts=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        check screen "the supplier's receipts lie off the screen" onScreen "$receipts"
        key Down
        ask settle 500 10
        picture "$receipts" addresses_supplier_receipts
        closeByEsc "$receipts" || fail "$current: the supplier's receipts do not close"
    else
        fail "$current: \"Aktionen\" → \"Lieferant\" → \"Wareneingang\" opened no window"
    fi
    # "Aktionen" → "Ansprechpartner": the contact persons of the current address. Alt+N opens the mask on
    # a new person (a copy of the address), the surname typed over (two Tabs below the salutation) and the
    # department below it, Ctrl+S stores it; Esc closes the mask, then the list.
    current="Adressen/Ansprechpartner"
    if actions a; then
        contacts=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        check screen "the contact persons lie off the screen" onScreen "$contacts"
        if keysOpening "$contacts" alt+n; then
            person=$NEWEST
            check screen "the contact's mask lies off the screen" onScreen "$person"
            key Tab Tab
            retype "Krause"
            key Tab
            typed "Einkauf"
            key ctrl+s
            check store "a new contact person is not stored" waitfor 10 holds APADR $'\tKrause\t'
            check store "the contact's department is not stored" waitfor 10 holds APADR $'\tEinkauf\t'
            picture "$person" addresses_contact_mask
            closeByEsc "$person" || fail "$current: the contact's mask does not close"
        else
            fail "$current: Alt+N opened no mask"
        fi
        ask settle 700 10
        picture "$contacts" addresses_contacts
        closeByEsc "$contacts" || fail "$current: the contact persons do not close"
    else
        fail "$current: \"Aktionen\" → \"Ansprechpartner\" opened no window"
    fi
    # "Aktionen" → "Mahnarchiv": the address's dunning archive (empty here). Alt+N makes an entry of the
    # address whose mask has the focus in its text; typed, Ctrl+S stores it; Esc closes the mask, the list.
    current="Adressen/Mahnarchiv"
    if actions m; then
        archive=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        if keysOpening "$archive" alt+n; then
            entry=$NEWEST
            check screen "the archive's mask lies off the screen" onScreen "$entry"
            typed "Zahlung zugesagt"
            key ctrl+s
            check store "an archive entry's text is not stored" waitfor 10 holds AKMAHNPR 'Zahlung zugesagt'
            picture "$entry" addresses_dunning_mask
            closeByEsc "$entry" || fail "$current: the archive's mask does not close"
        else
            fail "$current: Alt+N opened no mask"
        fi
        ask settle 700 10
        picture "$archive" addresses_dunning
        closeByEsc "$archive" || fail "$current: the archive does not close"
    else
        fail "$current: \"Aktionen\" → \"Mahnarchiv\" opened no window"
    fi
    # "Aktionen" → "E-Mail-Archiv": the mails filed for the address, a view.
    current="Adressen/E-Mail-Archiv"
    if actions e; then
        check popup "a popup menu is left mapped" until_ 3 noMenus
        picture "$NEWEST" addresses_mail_archive
        closeByEsc "$NEWEST" || fail "$current: the mail archive does not close"
    else
        fail "$current: \"Aktionen\" → \"E-Mail-Archiv\" opened no window"
    fi
    # "Aktionen" → "Domain-Zuordnung": Alt+N opens the new row's cell, the domain typed, Enter stores it.
    current="Adressen/Domain-Zuordnung"
    if actions d; then
        domains=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        focusOn "$domains"
        key alt+n
        ask settle 700 10
        typed "mueller-soehne.de"
        key Return
        check store "a typed domain is not stored" waitfor 10 holds ADRDOMN $'\tmueller-soehne.de'
        # The first Esc ends the cell's editing, the second closes the window.
        key Escape
        ask settle 500 10
        picture "$domains" addresses_domains
        closeByEsc "$domains" || fail "$current: the domains do not close"
    else
        fail "$current: \"Aktionen\" → \"Domain-Zuordnung\" opened no window"
    fi
    # "Aktionen" → "Aktionsarchiv": the actions the current address took part in, a view (empty here).
    current="Adressen/Aktionsarchiv"
    if actions c; then
        check popup "a popup menu is left mapped" until_ 3 noMenus
        picture "$NEWEST" addresses_action_archive
        closeByEsc "$NEWEST" || fail "$current: the action archive does not close"
    else
        fail "$current: \"Aktionen\" → \"Aktionsarchiv\" opened no window"
    fi
    # The address actions: two addresses marked by Shift+Down; Esc on the list asks 202, "Ja" (Return)
    # keeps the list open with "Adress-Aktionen" in front. Alt+N there opens the mask of a new action, its
    # name typed, Ctrl+S stores it, Esc closes the mask. "Markierung" (a click on its menu bar) →
    # "Markierung sichern" (its letter) saves the two marks into it and says so (201, Return).
    current="Adressen/Adress-Aktionen"
    focusOn "$list"
    key shift+Down shift+Down
    if keysOpening "$list" Escape; then
        picture "$NEWEST" addresses_close_marked
        if keysOpening "$NEWEST" Return; then
            acts=$NEWEST
            check screen "the address actions lie off the screen" onScreen "$acts"
            if keysOpening "$acts" alt+n; then
                act=$NEWEST
                typed "Fruehjahrsmailing"
                key ctrl+s
                check store "a new action is not stored" waitfor 10 holds ADAKTION $'\tFruehjahrsmailing'
                picture "$act" addresses_action_mask
                closeByEsc "$act" || fail "$current: the action's mask does not close"
            else
                fail "$current: Alt+N opened no mask"
            fi
            focusOn "$acts"
            read -r X Y W H <<<"${INSIDE[$acts]}"
            remember
            xdotool mousemove $((X + 30)) $((Y + 10)) click 1
            until_ 5 someMenus || fail "$current: \"Markierung\" opens no menu"
            key s
            if nextWindows 10 && until_ 5 isActive "$NEWEST"; then
                box=$NEWEST
                key Return
                until_ 5 isGone "$box"
            else
                fail "$current: \"Markierung sichern\" said nothing"
            fi
            check store "the marks are not saved into the action" \
                waitfor 10 holds ADAKTION $'Fruehjahrsmailing.*\t *2\t'
            ask settle 700 10
            picture "$acts" addresses_actions
            closeByEsc "$acts" || fail "$current: the address actions do not close"
        else
            fail "$current: \"Ja\" to 202 opened no address actions"
        fi
    else
        fail "$current: Esc with marks asked nothing"
    fi
    # Shift+Down over a marked address unmarks it: back up two rows, the two marks go again.
    focusOn "$list"
    key Up Up shift+Down shift+Down
    # A letter: the row menu (right click on a row) → "Word" (its last entry) → "Brief an Kunden (Word)" (the
    # submenu's last) fills the demo template with the current address and hands it to the opener.
    current="Adressen/Word"
    focusOn "$list"
    read -r X Y W H <<<"${INSIDE[$list]}"
    # The list's middle lies among its rows at every screen size: on a narrow screen its controls take three
    # rows at the top, and a point at a fixed height hit the column headers.
    xdotool mousemove $((X + 120)) $((Y + H / 2)) click 3
    if until_ 5 someMenus; then
        key Up Right
        ask settle 300 10
        key Up Return
        check letter "the letter is not handed to the opener" waitfor 15 grep -qi 'temp/DEMO/BRIEF_.*\.docx$' "$work/opened"
        check popup "a popup menu is left mapped" until_ 3 noMenus
    else
        fail "$current: a right click on a row opens no menu"
    fi
    # The customer options of the address mask: back to a bookshop (the first proposal of "Buchh"), Enter
    # opens its mask, Ctrl+Tab turns to the page "Kunde", Alt+O pops up its options and "p" opens
    # "Kundenspezifische Preise". Alt+N there opens the price mask on a new row: the article number typed
    # with a blank before it and left fills the net price (32.71 of article 1003), Ctrl+S stores the row
    # with the article's identity; Esc closes mask and list. Alt+O and "g" open
    # "Artkikelgruppen Rabatt": Alt+N opens the new row's first cell, the group typed, Enter stores it.
    current="Adressen/Kundenspezifische Preise"
    focusOn "$list"
    typed "Buchh"
    until_ 5 someMenus || fail "$current: no proposals while a name is typed"
    key Down Return
    until_ 5 noMenus || fail "$current: the proposals stay open after Enter"
    ask settle 700 10
    if keysOpening "$list" Return; then
        mask=$NEWEST
        key ctrl+Tab
        ask settle 500 10
        if keysOpening "$mask" alt+o p; then
            prices=$NEWEST
            check popup "a popup menu is left mapped" until_ 3 noMenus
            check screen "the customer prices lie off the screen" onScreen "$prices"
            if keysOpening "$prices" alt+n; then
                price=$NEWEST
                check screen "the price mask lies off the screen" onScreen "$price"
                typed " 1003"
                key Tab
                key ctrl+s
                check store "a typed customer price is not stored with its article and price" \
                    waitfor 10 holds WARTPRKU $'\t1003 *\t0000000203\t32\\.71\t'
                picture "$price" addresses_customer_price_mask
                escBack "$price" "$prices"
            else
                fail "$current: Alt+N opened no record mask"
            fi
            ask settle 700 10
            picture "$prices" addresses_customer_prices
            escBack "$prices" "$mask"
        else
            fail "$current: the customer options opened no \"Kundenspezifische Preise\""
        fi
        current="Adressen/Artikelgruppen Rabatt"
        if keysOpening "$mask" alt+o g; then
            discounts=$NEWEST
            check popup "a popup menu is left mapped" until_ 3 noMenus
            focusOn "$discounts"
            key alt+n
            ask settle 700 10
            typed "BEL"
            key Return
            check store "a typed article group is not stored" waitfor 10 holds WARTGRPR $'\tBEL'
            key Escape
            ask settle 500 10
            picture "$discounts" addresses_group_discounts
            closeByEsc "$discounts" || fail "$current: the group discounts do not close"
        else
            fail "$current: the customer options opened no \"Artkikelgruppen Rabatt\""
        fi
        # Alt+O and "k" open the customer's "Konditionen" (a window of the address list): Esc gives the
        # keyboard back to the mask, not to the list behind it.
        current="Adressen/Konditionen aus der Maske"
        if keysOpening "$mask" alt+o k; then
            picture "$NEWEST" addresses_mask_conditions
            escBack "$NEWEST" "$mask"
        else
            fail "$current: the customer options opened no \"Konditionen\""
        fi
        # Alt+O, "b" (Belege) and "h" open the customer's "Artikelhistorie", titled for the bookshop; Esc closes it.
        current="Adressen/Artikelhistorie"
        if keysOpening "$mask" alt+o b h; then
            history=$NEWEST
            check popup "a popup menu is left mapped" until_ 3 noMenus
            check title "the history is not titled for its customer" \
                test "${TITLE[$history]#Archiv für }" != "${TITLE[$history]}"
            picture "$history" addresses_article_history
            closeByEsc "$history" || fail "$current: the history does not close"
        else
            fail "$current: the customer options opened no \"Artikelhistorie\""
        fi
        closeByEsc "$mask" || fail "$current: the address mask does not close"
    else
        fail "$current: Enter opened no address mask"
    fi
    # "Ansicht" → "Preisliste Kunde" (Alt+I, its letter) for the bookshop whose price of 1003 was just
    # agreed: the form choice of "2000 565", Return prints its form, the print dialog confirmed by Return,
    # then the file to write (the user's printer defaults say PDF).
    current="Adressen/Preisliste Kunde"
    pdf="$work/kundenpreise.pdf"
    if addressListToPdf "$list" p KUNDENPREISE "$pdf" addresses_prices; then
        check store "the PDF does not show the agreed price of 1003" \
            waitfor 5 sh -c "pdftotext -layout '$pdf' - | grep -q '1003 .*Geschichte der Lausitz.*32.71'"
        pdftoppm -png -r 70 -singlefile "$pdf" "$gallery/desktop_addresses_prices_pdf" 2>/dev/null
    fi
    # "Ansicht" → "Umsatzliste" (its letter z) for the same bookshop: the form choice of "2000UMS", the
    # address with its ten years' sales, the current year first.
    current="Adressen/Umsatzliste"
    pdf="$work/umsatzliste.pdf"
    if addressListToPdf "$list" z UMSATZLISTE "$pdf" addresses_sales; then
        check store "the PDF does not show the bookshop's ten years" \
            waitfor 5 sh -c "pdftotext -layout '$pdf' - | grep -cE '^ *20[0-9]{2} ' | grep -qx 10"
        pdftoppm -png -r 70 -singlefile "$pdf" "$gallery/desktop_addresses_sales_pdf" 2>/dev/null
    fi
    # The stored selections: Alt+A opens the task list "Aufgabenfestlegung" beside the address list (the
    # menu "Aktionen" takes Alt+K). Alt+N opens a new task's mask with the focus in its name: typed, Ctrl+S
    # stores it under the list's key; Esc closes the mask. "Bearbeiten" (a click on the list's menu bar) →
    # "Kriterien" (its letter) opens the criteria of the new task; Esc closes them, then the list.
    current="Adressen/Aufgaben"
    if keysOpening "$list" alt+a; then
        tasks=$NEWEST
        check popup "a popup menu is left mapped" until_ 3 noMenus
        check screen "the task list lies off the screen" onScreen "$tasks"
        if keysOpening "$tasks" alt+n; then
            task=$NEWEST
            check screen "the task's mask lies off the screen" onScreen "$task"
            typed "Neue Auswahl"
            key ctrl+s
            check store "a new task is not stored with its list key" \
                waitfor 10 holds TASKS $'\t2000TASK *\t2000 *\tNeue Auswahl *\t'
            picture "$task" tasks_mask
            escBack "$task" "$tasks"
        else
            fail "$current: Alt+N opened no mask"
        fi
        ask settle 700 10
        picture "$tasks" tasks_list
        focusOn "$tasks"
        read -r X Y W H <<<"${INSIDE[$tasks]}"
        remember
        xdotool mousemove $((X + 30)) $((Y + 10)) click 1
        until_ 5 someMenus || fail "$current: \"Bearbeiten\" opens no menu"
        key k
        if nextWindows 10 && until_ 5 isActive "$NEWEST"; then
            criteria=$NEWEST
            check popup "a popup menu is left mapped" until_ 3 noMenus
            picture "$criteria" tasks_criteria
            escBack "$criteria" "$tasks"
        else
            fail "$current: \"Bearbeiten\" → \"Kriterien\" opened no window"
        fi
        closeByEsc "$tasks" || fail "$current: the task list does not close"
    else
        fail "$current: Alt+A opened no task list"
    fi
    current="Adressen"
    closeByEsc "$list" || fail "$current: the list does not close"
else
    fail "Adressen: the list does not open"
fi

# The first dunning date of an open item (yyyymmdd) is today.
dunnedToday() {
    [ "$("$oxatool" dbf dump "$(find "$OXA_BASE" -iname "WOPDEB.dbf" -not -ipath "*/deleted/*" | head -1)" \
        --filter "TRIM(RECHNUNG) == '$1'" --expr "DTOS(DAT_MAHN1)" 2>/dev/null | cut -f3-)" = "$(date +%Y%m%d)" ]
}
# The paid amount of an open item is the one given.
paidOn() {
    [ "$("$oxatool" dbf dump "$(find "$OXA_BASE" -iname "WOPDEB.dbf" -not -ipath "*/deleted/*" | head -1)" \
        --filter "TRIM(RECHNUNG) == '$1'" --expr "STR(BEZAHLT, 12, 2)" 2>/dev/null | cut -f3- | tr -d ' ')" = "$2" ]
}
# paidDay INVOICE YYYYMMDD: the payment archive holds a payment of that day on the invoice.
paidDay() {
    "$oxatool" dbf dump "$(find "$OXA_BASE" -iname "WZLGEIN.dbf" -not -ipath "*/deleted/*" | head -1)" \
        --filter "TRIM(RECHNUNG) == '$1'" --expr "DTOS(DATUM)" 2>/dev/null | cut -f3- | grep -qx "$2"
}
# itemIs INVOICE EXPR VALUE: the expression over the open item of that number gives the value.
itemIs() {
    [ "$("$oxatool" dbf dump "$(find "$OXA_BASE" -iname "WOPDEB.dbf" -not -ipath "*/deleted/*" | head -1)" \
        --filter "TRIM(RECHNUNG) == '$1'" --expr "$2" 2>/dev/null | cut -f3-)" = "$3" ]
}
current="Forderungen"
if ! chosen "Forderungen"; then :; elif openNamed "Forderungen"; then
    list=$NEWEST
    # Moved by Down, then to an invoice typed into the search field: the footer shows that item.
    focusOn "$list"
    key Down
    typed "100430"
    key Return
    ask settle 700 10
    picture "$list" openitems_sought
    # "Bearbeiten" (a click on the list's menu bar) → "Manueller Eintrag" (its letter): the dialog of an
    # item entered by hand, the list waiting; a customer typed, then Esc leaves no item behind.
    read -r X Y W H <<<"${INSIDE[$list]}"
    remember
    xdotool mousemove $((X + 30)) $((Y + 10)) click 1
    until_ 5 someMenus || fail "$current: \"Bearbeiten\" opens no menu"
    key m
    if nextWindows 10; then
        manual=$NEWEST
        check active "the dialog is not the active one" until_ 5 isActive "$manual"
        typed "10000"
        picture "$manual" openitems_manual
        closeByEsc "$manual" || fail "$current: the dialog does not close"
        check store "an item cancelled by Esc is left behind" lacks WOPDEB $'\tM$'
    else
        fail "$current: \"Manueller Eintrag\" opened no window"
    fi
    # "Druckausgabe" (Alt+D) → "1. Mahnung" (its key "1"): the form choice of "532_1"; Return prints the
    # letter of the current item 100430 (nothing marked): the print dialog, confirmed by Return, then the
    # file to write (the user's printer defaults say PDF); "Ja" (Return) to the question books the first
    # dunning date on the item.
    for d in "$OXA_BASE/SYSTEM/USER/DEMO" "$OXA_BASE/SYSTEM/USER/DEMO/M0001"; do
        mkdir -p "$d" && printf 'Ziel=PDF\n' >"$d/MAHN1.LST.ausgabe"
    done
    pdf="$work/mahnung.pdf"
    focusOn "$list"
    remember
    key alt+d
    if until_ 5 someMenus && key 1 && nextWindows 10 && titled "Formularauswahl"; then
        choice=$FOUND
        picture "$choice" openitems_dunning_forms
        if keysOpening "$choice" Return; then
            picture "$NEWEST" openitems_dunning_print
            if keysOpening "$NEWEST" Return; then
                key ctrl+a
                typed "$pdf"
                key Return
                check store "the dunning letter is not printed to a PDF" waitfor 20 test -s "$pdf"
                check store "the PDF does not show the letter of 100430" \
                    waitfor 5 sh -c "pdftotext '$pdf' - | grep -q 'Zahlungserinnerung' && pdftotext '$pdf' - | grep -q '100430'"
                if nextWindows 10; then
                    picture "$NEWEST" openitems_dunning_book
                    key Return
                    check store "the first dunning of 100430 is not booked today" waitfor 10 dunnedToday 100430
                else
                    fail "$current: no question whether to book the letter"
                fi
            else
                fail "$current: the print dialog asked for no file"
            fi
        else
            fail "$current: the form choice printed nothing"
        fi
        isGone "$choice" || closeByEsc "$choice" || fail "$current: the form choice does not close"
    else
        fail "$current: \"Druckausgabe\" → \"1. Mahnung\" opened no form choice"
    fi
    # The payment mask (Return on the list's item 100458): 100 typed over the marked amount, the day typed
    # over the one shown ("am :", Shift+Tab from the amount marks it whole), Tab back and Return posts it;
    # "Nein" to settling the item and "Nein" to booking the difference: the item keeps a rest.
    focusOn "$list"
    typed "100458"
    key Return
    ask settle 700 10
    remember
    key Return
    if nextWindows 10; then
        pay=$NEWEST
        check active "the payment mask is not the active one" until_ 5 isActive "$pay"
        typed "100"
        key shift+Tab
        typed "03.11.2026"
        key Tab
        picture "$pay" openitems_payment
        remember
        key Return
        if nextWindows 10; then
            key n
            if nextWindows 10; then
                key n
            fi
        fi
        check store "the payment of 100 on 100458 is not posted" waitfor 10 paidOn 100458 100.00
        check store "the payment's day typed over is not the day stored" waitfor 10 paidDay 100458 20261103
        ask settle 700 10
        picture "$list" openitems_paid
    else
        fail "$current: Return on the list opened no payment mask"
    fi
    # "Bearbeiten" (Alt+B on the list) and an entry by its letter, with the list on an item.
    editEntry() {
        focusOn "$list"
        typed "$1"
        key Return
        ask settle 700 10
        remember
        key alt+b
        until_ 5 someMenus || fail "$current: \"Bearbeiten\" opens no menu"
        key "$2"
    }
    # "Konditionen" on 100458: the dialog starts in the net days, typed over and left by Tab; Esc writes
    # them and closes it.
    editEntry 100458 k
    # The title keeps its trailing blank ("Konditionen ").
    if nextWindows 10 && [[ "${TITLE[$NEWEST]}" == Konditionen* ]]; then
        terms=$NEWEST
        check active "the terms dialog is not the active one" until_ 5 isActive "$terms"
        key Home shift+End Delete
        typed "45"
        key Tab
        picture "$terms" openitems_terms
        closeByEsc "$terms" || fail "$current: the terms dialog does not close"
        check store "the net days of 100458 are not stored" waitfor 10 itemIs 100458 "STR(NETTO, 3)" " 45"
    else
        fail "$current: \"Konditionen\" opened no dialog"
    fi
    # "OP sperren" on 100412: a reason typed into the field the dialog starts in, left by Tab; Esc writes it.
    editEntry 100412 o
    if nextWindows 10 && titled "OP sperren"; then
        block=$FOUND
        check active "the block dialog is not the active one" until_ 5 isActive "$block"
        typed "Reklamation"
        key Tab
        picture "$block" openitems_block
        closeByEsc "$block" || fail "$current: the block dialog does not close"
        check store "the reason of the block of 100412 is not stored" \
            waitfor 10 itemIs 100412 "TRIM(GESPERRTB)" "Reklamation"
    else
        fail "$current: \"OP sperren\" opened no dialog"
    fi
    # 100430 (Schäfer pays by direct debit) marked by Shift+Down, "Lastschrift übernehmen": "Ja" (Return)
    # to the question, Return to the message that it is done; the item is in the payment set.
    focusOn "$list"
    typed "100430"
    key Return
    ask settle 700 10
    key shift+Down
    editEntry 100430 l
    if nextWindows 10; then
        picture "$NEWEST" openitems_direct_debit_ask
        remember
        key Return
        if nextWindows 10; then
            key Return
        fi
        check store "100430 is not in the direct-debit set" waitfor 10 holds ZVDETAUF "100430"
    else
        fail "$current: \"Lastschrift übernehmen\" asked nothing"
    fi
    # "Zahlungsarchiv" on 100458: the archive beside the list shows the payment posted above.
    editEntry 100458 z
    if nextWindows 10 && titled "Zahlungsarchiv"; then
        archive=$FOUND
        check active "the payment archive is not the active one" until_ 5 isActive "$archive"
        ask settle 700 10
        picture "$archive" openitems_payment_archive
        closeByEsc "$archive" || fail "$current: the payment archive does not close"
    else
        fail "$current: \"Zahlungsarchiv\" opened no window"
    fi
    closeByEsc "$list" || fail "$current: the list does not close"
else
    fail "Forderungen: the list does not open"
fi

# The article of a number as the expressions give it: "ARTNR<TAB>expr…" of the rows of table WARTIKEL.
article() {
    local nr=$1 e args=()
    shift
    for e in "$@"; do args+=(--expr "$e"); done
    "$oxatool" dbf dump "$(find "$OXA_BASE" -iname "WARTIKEL.dbf" -not -ipath "*/deleted/*" | head -1)" \
        --filter "TRIM(ARTNR) == '$nr'" "${args[@]}" 2>/dev/null | cut -f3-
}
articleIs() { [ "$(article "$1" "$2")" = "$3" ]; }

# A window of the article list's menu "Auswertungen" (the entry's key): on the screen, a click on "Neu"
# makes a row whose cells take the steps ("key:NAME" a key, anything else typed), and the row appears in its table
# (a line of the dump matching the pattern); Esc ends the editing; its picture, then Esc. Another list's menu: list and menuKey (its key) set.
# Sends the steps to the focused window: "key:NAME" a key, anything else typed.
playSteps() {
    local step
    for step in "$@"; do
        if [[ $step == key:* ]]; then
            key "${step#key:}"
            ask settle 500 10
        else
            typed "$step"
        fi
    done
}
cellRowByKeys() {
    local entry=$1 table=$2 pattern=$3 what=$4 name=$5 w
    shift 5
    if keysOpening "$list" ${menuKey:-alt+w} "$entry"; then
        w=$NEWEST
        check screen "\"${TITLE[$w]}\" lies off the screen: ${FRAME[$w]}" onScreen "$w"
        # The bar's first button, "Neu" (below the window's menu bar when it has one: barTop).
        read -r X Y W H <<<"${INSIDE[$w]}"
        xdotool mousemove $((X + 18)) $((Y + ${barTop:-18})) click 1
        ask settle 500 10
        playSteps "$@"
        check store "$what is not stored" waitfor 10 holds "$table" "$pattern"
        # The first Esc ends the cell's editing, the second closes the window.
        key Escape
        ask settle 500 10
        picture "$w" "$name"
        closeByEsc "$w" || fail "$current: the window does not close"
    else
        fail "$current: the menu opened no window"
    fi
}

current="Artikel"
if ! chosen "Artikel"; then :; elif openNamed "Artikel"; then
    list=$NEWEST
    # Search: the article number typed into the list (it goes into the search field) and Enter; Alt+M, right
    # after the search, opens the article mask of the row found, with the focus in the stock of warehouse 1,
    # typed over.
    focusOn "$list"
    typed "1005"
    key Return
    ask settle 700 10
    picture "$list" articles_found
    if keysOpening "$list" alt+m; then
        mask=$NEWEST
        check screen "the article mask lies off the screen: ${FRAME[$mask]}" onScreen "$mask"
        # A number field is cleared from the caret to its end (Ctrl+Y) before the new number is typed.
        key Home ctrl+y
        typed "4321"
        key ctrl+s
        check store "a changed stock is not stored" waitfor 10 articleIs 1005 "STR(BESTAND, 7)" "   4321"
        picture "$mask" articles_mask
        # The second page by Ctrl+Tab.
        key ctrl+Tab
        ask settle 500 10
        picture "$mask" articles_mask_more
        escBack "$mask" "$list"
    else
        fail "$current: Alt+M after the search opened no record mask"
    fi
    # "Auswertungen" → "Parameter" → "Steuerparameter": the tax parameters of the article, the focus on
    # the last box ("Lagerverwaltung"), cleared by Space and saved.
    current="Artikel/Steuerparameter"
    if keysOpening "$list" alt+w p s; then
        tax=$NEWEST
        check screen "the tax parameters lie off the screen: ${FRAME[$tax]}" onScreen "$tax"
        picture "$tax" articles_tax_parameters
        key space
        key ctrl+s
        check store "a cleared switch is not stored" waitfor 10 articleIs 1005 "LAGER" "N"
        closeByEsc "$tax"
    else
        fail "$current: the menu opened no window"
    fi
    # "Bearbeiten" → "Bestand je Lieferant" (its key "j"): the supplier's number typed, Enter; the forms of the stock
    # list follow (closed by Esc).
    current="Artikel/Bestand je Lieferant"
    if keysOpening "$list" alt+b j; then
        supplier=$NEWEST
        check screen "the supplier dialog lies off the screen: ${FRAME[$supplier]}" onScreen "$supplier"
        typed "70001"
        picture "$supplier" articles_stock_supplier
        if keysOpening "$supplier" Return; then
            closeByEsc "$NEWEST"
        else
            fail "$current: Enter opened no form choice"
        fi
        check gone "the supplier dialog stays open" until_ 5 isGone "$supplier"
    else
        fail "$current: the menu opened no window"
    fi
    # "Auswertungen" → "Sonderverkäufe": the special sales of the article as a child of the list; "Neu"
    # makes a sale dated today with its date cell open; Tab leaves it for the quantity, typed and stored.
    current="Artikel/Sonderverkäufe"
    # The special sales show the author list's menu "Autor" (both take menu "300").
    barTop=40 cellRowByKeys s WAAUSV $'\t0000000204\t[0-9]\{8\}\t25\t' "a typed quantity of a special sale" \
        articles_special_sales key:Tab 25 key:Return
    # "Auswertungen" → "Artikel-Sets": the components of the article; "Neu" opens the number cell of a new
    # row, a number typed and Return store the component with its identity.
    current="Artikel/Artikel-Sets"
    cellRowByKeys a WARTSETS $'\t0000000204\t0000000202\t1002\t' "a typed component" articles_sets 1002 key:Return
    # "Auswertungen" → "Autoren": the authors of the article; "Neu" (Alt+N) opens the record mask of a new
    # author row with the focus in the author field: the author's number and a percentage typed, saved.
    # The author list's menu "Autor" opens beside it the author's statements ("Neu" makes the statement of
    # the previous year, saved), the royalty scale and the advances (rows typed into their cells).
    current="Artikel/Autoren"
    if keysOpening "$list" alt+w o; then
        authors=$NEWEST
        check screen "the author list lies off the screen: ${FRAME[$authors]}" onScreen "$authors"
        if keysOpening "$authors" alt+n; then
            mask=$NEWEST
            typed "50001"
            key Tab
            typed "12"
            key ctrl+s
            check store "a new author row is not stored" waitfor 10 holds WAAUTOR $'\t0000000204\t0000000107\t50001\t'
            picture "$mask" articles_author_mask
            closeByEsc "$mask"
        else
            fail "$current: Alt+N opened no record mask"
        fi
        picture "$authors" articles_authors
        current="Artikel/Autor Abrechnungen"
        if keysOpening "$authors" alt+a a; then
            statements=$NEWEST
            check screen "the statements lie off the screen: ${FRAME[$statements]}" onScreen "$statements"
            if keysOpening "$statements" alt+n; then
                mask=$NEWEST
                key ctrl+s
                check store "a new statement is not stored" waitfor 10 holds WARTAB \
                    $'\t0000000204\t0000000107\t'"$(($(date +%Y) - 1))"$'\t'
                picture "$mask" articles_author_statement_mask
                closeByEsc "$mask"
            else
                fail "$current: Alt+N opened no record mask"
            fi
            # "Abrechnung" → "Abrechnung drucken" (Alt+A, d): the form choice of the royalty statement;
            # Return on its form opens the print dialog with the preview ticked (the article prints start
            # with it), Return shows the statement; Esc closes the preview, then the form choice.
            current="Artikel/Honorarabrechnung"
            if keysOpening "$statements" alt+a d && titled "Formularauswahl"; then
                choice=$FOUND
                previewFrom "$choice" articles_royalty_preview articles_royalty_dialog
            else
                fail "$current: the menu opened no form choice"
            fi
            current="Artikel/Autor Abrechnungen"
            picture "$statements" articles_author_statements
            closeByEsc "$statements" || fail "$current: the window does not close"
        else
            fail "$current: the menu opened no window"
        fi
        articleList=$list
        list=$authors
        current="Artikel/Autor Prozente"
        menuKey=alt+a cellRowByKeys p WARTAP $'\t0000000204\t0000000107\t3000\t' "a typed quantity of the royalty scale" \
            articles_author_scale 3000 key:Return
        current="Artikel/Autor Vorschuss"
        menuKey=alt+a cellRowByKeys v WARTAV $'\t0000000204\t0000000107\t750\(\.00\)*\t' "a typed advance" \
            articles_author_advances 750 key:Return
        list=$articleList
        current="Artikel/Autoren"
        closeByEsc "$authors" || fail "$current: the window does not close"
    else
        fail "$current: the menu opened no window"
    fi
    # The read views of "Auswertungen" on the article 1001 (found by its number): each on the screen as the
    # list's child, Down moves in its rows, its picture, Esc closes it.
    focusOn "$list"
    typed "1001"
    key Return
    ask settle 700 10
    readView() {
        local name=$1 w
        current="Artikel/$name"
        shift
        if keysOpening "$list" alt+w "$@"; then
            w=$NEWEST
            check screen "\"${TITLE[$w]}\" lies off the screen: ${FRAME[$w]}" onScreen "$w"
            key Down
            ask settle 500 10
            picture "$w" "articles_view_$name"
            closeByEsc "$w" || fail "$current: the window does not close"
        else
            fail "$current: the menu opened no window"
        fi
    }
    readView archive h
    readView customer_prices k p
    readView reservations r
    readView delivery_lines l
    readView purchase_orders b
    readView receipts w
    # The monthly sales windows of the article: amounts, and the quantities of its free copies.
    readView sales u
    readView free_copies f
    # "Auswertungen" → "Sprachtexte", "Preisgruppen", "Lieferanten": the article's language texts, prices per
    # price list and suppliers beside the list; "Neu" (Alt+N) brings the record mask up with the focus in its
    # first field, where the steps go (a language or price list typed into its combo box, the supplier's
    # number into its field); Ctrl+S stores the row; pictures of the mask and the list, each closed by Esc.
    maskRowByKeys() {
        local entry=$1 table=$2 pattern=$3 what=$4 name=$5 w m
        shift 5
        current="Artikel/$name"
        if keysOpening "$list" alt+w "$entry"; then
            w=$NEWEST
            check screen "\"${TITLE[$w]}\" lies off the screen: ${FRAME[$w]}" onScreen "$w"
            if keysOpening "$w" alt+n; then
                m=$NEWEST
                check screen "\"${TITLE[$m]}\" lies off the screen: ${FRAME[$m]}" onScreen "$m"
                playSteps "$@"
                key ctrl+s
                check store "$what is not stored" waitfor 10 holds "$table" "$pattern"
                picture "$m" "articles_${name}_mask"
                closeByEsc "$m" || fail "$current: the record mask does not close"
            else
                fail "$current: Alt+N opened no record mask"
            fi
            picture "$w" "articles_$name"
            closeByEsc "$w" || fail "$current: the window does not close"
        else
            fail "$current: the menu opened no window"
        fi
    }
    maskRowByKeys t WTXTSP $'\t0000000201\t[A-Z]\{3\}\tGreetings' "a language text" language_texts \
        DEU key:Tab Greetings key:Tab
    maskRowByKeys g WARTPRGR $'\t0000000201\t1\t14.90' "a price-list price" price_groups \
        1 key:Tab key:Home key:ctrl+y 14,90 key:Tab
    maskRowByKeys i WARTLIEF $'\t0000000201\t0000000105\t' "a supplier of the article" suppliers 70001 key:Tab
    # "Auswertungen" → "Pressungen" (e): the pressings of 1001 beside the list (its menu has no entries yet);
    # "Neu" opens the remark cell of a new row of kind "P", typed and stored with Return.
    current="Artikel/Pressungen"
    cellRowByKeys e PKOSTEN $'\t0000000201\tP\t.*Erstpressung' "a typed pressing" articles_pressings \
        Erstpressung key:Return
    # "Auswertungen" → "Produktionskosten" (d): the production costs of 1001; "Neu" (Alt+N) brings the record
    # mask up with the focus in the supplier field: the supplier's number typed, Ctrl+S stores the row. The
    # window stays open for "Bearbeiten" → "Produktionskosten drucken" (Alt+B, k): Return on its form opens
    # the print dialog with the preview ticked, Return shows the list; Esc closes the preview, then the form
    # choice, then the window.
    current="Artikel/Produktionskosten"
    if keysOpening "$list" alt+w d; then
        costs=$NEWEST
        check screen "the production costs lie off the screen: ${FRAME[$costs]}" onScreen "$costs"
        if keysOpening "$costs" alt+n; then
            mask=$NEWEST
            typed "70001"
            key Tab
            key ctrl+s
            check store "a production cost is not stored" waitfor 10 holds PKOSTEN $'\t0000000201\tS\t.*0000000105'
            picture "$mask" articles_production_cost_mask
            closeByEsc "$mask" || fail "$current: the record mask does not close"
        else
            fail "$current: Alt+N opened no record mask"
        fi
        picture "$costs" articles_production_costs
        current="Artikel/Produktionskosten drucken"
        if keysOpening "$list" alt+b k && titled "Formularauswahl"; then
            choice=$FOUND
            previewFrom "$choice" articles_production_costs_preview
        else
            fail "$current: the menu opened no form choice"
        fi
        current="Artikel/Produktionskosten"
        closeByEsc "$costs" || fail "$current: the window does not close"
    else
        fail "$current: the menu opened no window"
    fi
    # "Bearbeiten" → "Bestandsliste" (Alt+B, b): the date dialog with today's date while the list waits; Return
    # takes the date, Return on the stock list's form opens the print dialog, a click ticks "Vorschau" (at the
    # left of the dialog, below "Aktuelle Ausgabe"; the choice stays for the next list print), Return shows
    # the list; Esc closes the preview, then the form choice.
    current="Artikel/Bestandsliste"
    if keysOpening "$list" alt+b b; then
        dialog=$NEWEST
        check screen "the stock-list dialog lies off the screen: ${FRAME[$dialog]}" onScreen "$dialog"
        picture "$dialog" articles_stock_list_dialog
        if keysOpening "$dialog" Return && titled "Formularauswahl"; then
            choice=$FOUND
            previewFrom "$choice" articles_stock_list_preview articles_stock_list_print tick
        else
            fail "$current: Return in the date dialog opened no form choice"
            closeByEsc "$dialog" || fail "$current: the dialog does not close"
        fi
    else
        fail "$current: the menu opened no dialog"
    fi
    # "Bearbeiten" → "Lagerumbuchungen" (Alt+B, u): the stock transfer of the list's article (1001) with the
    # focus in the in quantity of warehouse 1: 5 typed, Tab stores it and the new stock (1,255); Esc closes.
    current="Artikel/Lagerumbuchungen"
    if keysOpening "$list" alt+b u; then
        transfer=$NEWEST
        check screen "the stock transfer lies off the screen: ${FRAME[$transfer]}" onScreen "$transfer"
        typed "5"
        key Tab
        check store "a typed transfer is not stored" waitfor 10 articleIs 1001 "STR(BESTANDZ, 7) + STR(BESTANDN, 7)" \
            "      5   1255"
        picture "$transfer" articles_stock_transfer
        closeByEsc "$transfer" || fail "$current: the window does not close"
    else
        fail "$current: the menu opened no window"
    fi
    current="Artikel"
    closeByEsc "$list" || fail "$current: the list does not close"
else
    fail "Artikel: the list does not open"
fi

# invoiceShowsItsTotals PDF: the last invoice's printed footer shows the totals its stored lines give,
# worked out here: per VAT class the class's gross divided out once and rounded to the cent, its VAT the
# rest, each VAT row with its class's rate (a document without VAT: the amounts as they are); the net is
# the classes' nets, the gross their sum; each discount stage a rounded percentage of the gross. Amounts
# as the form writes them (1.234,56).
invoiceShowsItsTotals() {
    local head rates text nr vat pct1 pct2 freight pattern
    head=$("$oxatool" eval --base "$OXA_BASE" "(NeUse('Wrech'), DbGoBottom(), TRIM(RECHNUNG) + ' ' + \
LEFT(MITMWST, 1) + ' ' + LTRIM(STR(SKTO1PCT, 7, 2)) + ' ' + LTRIM(STR(SKTO2PCT, 7, 2)) + ' ' + \
LTRIM(STR(VERSANDDM, 12, 2)))" 2>/dev/null)
    rates=$("$oxatool" eval --base "$OXA_BASE" \
        "(NeUse('MValues'), LTRIM(STR(MWST_1, 7, 2)) + ' ' + LTRIM(STR(MWST_2, 7, 2)))" 2>/dev/null)
    read -r nr vat pct1 pct2 freight <<<"$head"
    [ -n "$nr" ] && [ -n "$rates" ] || { echo "no invoice or no rates: '$head' '$rates'"; return 1; }
    # Freight would add its own share per class; the demo invoice carries none.
    [ "$freight" = "0.00" ] || { echo "the invoice carries freight $freight"; return 1; }
    text=$(pdftotext -layout "$1" - 2>/dev/null)
    while IFS= read -r pattern; do
        grep -qE -- "$pattern" <<<"$text" || { echo "not on the invoice: $pattern"; return 1; }
    done < <("$oxatool" dbf dump "$(find "$OXA_BASE" -iname "WPOSTEN.dbf" -not -ipath "*/deleted/*" | head -1)" \
        --filter "TRIM(NUMMER) == 'R$nr' .AND. !EMPTY(ARTNR)" \
        --expr "LTRIM(STR(GESAMT, 12, 2)) + ' ' + LTRIM(STR(MWST, 3))" 2>/dev/null | cut -f3- |
        awk -v rates="$rates" -v vat="$vat" -v p1="$pct1" -v p2="$pct2" '
        function money(c,   s, i, g) {
            s = (c < 0 ? "-" : ""); c = (c < 0 ? -c : c)
            i = int(c / 100); g = ""
            while (i >= 1000) { g = sprintf(".%03d", i % 1000) g; i = int(i / 1000) }
            return s i g "," sprintf("%02d", c % 100)
        }
        function half(x) { return x < 0 ? -int(-x + 0.5) : int(x + 0.5) }
        BEGIN { split(rates, r, " ") }
        { c = half($1 * 100); code = $2
          k = (code == 1 || code == 8) ? 1 : (code == 2 || code == 9) ? 2 : (code == 0) ? 0 : -1
          if (vat != "J") k = (k < 0 ? 0 : k)
          if (k >= 0) gross[k] += c }
        END {
            for (k = 0; k <= 2; k++) { net[k] = gross[k]; tax[k] = 0 }
            if (vat == "J")
                for (k = 1; k <= 2; k++) { net[k] = half(gross[k] * 100 / (100 + r[k])); tax[k] = gross[k] - net[k] }
            n = net[0] + net[1] + net[2]; g = n + tax[1] + tax[2]
            print "Summe netto +" money(n) " *$"
            if (vat == "J" && net[0] != 0) print "davon steuerfrei +" money(net[0]) " *$"
            for (k = 1; k <= 2; k++)
                if (tax[k] != 0) {
                    rate = sprintf("%.1f", r[k]); sub(/\./, ",", rate)
                    print "Umsatzsteuer " rate " % auf " money(net[k]) " +" money(tax[k]) " *$"
                }
            print "Rechnungsbetrag EUR +" money(g) " *$"
            s1 = half(g * p1 / 100); s2 = half(g * p2 / 100)
            if (s1 != 0) print "abzüglich " money(s1) " Skonto +" money(g - s1) " *$"
            if (s2 != 0) print "abzüglich " money(s2) " Skonto +" money(g - s2) " *$"
        }')
}

# leftUntouched TABLE MASK WHAT: in the document list $list, "Neu" (Alt+N) brings the mask up with a new
# document; Esc closes it, and the document nobody typed into goes with it (its number back to the range).
leftUntouched() {
    local table=$1 title=$2 what=$3 documents
    documents=$(rows "$table" | grep -cP '^\d+\t \t')
    if keysOpening "$list" alt+n && titled "$title"; then
        local untouched=$FOUND
        key Escape
        check esc "Esc does not close the mask of a new $what" until_ 5 isGone "$untouched"
        sameCount() { (($(rows "$table" | grep -cP '^\d+\t \t') == documents)); }
        check store "Alt+N and Esc leave an empty $what" waitfor 10 sameCount
    else
        fail "$current: \"Neu\" opened no mask for a new $what"
    fi
}

# An invoice by keys, for the demo's private customer 20003 (Böhm; invoices refuse the bookshops' numbers
# below 20000). "Belege" → "Rechnungen" opens the list with its line
# editor; "Neu" (Alt+N) and Esc leave no invoice; "Neu" (Alt+N) numbers an invoice and brings its mask up with the focus in the customer field,
# where the number is typed; in the line editor "Neu" (Alt+N) opens the article cell of a new line, the
# article is typed with Return, Esc leaves the quantity cell that follows; twice. The header and both lines
# are in their tables; pictures of the three windows; printed, posted (the list then lacks it); Esc closes
# the list and its windows with it.
current="Belege/Rechnungen"
if ! chosen "Rechnungen"; then :; elif openNamed "Rechnungen"; then
    list="" lines=""
    for w in "${OPENED[@]}"; do
        case "${TITLE[$w]}" in
        Rechnungen) list=$w ;;
        "Posten Rechnungen") lines=$w ;;
        esac
    done
    if [ -n "$list" ] && [ -n "$lines" ]; then
        # The lines beside the list leave its first columns (number, date) and its footer's labels and values
        # in sight: the list's first 250 pixels.
        leavesListStart() {
            local lx ly lw lh x y w h
            read -r lx ly lw lh <<<"${FRAME[$2]}"
            read -r x y w h <<<"${INSIDE[$1]}"
            ((lx >= x + 250 || lx + lw <= x || ly >= y + h || ly + lh <= y))
        }
        check cover "the lines at ${FRAME[$lines]} cover the start of the list at ${INSIDE[$list]}" leavesListStart "$list" "$lines"
        leftUntouched WRECH "Maske Rechnungen" invoice
        # The mask comes up with the new invoice.
        if keysOpening "$list" alt+n && titled "Maske Rechnungen"; then
            mask=$FOUND
            typed "20003"
            key Tab
            check store "the invoice's customer is not stored" waitfor 10 holds WRECH $'\t20003\t'
            # Each line: "Neu" (Alt+N) opens its article cell; the number, Enter, takes the article; Tab goes
            # on to the quantity (over the text); the quantity, Enter, ends the line.
            for line in 1001:2 1002:3; do
                article=${line%:*} quantity=${line#*:}
                focusOn "$lines"
                key alt+n
                ask settle 500 10
                typed "$article"
                key Return
                ask settle 500 10
                key Tab
                ask settle 500 10
                typed "$quantity"
                key Return
                ask settle 500 10
                key Escape
                ask settle 500 10
                # NUMMER, LPOSITION, ARTNR, DATAREFNRA, TEXT, PTEXT, EINHEIT, one more, MENGE
                check store "the invoice line of $article with quantity $quantity is not stored" waitfor 10 \
                    holds WPOSTEN $'\tR[0-9]*\t[^\t]*\t'"$article"$'\t[^\t]*\t[^\t]*\t[TF]\t[^\t]*\t[^\t]*\t'"$quantity"$'\\.00\t'
            done
            for w in list mask lines; do
                focusOn "${!w}"
                picture "${!w}" "invoices_$w"
            done
            # The invoice to the preview from the list's print menu: Alt+D runs its one entry, the form
            # choice of "551"; Return on the first form (the invoice), the print dialog (the user's printer
            # defaults say preview) confirmed by Return: the invoice on the screen, pictured; Esc closes it
            # and "Nein" (n) answers the question whether to post what was shown.
            for d in "$OXA_BASE/SYSTEM/USER/DEMO" "$OXA_BASE/SYSTEM/USER/DEMO/M0001"; do
                mkdir -p "$d" && printf 'Ziel=PRV\n' >"$d/RECHNUNG.LST.ausgabe"
            done
            if keysOpening "$list" alt+d && titled "Formularauswahl"; then
                choice=$FOUND
                if keysOpening "$choice" Return; then
                    picture "$NEWEST" invoices_preview_dialog
                    if keysOpening "$NEWEST" Return; then
                        preview=$NEWEST
                        picture "$preview" invoices_preview
                        closeByEsc "$preview" || fail "$current: the invoice's preview does not close"
                        if until_ 10 titledEnding "Verbuchen"; then
                            focusOn "$FOUND" && key n
                            check store "the invoice shown in the preview is posted" waitfor 5 holds WRECH $'\t20003\t'
                        fi
                    else
                        fail "$current: the print dialog showed no preview of the invoice"
                    fi
                else
                    fail "$current: the form choice printed nothing to the preview"
                fi
                ask settle 700 10
                isGone "$choice" || closeByEsc "$choice" || fail "$current: the form choice does not close"
            else
                fail "$current: Alt+D opened no form choice for the preview"
            fi
            # Then printed to a file: the same menu and form, the print dialog confirmed by Return, then
            # the file to write (the user's printer defaults say PDF), named and confirmed. The PDF holds
            # the invoice with its gross total as the header sums it.
            for d in "$OXA_BASE/SYSTEM/USER/DEMO" "$OXA_BASE/SYSTEM/USER/DEMO/M0001"; do
                mkdir -p "$d" && printf 'Ziel=PDF\n' >"$d/RECHNUNG.LST.ausgabe"
            done
            pdf="$work/rechnung.pdf"
            if keysOpening "$list" alt+d && titled "Formularauswahl"; then
                choice=$FOUND
                picture "$choice" invoices_forms
                if keysOpening "$choice" Return; then
                    picture "$NEWEST" invoices_print
                    if keysOpening "$NEWEST" Return; then
                        key ctrl+a
                        typed "$pdf"
                        key Return
                        check store "the invoice is not printed to a PDF" waitfor 20 test -s "$pdf"
                        gross=$("$oxatool" eval --base "$OXA_BASE" \
                            "(NeUse('Wrech'), DbGoBottom(), LTrim(Str(FieldGet(FieldPos('SUMME')), 12, 2)))" 2>/dev/null)
                        gross=${gross//./,}
                        check store "the PDF does not show the invoice with its total $gross" \
                            waitfor 5 sh -c "pdftotext '$pdf' - | grep -q 'Rechnung Nr. ' && pdftotext '$pdf' - | grep -qF '$gross'"
                        # Net, VAT per rate, gross and discounts as the stored lines give them.
                        check store "the invoice's totals are not printed as its lines give them" \
                            invoiceShowsItsTotals "$pdf"
                        # Then asked to post what was printed (1517) and to post the invoices (2500), both
                        # answered "Ja": the invoice leaves the list for the archive, with its open item.
                        # A message box's title is its heading after a blank (the administrator's with its number).
                        if until_ 20 titledEnding "Verbuchen"; then
                            picture "$FOUND" invoices_post_question
                            focusOn "$FOUND" && key Return
                            if until_ 10 titledEnding "Rechnungen verbuchen"; then
                                focusOn "$FOUND" && key Return
                                check store "the posted invoice stays in the list" waitfor 20 lacks WRECH $'\t20003\t'
                                check store "the posted invoice is not in the archive" waitfor 10 holds WHRECH $'\t20003\t'
                                check store "the posted invoice has no open item" waitfor 10 holds WOPDEB $'\t20003\t'
                                picture "$list" invoices_posted
                            else
                                fail "$current: posting the printed invoice asked nothing"
                            fi
                        else
                            fail "$current: the print did not offer to post the invoice"
                        fi
                    else
                        fail "$current: the print dialog asked for no file"
                    fi
                else
                    fail "$current: the form choice printed nothing"
                fi
                isGone "$choice" || closeByEsc "$choice" || fail "$current: the form choice does not close"
            else
                fail "$current: Alt+D opened no form choice"
            fi
            # A second invoice in the same list: "Neu" (Alt+N) again, the customer typed; the line window
            # brought to the front as by a click on its title, Return on its empty row opens the article
            # cell of a new line (once only Alt+N did), which takes an article and a quantity.
            current="Belege/Rechnungen (zweite)"
            # The first invoice's mask (its title is gone with the posted invoice) is closed first.
            ask snap
            isShown "$mask" && closeByEsc "$mask"
            if keysOpening "$list" alt+n; then
                picture "$NEWEST" invoices_second_mask
                typed "20003"
                key Tab
                check store "the second invoice's customer is not stored" waitfor 10 holds WRECH $'\t20003\t'
                ask snap
                # A line window that went with the first invoice comes back by "Bearbeiten" → "Posten".
                isShown "$lines" || { keysOpening "$list" alt+b p && titled "Posten Rechnungen" && lines=$FOUND; }
                if focusOn "$lines"; then
                    key Return
                    ask settle 500 10
                    picture "$lines" invoices_second_return
                    typed "1001"
                    key Return
                    ask settle 500 10
                    key Tab
                    ask settle 500 10
                    typed "4"
                    key Return
                    ask settle 500 10
                    key Escape
                    ask settle 500 10
                    check store "Return on the empty line row of the second invoice opened no new line" waitfor 10 \
                        holds WPOSTEN $'\tR[0-9]*\t[^\t]*\t1001\t[^\t]*\t[^\t]*\t[TF]\t[^\t]*\t[^\t]*\t4\\.00\t'
                    picture "$lines" invoices_second_lines
                else
                    fail "$current: the line window does not come to the front"
                fi
            else
                fail "$current: \"Neu\" opened no mask for a second invoice"
            fi
            current="Belege/Rechnungen"
        else
            fail "$current: \"Neu\" opened no invoice mask"
        fi
        closeByEsc "$list" || fail "$current: the list does not close"
        check esc "windows stay after their list" until_ 5 noneLeft
    else
        fail "$current: list and line editor are not both there: $(for w in "${OPENED[@]}"; do printf '"%s" ' "${TITLE[$w]}"; done)"
        for w in "${OPENED[@]}"; do isGone "$w" || closeByEsc "$w"; done
    fi
else
    fail "Rechnungen: the list does not open"
fi

# The invoice archive: "Belege" → "Rechnungsarchiv" lists the posted documents; "Bearbeiten" (Alt+B) →
# "Posten" opens the lines of the current one; "Druck" (Alt+D) reprints it to the preview; "Bearbeiten" → "Gutschrift zur Rechnung" asks (answered "Ja")
# and makes a credit note in the credit-note list, which says so; pictures of the archive and its lines;
# Esc closes the archive with its lines.
current="Belege/Rechnungsarchiv"
if ! chosen "Rechnungsarchiv"; then :; elif openNamed "Rechnungsarchiv"; then
    archive=$NEWEST
    if [ "${TITLE[$archive]}" = "Rechnungsarchiv" ]; then
        picture "$archive" archive
        if keysOpening "$archive" alt+b p && titled "Posten Rechnungen"; then
            picture "$FOUND" archive_lines
        else
            fail "$current: Bearbeiten -> Posten opened no lines"
        fi
        # Druck (Alt+D) → "Nachdruck" (n): the form choice of "2545"; Return on the form, the print dialog
        # with "Vorschau" ticked, Return: the current document again, marked as a copy.
        if keysOpening "$archive" alt+d n && titled "Formularauswahl"; then
            previewFrom "$FOUND" archive_reprint_preview archive_reprint_dialog tick
        else
            fail "$current: Druck -> Nachdruck opened no form choice"
        fi
        # Druck → "Rechnungsliste" (r): the forms of the invoice list; Esc closes the choice.
        if keysOpening "$archive" alt+d r && titled "Formularauswahl"; then
            picture "$FOUND" archive_invoice_list_forms
            closeByEsc "$FOUND" || fail "$current: the form choice of the invoice list does not close"
        else
            fail "$current: Druck -> Rechnungsliste opened no form choice"
        fi
        focusOn "$archive"
        remember
        key alt+b g
        if until_ 10 titledEnding "Gutschrift"; then
            picture "$FOUND" archive_credit_question
            focusOn "$FOUND" && key Return
            ask settle 500 10
            if until_ 10 titledEnding "Gutschrift"; then
                focusOn "$FOUND" && key Return
            fi
            check store "no credit note was made from the archive" waitfor 10 holds WGUT .
        else
            fail "$current: Bearbeiten -> Gutschrift zur Rechnung asked nothing"
        fi
        closeByEsc "$archive" || fail "$current: the archive does not close"
        check esc "windows stay after the archive" until_ 5 noneLeft
    else
        fail "$current: the archive is not the window opened: ${TITLE[$archive]}"
        isGone "$archive" || closeByEsc "$archive"
    fi
else
    fail "Rechnungsarchiv: the archive does not open"
fi

# A delivery note by keys: "Belege" → "Lieferscheine" opens the list with its line editor; "Neu" (Alt+N)
# and Esc leave no note; "Neu" (Alt+N) numbers a note and brings its mask up with the focus in the customer field; a line as in the invoice.
# Druck (Alt+D) pops up its two entries: "Lieferscheine" (L) opens the form choice of "520", whose Return
# prints the note to a PDF; "Speditionsauftrag" (S) opens the freight order with its proposals, Return
# confirms it and the form choice of "520F" prints it; the note is made an invoice, a second one posted.
# Esc closes the list and its windows with it.
current="Belege/Lieferscheine"
if ! chosen "Lieferscheine"; then :; elif openNamed "Lieferscheine"; then
    list="" lines=""
    for w in "${OPENED[@]}"; do
        case "${TITLE[$w]}" in
        Lieferscheine) list=$w ;;
        "Posten Lieferscheine") lines=$w ;;
        esac
    done
    if [ -n "$list" ] && [ -n "$lines" ]; then
        leftUntouched WLSCH "Maske Lieferscheine" note
        if keysOpening "$list" alt+n && titled "Maske Lieferscheine"; then
            mask=$FOUND
            typed "10001"
            key Tab
            check store "the note's customer is not stored" waitfor 10 holds WLSCH $'\t10001\t'
            focusOn "$lines"
            key alt+n
            ask settle 500 10
            typed "1001"
            key Return
            ask settle 500 10
            key Escape
            ask settle 500 10
            check store "the note's line is not stored" waitfor 10 holds WPOSTEN $'\tL[0-9]*\t.*\t1001\t'
            for w in list mask lines; do
                focusOn "${!w}"
                picture "${!w}" "deliverynotes_$w"
            done
            for d in "$OXA_BASE/SYSTEM/USER/DEMO" "$OXA_BASE/SYSTEM/USER/DEMO/M0001"; do
                mkdir -p "$d" && printf 'Ziel=PDF\n' >"$d/LIEFERSCHEIN.LST.ausgabe" &&
                    printf 'Ziel=PDF\n' >"$d/SPEDITION.LST.ausgabe"
            done
            # printedBy WHAT PDF TEXT: Return on the open form choice prints its first form; the print
            # dialog confirmed by Return, the file named; the PDF holds TEXT.
            printedBy() {
                local choice=$FOUND
                picture "$choice" "deliverynotes_forms_$1"
                if keysOpening "$choice" Return; then
                    if keysOpening "$NEWEST" Return; then
                        key ctrl+a
                        typed "$2"
                        key Return
                        check store "the $1 is not printed to a PDF" waitfor 20 test -s "$2"
                        check store "the PDF of the $1 does not show \"$3\"" \
                            waitfor 5 sh -c 'pdftotext "$1" - | grep -qF "$2"' _ "$2" "$3"
                    else
                        fail "$current: the print dialog of the $1 asked for no file"
                    fi
                else
                    fail "$current: the form choice of the $1 printed nothing"
                fi
                isGone "$choice" || closeByEsc "$choice" || fail "$current: the form choice does not close"
            }
            if keysOpening "$list" alt+d l && titled "Formularauswahl"; then
                printedBy note "$work/lieferschein.pdf" "Schäfer'sche Buchhandlung"
            else
                fail "$current: Druck → Lieferscheine opened no form choice"
            fi
            if keysOpening "$list" alt+d s && titled "Speditionsauftrag"; then
                freight=$FOUND
                picture "$freight" deliverynotes_freight
                if keysOpening "$freight" Return && titled "Formularauswahl"; then
                    check store "the freight order's sender is not stored" waitfor 10 holds WLSCH 'Demo-Verlag GmbH'
                    printedBy freight "$work/spedition.pdf" "Demo-Verlag GmbH"
                else
                    fail "$current: Return in the freight order opened no form choice"
                fi
                isGone "$freight" || fail "$current: the freight order stays after Return"
            else
                fail "$current: Druck → Speditionsauftrag opened no freight order"
            fi
            # Druck → "Belegliste" (B): the form choice of "520_LST", Return the print dialog (the preview
            # ticked as the stock list left it), Return the preview of the notes' article lines.
            if keysOpening "$list" alt+d b && titled "Formularauswahl"; then
                previewFrom "$FOUND" deliverynotes_doclist_preview deliverynotes_doclist_dialog
            else
                fail "$current: Druck → Belegliste opened no form choice"
            fi
            # Druck → "Rechnung erstellen" (R), answered "Ja": the note becomes an open invoice and leaves
            # the list. A second note with a line, Druck → "Verbuchen" (V), answered "Ja": it goes into
            # "LS-Archiv".
            focusOn "$list"
            key alt+d r
            if until_ 10 titledEnding "Lieferschein"; then
                picture "$FOUND" deliverynotes_invoice_question
                focusOn "$FOUND" && key Return
                check store "the note made no invoice" waitfor 20 holds WRECH $'\t10001\t'
                check store "the note made an invoice stays in the list" waitfor 10 lacks WLSCH $'\t10001\t'
            else
                fail "$current: Druck → Rechnung erstellen asked nothing"
            fi
            focusOn "$list"
            key alt+n
            ask settle 500 10
            typed "10001"
            key Tab
            check store "the second note's customer is not stored" waitfor 10 holds WLSCH $'\t10001\t'
            focusOn "$lines"
            key alt+n
            ask settle 500 10
            typed "1002"
            key Return
            ask settle 500 10
            key Escape
            ask settle 500 10
            picture "$list" deliverynotes_to_post
            focusOn "$list"
            key alt+d v
            if until_ 10 titledEnding "verbuchen"; then
                picture "$FOUND" deliverynotes_post_question
                focusOn "$FOUND" && key Return
            else
                fail "$current: Druck → Verbuchen asked nothing"
            fi
            check store "the posted note is not in the archive" waitfor 20 holds WLSH $'\t10001\t'
            check store "the posted note stays in the list" waitfor 10 lacks WLSCH $'\t10001\t'
        else
            fail "$current: \"Neu\" opened no delivery-note mask"
        fi
        closeByEsc "$list" || fail "$current: the list does not close"
        check esc "windows stay after their list" until_ 5 noneLeft
    else
        fail "$current: list and line editor are not both there: $(for w in "${OPENED[@]}"; do printf '"%s" ' "${TITLE[$w]}"; done)"
        for w in "${OPENED[@]}"; do isGone "$w" || closeByEsc "$w"; done
    fi
else
    fail "Lieferscheine: the list does not open"
fi

# "Belege" → "LS-Archiv": the posted note with its header mask and its lines; Esc closes them together.
current="Belege/LS-Archiv"
if ! chosen "LS-Archiv"; then :; elif openNamed "LS-Archiv"; then
    archive="" lines=""
    for w in "${OPENED[@]}"; do
        case "${TITLE[$w]}" in
        LS-Archiv) archive=$w ;;
        "Posten Lieferscheine") lines=$w ;;
        esac
    done
    if [ -n "$archive" ] && [ -n "$lines" ]; then
        focusOn "$archive"
        picture "$archive" deliverynotes_archive
        picture "$lines" deliverynotes_archive_lines
        closeByEsc "$archive" || fail "$current: the archive does not close"
        check esc "windows stay after the archive" until_ 5 noneLeft
    else
        fail "$current: archive and lines are not both there: $(for w in "${OPENED[@]}"; do printf '"%s" ' "${TITLE[$w]}"; done)"
        for w in "${OPENED[@]}"; do isGone "$w" || closeByEsc "$w"; done
    fi
else
    fail "LS-Archiv: the archive does not open"
fi

# The billing run on the demo subscriptions: the article typed into its field (which has the focus), the
# start button (the check mark at the window's top left) clicked, the question answered "Ja"; the protocol
# window shows the run and Esc closes it, and with it the run's window.
current="Abo-Lauf"
if ! chosen "Abo-Lauf"; then :; elif openNamed "Abo-Lauf"; then
    run=$NEWEST
    focusOn "$run"
    typed "1014"
    picture "$run" subscriptions_billing_filled
    read -r X Y W H <<<"${INSIDE[$run]}"
    remember
    xdotool mousemove $((X + 29)) $((Y + 13)) click 1
    if nextWindows 10 && until_ 5 isActive "$NEWEST"; then
        box=$NEWEST
        picture "$box" subscriptions_billing_question
        if keysOpening "$box" Return; then
            protocol=$NEWEST
            picture "$protocol" subscriptions_billing_protocol
            check store "the billing run made no work invoice for 20000" waitfor 10 holds WABORECH $'\tJ\t20000\t'
            # Return presses "Schließen" (it adds no line to the protocol).
            if check active "the protocol does not have the keyboard" until_ 5 isActive "$protocol"; then
                key Return
                check esc "Return does not close the protocol" until_ 5 isGone "$protocol"
            fi
            isGone "$protocol" || closeByEsc "$protocol" || fail "$current: the protocol does not close"
            check esc "the run's window stays after its protocol" until_ 5 isGone "$run"
        else
            fail "$current: the run showed no protocol"
        fi
    else
        fail "$current: the start button asked nothing"
    fi
    isGone "$run" || closeByEsc "$run" || fail "$current: the window does not close"
else
    fail "Abo-Lauf: the window does not open"
fi

# The invoices of that run: "Abo-Rechnungen prüfen" lists the proposals with their ticks; its menu
# "Rechnungen" → "Rechnungen erstellen" (Alt+R, E) opens the run window, whose check mark asks, "Ja" makes
# the invoices and shows the protocol; Esc closes it and the run window goes, leaving the list active with
# the marks. The new invoice of 20000 is then in the invoice list ("Rechnungen"), pictured there.
current="Abo-Rechnungen prüfen"
if ! chosen "Abo-Rechnungen prüfen"; then :; elif openNamed "Abo-Rechnungen prüfen"; then
    review=$NEWEST
    picture "$review" subscriptions_invoices_review
    if keysOpening "$review" alt+r e; then
        run=$NEWEST
        picture "$run" subscriptions_invoices_run
        read -r X Y W H <<<"${INSIDE[$run]}"
        remember
        xdotool mousemove $((X + 29)) $((Y + 13)) click 1
        if nextWindows 10 && until_ 5 isActive "$NEWEST" && keysOpening "$NEWEST" Return; then
            protocol=$NEWEST
            picture "$protocol" subscriptions_invoices_protocol
            check store "the run made no invoice for 20000" waitfor 10 holds WRECH $'\t20000\t'
            check store "the proposal of 20000 is not marked made" waitfor 10 holds WABORECH $'\tJ\t20000\t[^\t]*\tJ\t[^\t]*\tJ\t'
            closeByEsc "$protocol" || fail "$current: the protocol does not close"
            check esc "the run's window stays after its protocol" until_ 5 isGone "$run"
            check active "the list is not active after the run" until_ 5 isActive "$review"
            picture "$review" subscriptions_invoices_made
        else
            fail "$current: the check mark asked nothing or the run showed no protocol"
        fi
        isGone "$run" || closeByEsc "$run" || fail "$current: the run window does not close"
    else
        fail "$current: \"Rechnungen\" → \"Rechnungen erstellen\" opened no window"
    fi
    closeByEsc "$review" || fail "$current: the list does not close"
else
    fail "$current: the list does not open"
fi
current="Belege/Rechnungen (Abo)"
if ! chosen "Rechnungen"; then :; elif openNamed "Rechnungen"; then
    for w in "${OPENED[@]}"; do
        [ "${TITLE[$w]}" = Rechnungen ] && { focusOn "$w"; picture "$w" subscriptions_invoice_in_list; closeByEsc "$w" || fail "$current: the list does not close"; }
    done
    for w in "${OPENED[@]}"; do isGone "$w" || closeByEsc "$w"; done
else
    fail "$current: the invoice list does not open"
fi

# The subscriber imports with the demo lists of install/import: the question answered "Ja", the dialog
# shows the stored group and the files set here, the check mark (top left) starts, the confirmation
# answered "Ja"; the first new subscriber is an address of the demo group, the protocol shows and Esc
# closes it, and with it the dialog. The BPA list has two more rows, "B-3001" and then "B-300", whose
# number finds the address of "B-3001": box 1508 comes up over the run's progress window, in front, and
# Enter answers it; the run goes on to its protocol, the row of "B-300" makes no address.
imports="$here/install/import"
{ cat "$imports/bpa_abonnenten.csv"
  printf '5;B-3001;Hagedorn;Ilse;Frau;;;Print;;;;;Am Markt 2;D;34117;Kassel;;;\r\n'
  printf '6;B-300;Lenz;Otto;Herrn;;;Print;;;;;Ring 5;D;34119;Kassel;;;\r\n'; } >"$work/bpa_abonnenten.csv"
for import in "Stipendiaten einlesen|LWSTIPIN=$imports/stipendiaten_inland.csv LWSTIPAUS=$imports/stipendiaten_ausland.csv|subscriptions_scholarships|65000" \
              "Vertrauensleute einlesen|VLW=$imports/vertrauensleute.csv|subscriptions_trustees|40000" \
              "BPA-Abonnenten einlesen|BPALW=$work/bpa_abonnenten.csv|subscriptions_bpa|45000"; do
    IFS='|' read -r current files name number <<<"$import"
    puts=""
    for f in $files; do puts="$puts FieldPut(FieldPos('${f%%=*}'), '${f#*=}'),"; done
    "$oxatool" eval --base "$OXA_BASE" "(NeUse('MValues'), DbGoTop(), NeRLock(),$puts NeCommit(), NeUnlock())" \
        >>"$work/oxatool.log" 2>&1
    if ! chosen "$current"; then :; elif openNamed "$current" && keysOpening "$NEWEST" Return; then
        dialog=$NEWEST
        picture "$dialog" "$name"
        read -r X Y W H <<<"${INSIDE[$dialog]}"
        focusOn "$dialog"
        remember
        xdotool mousemove $((X + 29)) $((Y + 13)) click 1
        if nextWindows 10 && until_ 5 isActive "$NEWEST" && keysOpening "$NEWEST" Return; then
            if [ "$name" = subscriptions_bpa ]; then
                box=$NEWEST
                check active "box 1508 is not in front of the progress window" isActive "$box"
                titled "Einlesen BPA Abo" || fail "$current: box 1508 came without the run's progress window"
                picture "$box" subscriptions_bpa_1508
                keysOpening "$box" Return || fail "$current: Enter on box 1508 led to no protocol"
            fi
            protocol=$NEWEST
            picture "$protocol" "${name}_protocol"
            check store "the first new subscriber did not become address $number" waitfor 10 holds ADRESSEN $'\t'"$number"$'\t'
            if [ "$name" = subscriptions_bpa ]; then
                check store "the row of B-3001 made no address" waitfor 10 holds ADRESSEN $'\tB-3001 *\t'
                check store "the row of B-300 made an address" lacks ADRESSEN $'\tB-300 *\t'
            fi
            closeByEsc "$protocol" || fail "$current: the protocol does not close"
            check esc "the dialog stays after its protocol" until_ 5 isGone "$dialog"
        else
            fail "$current: the start button asked nothing or the run showed no protocol"
        fi
        isGone "$dialog" || closeByEsc "$dialog" || fail "$current: the dialog does not close"
    else
        fail "$current: the question or the dialog does not open"
    fi
done

# The transfer to the accounting program. The demo's posted invoice 000120 and credit note 000121 have
# their bookings in the journal (as a posting with the journal switched on writes them). "Buchungen
# übergeben" asks, the dialog takes the range and the target folder typed, the check mark (top left)
# starts, the question is answered "Ja": Fib0.asc in the folder holds both bookings, marked as run 1.
# "Übergabe zurücksetzen" offers run 1; its check mark, two answers "Ja"/OK, and the marks are gone.
current="Finanzbuchhaltung"
fibu="$work/fibu"
mkdir -p "$fibu"
"$oxatool" eval --base "$OXA_BASE" "(NeUse('DtvBuch'), \
DbAppend(), FieldPut(FieldPos('RECHNR'), '000120'), FieldPut(FieldPos('RDATE'), SToD('20260302')), \
FieldPut(FieldPos('KONTO'), '  10000'), FieldPut(FieldPos('GKONTO'), '   8300'), FieldPut(FieldPos('ERLOES0'), '       11000'), \
FieldPut(FieldPos('BETEXT'), 'Buchhandlung Müller & Söhne'), DbCommit(), \
DbAppend(), FieldPut(FieldPos('RECHNR'), '000121'), FieldPut(FieldPos('RDATE'), SToD('20260316')), \
FieldPut(FieldPos('KONTO'), '  10000'), FieldPut(FieldPos('GKONTO'), '   8300'), FieldPut(FieldPos('ERLOES0'), '       -2200'), \
FieldPut(FieldPos('BETEXT'), 'Buchhandlung Müller & Söhne'), DbCommit())" >>"$work/oxatool.log" 2>&1
if ! chosen "Buchungen übergeben"; then :; elif openNamed "Buchungen übergeben" && keysOpening "$NEWEST" Return; then
    dialog=$NEWEST
    focusOn "$dialog"
    retype "01.03.2026"
    key Tab
    retype "31.03.2026"
    key Tab
    retype "$fibu"
    key Tab
    picture "$dialog" fibu_transfer
    read -r X Y W H <<<"${INSIDE[$dialog]}"
    remember
    xdotool mousemove $((X + 29)) $((Y + 13)) click 1
    if nextWindows 10 && until_ 5 isActive "$NEWEST"; then
        picture "$NEWEST" fibu_transfer_question
        focusOn "$NEWEST" && key Return
        check store "Fib0.asc does not hold the two bookings" \
            waitfor 20 sh -c "grep -c '000120\|000121' '$fibu/Fib0.asc' | grep -qx 2"
        check store "the bookings are not marked as run 1" waitfor 10 holds DTVBUCH $'\t000001\t00002\t'
        check esc "the dialog stays after the run" until_ 5 isGone "$dialog"
    else
        fail "$current: the check mark asked nothing"
    fi
    isGone "$dialog" || closeByEsc "$dialog" || fail "$current: the dialog does not close"
else
    fail "$current: the question or the dialog does not open"
fi
if ! chosen "Übergabe zurücksetzen"; then :; elif openNamed "Übergabe zurücksetzen"; then
    dialog=$NEWEST
    picture "$dialog" fibu_undo
    read -r X Y W H <<<"${INSIDE[$dialog]}"
    focusOn "$dialog"
    remember
    xdotool mousemove $((X + 29)) $((Y + 13)) click 1
    if nextWindows 10 && until_ 5 isActive "$NEWEST" && keysOpening "$NEWEST" Return; then
        picture "$NEWEST" fibu_undone
        focusOn "$NEWEST" && key Return
        check store "the marks of run 1 stay" waitfor 10 lacks DTVBUCH $'\t000001\t0000'
    else
        fail "$current: the undo asked nothing"
    fi
    isGone "$dialog" || closeByEsc "$dialog" || fail "$current: the undo window does not close"
else
    fail "$current: the undo window does not open"
fi

# The payment-transfer sets. Schäfer's open item 100430 (642.00, the demo's direct-debit customer) is
# collected into the open direct-debit set as the open-items list hands items over; "Stammdaten" →
# "Zahlungsverkehr" shows the set, "Exporte" → "Export einsehen" its orders, "Posten" → "Posten anzeigen"
# the order's documents; Enter opens a document's mask, where a lower amount is typed and saved (Ctrl+S): the
# order's total follows (a debit takes at most what the item holds open). Esc closes the details and the orders; "Exporte" → "DTA-Datei erstellen" writes the
# set's bank file (to the demo's account of Schäfer): "DTA-Datei erstellt."
# answered, the save dialog takes a file name typed and Return, "DTA-Datei kopiert." answered; the copy holds
# records A, C and E. "Neu" (Alt+N) in the sets makes no set and says why in box 2764; Return closes it, and
# the demo's set stays the only one.
current="Zahlungsverkehr"
"$oxatool" eval --base "$OXA_BASE" "(NeUse('Wopdeb', 'ZVOP'), DbGoto(4), MskAliasAdd(9999, 'ZVOP', 9), \
NeUse('Adressen', 'ZVADR'), OrdSetFocus('ADRDREF'), MskAliasAdd(9999, 'ZVADR', 27), ZvSetAusOp(9999, NIL))" >>"$work/oxatool.log" 2>&1
check store "the open item 100430 was not collected into a set" waitfor 10 holds ZVDETAUF $'\t100430\t'
if ! chosen "Zahlungsverkehr"; then :; elif openNamed "Zahlungsverkehr"; then
    sets=$NEWEST
    picture "$sets" transfers_sets
    read -r X Y W H <<<"${INSIDE[$sets]}"
    focusOn "$sets"
    remember
    xdotool mousemove $((X + 30)) $((Y + 10)) click 1
    until_ 5 someMenus || fail "$current: \"Exporte\" opens no menu"
    key e
    if nextWindows 10; then
        orders=$NEWEST
        check active "the orders window is not the active one" until_ 5 isActive "$orders"
        picture "$orders" transfers_orders
        read -r X Y W H <<<"${INSIDE[$orders]}"
        remember
        xdotool mousemove $((X + 25)) $((Y + 10)) click 1
        until_ 5 someMenus || fail "$current: \"Posten\" opens no menu"
        key p
        if nextWindows 10 && titled "Zahlungsset Auftrags-Details"; then
            details=$FOUND
            picture "$details" transfers_details
            # Enter on the document brings its mask up.
            if keysOpening "$details" Return && titled "Maske Zahlungsset Auftrags-Details"; then
                mask=$FOUND
                retype "600,00"
                key Tab ctrl+s
                check store "the detail's amount is not stored" waitfor 10 holds ZVDETAUF $'\t600.00'
                check store "the order's total does not follow its detail" waitfor 10 holds ZVEXPAUF $'\t600.00\t'
                picture "$mask" transfers_detailmask
                closeByEsc "$mask" || fail "$current: the mask does not close"
            else
                fail "$current: Enter on a document opened no mask"
            fi
            closeByEsc "$details" || fail "$current: the details do not close"
        else
            fail "$current: \"Posten anzeigen\" opened no details"
        fi
        closeByEsc "$orders" || fail "$current: the orders do not close"
    else
        fail "$current: \"Export einsehen\" opened no window"
    fi
    focusOn "$sets"
    read -r X Y W H <<<"${INSIDE[$sets]}"
    remember
    xdotool mousemove $((X + 30)) $((Y + 10)) click 1
    until_ 5 someMenus || fail "$current: \"Exporte\" opens no menu"
    key d
    if nextWindows 20 && until_ 5 isActive "$NEWEST"; then
        box=$NEWEST
        picture "$box" transfers_dta_written
        if keysOpening "$box" Return && titled "Speichern der DTAUS Datei"; then
            save=$FOUND
            picture "$save" transfers_dta_save
            key ctrl+a
            typed "$work/dtaus"
            if keysOpening "$save" Return; then
                box=$NEWEST
                picture "$box" transfers_dta_copied
                # Return answers box 2515 ("DTA-Datei kopiert."): the keyboard goes back to the sets, where
                # the run was started, not to the main window.
                key Return
                check esc "Return does not close \"${TITLE[$box]}\"" until_ 5 isGone "$box"
                until_ 5 isActive "$sets"
                check back "after box 2515 the keyboard is at \"${TITLE[$ACTIVE]:-$ACTIVE}\", not back at the sets" \
                    isActive "$sets"
            else
                fail "$current: the copy said nothing"
            fi
            check store "the copied bank file is not records A, C and E" \
                waitfor 10 sh -c "[ \"\$(stat -c %s '$work/dtaus' 2>/dev/null)\" = 512 ]"
            check store "the order is not marked as written" waitfor 10 holds ZVEXPAUF $'\t600.00\t[^\t]*\t0987654321\tT\t'
        else
            fail "$current: the bank-file run offered no copy"
        fi
    else
        fail "$current: \"DTA-Datei erstellen\" said nothing"
    fi
    if keysOpening "$sets" alt+n && titled "2764  Zahlungsverkehr"; then
        picture "$FOUND" transfers_no_new_set
        box=$FOUND
        key Return
        check esc "Return does not close box 2764" until_ 5 isGone "$box"
    else
        fail "$current: Alt+N says nothing"
    fi
    oneSet() { (($(rows ZVEXPCTL | grep -cP '^\d+\t \t') == 1)); }
    check store "Alt+N made a set" oneSet
    closeByEsc "$sets" || fail "$current: the set window does not close"
else
    fail "Zahlungsverkehr: the window does not open"
fi

# The cash-on-delivery fee and a commission switch on "Anwendungsparameter": Tab past the 29 fields above
# the fee, the fee typed with a decimal comma, Tab to "Vertreterprovision", Space ticks it, Esc closes the
# page and stores both (the dump shows the fee and the three switches side by side).
current="Anwendungsparameter"
if ! chosen "Anwendungsparameter"; then :; elif openNamed "Anwendungsparameter"; then
    page=$NEWEST
    focusOn "$page"
    xdotool key --clearmodifiers --delay 20 $(printf 'Tab %.0s' $(seq 29))
    retype "2,50"
    key Tab Tab space
    picture "$page" params_application_fee
    closeByEsc "$page" || fail "$current: the page does not close"
    check store "the fee and the commission switch are not stored" waitfor 10 holds MVALUES $'\t2.50\tN\tT\tN\t'
else
    fail "Anwendungsparameter: the page does not open"
fi

# A list print from the print pull-down: "Rechnungsliste" opens the form choice, Return on its form the
# print dialog with "Vorschau" ticked as the stock list above left it, and Return shows the invoice archive
# in the preview; Esc closes the preview, then the form choice.
current="Rechnungsliste"
if ! chosen "Rechnungsliste"; then :; elif openNamed "Rechnungsliste"; then
    choice=$NEWEST
    previewFrom "$choice" lists_invoices_preview lists_invoices_dialog
else
    fail "Rechnungsliste: the form choice does not open"
fi

# The control lists of the set just written, from the set window's print popup (Alt+D): "Kontrollliste" and
# "Detailliste" each open the form choice, Return on its form the print dialog, Return the preview (the
# preview choice the invoice list above ended with); Esc closes the preview and the form choice.
current="Zahlungsverkehr/Kontrolllisten"
if ! chosen "Zahlungsverkehr"; then :; elif openNamed "Zahlungsverkehr"; then
    sets=$NEWEST
    for entry in k:transfers_controllist d:transfers_detaillist; do
        focusOn "$sets"
        remember
        key alt+d
        until_ 5 someMenus || { fail "$current: Alt+D opens no print menu"; continue; }
        key "${entry%%:*}"
        if nextWindows 10 && until_ 5 isActive "$NEWEST"; then
            choice=$NEWEST
            previewFrom "$choice" "${entry#*:}"
        else
            fail "$current: the print menu opened no form choice"
        fi
    done
    closeByEsc "$sets" || fail "$current: the set window does not close"
else
    fail "Zahlungsverkehr: the window does not open again"
fi

# "Systemaufgaben" (administrators): "Aufgabe" (a click on the list's menu bar) → "Starten" on the row
# "Test": its window counts in its title and closes by itself after about ten seconds; the row then reads
# "OK!" in the table and in the list.
current="Systemaufgaben"
testEnded() { rows TASKS | grep -P '^\d+\t \t' | grep -P '\tTest *\t' | grep -q 'OK!'; }
if ! chosen "Systemaufgaben"; then :; elif openNamed "Systemaufgaben"; then
    tasks=$NEWEST
    focusOn "$tasks"
    read -r X Y W H <<<"${INSIDE[$tasks]}"
    remember
    xdotool mousemove $((X + 30)) $((Y + 10)) click 1
    until_ 5 someMenus || fail "$current: \"Aufgabe\" opens no menu"
    key s
    if nextWindows 10; then
        counting=$NEWEST
        picture "$counting" systasks_test_running
        check store "the task \"Test\" does not end \"OK!\"" waitfor 60 testEnded
        until_ 20 isGone "$counting" || fail "$current: the window of \"Test\" stays"
        ask settle 500 10
        picture "$tasks" systasks_test_done
    else
        fail "$current: \"Starten\" opened no window of the task"
    fi
    closeByEsc "$tasks" || fail "$current: the list does not close"
else
    fail "Systemaufgaben: the list does not open"
fi

# At the end of the day: the main window still maximized on the screen (after every print preview), pictured.
current="main window"
check screen "the main window leaves the screen at the end: ${FRAME[$main]}" until_ 5 mainOnScreen
picture "$main" main_end
kill -0 "$oxapid" 2>/dev/null || { oxaEnded; fail "$ended"; }
echo "$passed passed, $failed failed ($xfailed expected to fail) in $SECONDS s"
((failed == 0))
