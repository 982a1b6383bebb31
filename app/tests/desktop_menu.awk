# The entries of the main menu as the program offers them, for the desktop test. Reads the menu rows
# "NUMMER<TAB>PROMPT<TAB>FUNKTION" sorted by number and the registered function names (file FUNCS); an
# entry whose call names an unregistered function is left out, and so is a head left without entries.
# Prints one line per action entry: "letter downs…<TAB>caption path<TAB>call", where letter opens the
# pull-down (Alt+letter) and each number counts the Down keys before Return on one level.
BEGIN { FS = "\t"; while ((getline name < FUNCS) > 0) known[name] = 1 }
{ nr[NR] = $1; prompt[$1] = $2; call[$1] = $3; order[NR] = $1; n = NR }
function built(c,   s, m, nm) {
    s = toupper(c)
    if (s !~ /\(/) s = s "()"
    while (match(s, /[A-Z_][A-Z0-9_]*[ ]*\(/)) {
        nm = substr(s, RSTART, RLENGTH - 1); sub(/ +$/, "", nm)
        if (nm != "IIF" && nm != "IF" && !(nm in known)) return 0
        s = substr(s, RSTART + RLENGTH)
    }
    return 1
}
function letter(p) { return tolower(p ~ /\\/ ? substr(p, index(p, "\\") + 1, 1) : substr(p, 1, 1)) }
function shown(p) { sub(/<.*/, "", p); gsub(/\\/, "", p); sub(/ +$/, "", p); return p }
# children of head h that are offered; fills kids[h, i], returns their number (separators left out)
function offered(h,   i, k, c, len) {
    if ((h, "n") in cnt) return cnt[h, "n"]
    k = 0; len = length(h)
    for (i = 1; i <= n; i++) {
        c = order[i]
        if (length(c) != len + 2 || substr(c, 1, len) != h) continue
        if (prompt[c] ~ /^ *- *$/) continue
        if (call[c] != "" ? built(call[c]) : offered(c) > 0) kids[h, ++k] = c
    }
    cnt[h, "n"] = k
    return k
}
function walk(h, keys, path,   i, c) {
    for (i = 1; i <= offered(h); i++) {
        c = kids[h, i]
        if (call[c] == "") walk(c, keys " " (i - 1), path "/" shown(prompt[c]))
        else print keys " " (i - 1) "\t" path "/" shown(prompt[c]) "\t" call[c]
    }
}
END {
    split("500 650 000", heads, " ")
    for (j = 1; j <= 3; j++)
        if (offered(heads[j]) > 0) walk(heads[j], letter(prompt[heads[j]]), shown(prompt[heads[j]]))
}
