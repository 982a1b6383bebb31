#!/usr/bin/env python3
"""Lists the calls by registered name that run up the layers: a file of a lower layer calling, by its name,
a function or method that only a higher layer registers (xb::callFunction, callIfRegistered,
isFunctionRegistered, sendMethod, callMethod, sendTo). Such a call ties the layers as an include would,
out of the compiler's sight; it belongs only where a stored text calls the function anyway.

    scripts/namedcalls.py [--all]      (--all also lists calls between side-by-side layers)

Layers, low to high: platform; WFUNX shell, registry, controls, mask, dictionary, browse, browsetools, then
output/params/tasks side by side; W32 by subsystem number; app. Tests are left out."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WFUNX = ["shell", "registry", "controls", "mask", "dictionary", "browse", "browsetools"]
W32 = {"addresses": 9, "articles": 10, "documents": 12, "openitems": 14, "subscriptions": 15,
       "statistics": 17, "lists": 18, "transfers": 19}


def layer(rel):
    """(rank, name) of a source file; files of equal rank stand side by side."""
    parts = rel.split("/")
    if parts[0] == "platform":
        return (0, "platform")
    if parts[0] == "WFUNX":
        if parts[1] in WFUNX:
            return (10 + WFUNX.index(parts[1]), "WFUNX/" + parts[1])
        if parts[1] in ("output", "params", "tasks"):
            return (10 + len(WFUNX), "WFUNX/" + parts[1])
        return None
    if parts[0] == "W32":
        if len(parts) == 2:
            return (99, "W32")
        return (100 + W32[parts[1]], "W32/" + parts[1]) if parts[1] in W32 else None
    if parts[0] == "app":
        return (200, "app")
    return None


def sources():
    for top in ("platform", "WFUNX", "W32", "app"):
        for dirpath, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = [d for d in dirs if d not in ("tests", "testsupport")]
            for f in files:
                if f.endswith((".cpp", ".h")):
                    path = os.path.join(dirpath, f)
                    rel = os.path.relpath(path, ROOT)
                    if layer(rel):
                        with open(path, encoding="utf-8", errors="replace") as fh:
                            yield rel, fh.read()


STR = r'"([A-Za-z_][A-Za-z0-9_]*)"'
IDENT = r'([A-Za-z_][A-Za-z0-9_:]*)'
DEFINE_FN = re.compile(r'\b(?:registerFunction|registerList)\(\s*(?:' + STR + '|' + IDENT + r')\s*,')
DEFINE_METHOD = re.compile(r'\.method\(\s*' + STR)
# Functions registered from a table of rows {number, "Name", number} (the report library's calls).
DEFINE_ROW = re.compile(r'\{\s*\d+\s*,\s*"([A-Za-z_][A-Za-z0-9_]*)"\s*,\s*\d+\s*\}')
REGISTER_FROM_TABLE = re.compile(r'\bregisterFunction\(\s*[A-Za-z_][A-Za-z0-9_:]*\[')
# A class that answers its methods itself compares the name in capitals.
DEFINE_METHOD_BY_HAND = re.compile(r'\b[a-z]+ == "([A-Z][A-Z0-9_]*)"')
CALLS = [
    ("callFunction", re.compile(r'\bcallFunction\(\s*(?:' + STR + '|' + IDENT + r')\s*[,)]')),
    ("callIfRegistered", re.compile(r'\bcallIfRegistered\(\s*(?:' + STR + '|' + IDENT + r')\s*[,)]')),
    ("isFunctionRegistered", re.compile(r'\bisFunctionRegistered\(\s*(?:' + STR + '|' + IDENT + r')\s*\)')),
    # A file's own shorthands for the calls above.
    ("call", re.compile(r'(?<![.>])\bcall\(\s*(?:' + STR + ')()\s*,')),
    ("newObject", re.compile(r'\bnewObject\(\s*(?:' + STR + ')()\s*\)')),
]
METHOD_CALLS = [
    ("sendMethod", re.compile(r'\bsendMethod\([^;]*?,\s*' + STR)),
    ("sendTo", re.compile(r'\bsendTo\([^;]*?,\s*' + STR)),
    ("callMethod", re.compile(r'\bcallMethod\(\s*' + STR)),
    # A file's own shorthands for sendMethod.
    ("send", re.compile(r'(?<![.>])\bsend\([^;()]*?,\s*' + STR)),
    ("method", re.compile(r'(?<![.>])\bmethod\([^;()]*?,\s*' + STR)),
    ("call", re.compile(r'(?<![.>])\bcall\([^;()"]*?,\s*' + STR)),
]
CONSTANT = re.compile(r'\b(?:const\s+char\s*\*\s*(?:const\s+)?|char\s+)?([A-Za-z_][A-Za-z0-9_]*)(?:\[\])?\s*=\s*"([A-Za-z_][A-Za-z0-9_]*)"\s*;')


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def main():
    files = [(rel, strip_comments(text)) for rel, text in sources()]
    constants = {}
    for rel, text in files:
        for m in CONSTANT.finditer(text):
            constants.setdefault(m.group(1), m.group(2))

    def name_of(m):
        if m.group(1):
            return m.group(1)
        ident = m.group(2).split("::")[-1]
        return constants.get(ident)

    functions, methods = {}, {}
    for rel, text in files:
        for m in DEFINE_FN.finditer(text):
            n = name_of(m)
            if n:
                functions.setdefault(n.lower(), set()).add(layer(rel))
        if REGISTER_FROM_TABLE.search(text):
            for m in DEFINE_ROW.finditer(text):
                functions.setdefault(m.group(1).lower(), set()).add(layer(rel))
        for m in DEFINE_METHOD.finditer(text):
            methods.setdefault(m.group(1).lower(), set()).add(layer(rel))
        if "callMethod(std::string_view" in text:
            for m in DEFINE_METHOD_BY_HAND.finditer(text):
                methods.setdefault(m.group(1).lower(), set()).add(layer(rel))

    up, side = [], []
    for rel, text in files:
        here = layer(rel)
        found = []
        for kind, rx in CALLS:
            for m in rx.finditer(text):
                n = name_of(m)
                if n:
                    found.append((kind, n, m.start(), functions.get(n.lower(), set())))
        for kind, rx in METHOD_CALLS:
            for m in rx.finditer(text):
                found.append((kind, m.group(1), m.start(1), methods.get(m.group(1).lower(), set())))
        for kind, n, pos, defined in found:
            if not defined:
                continue
            # A name a layer at or below this one answers is no call up the layers.
            if any(d[0] < here[0] or d == here for d in defined):
                continue
            line = text.count("\n", 0, pos) + 1
            where = ", ".join(sorted(d[1] for d in defined))
            entry = f"{rel}:{line}: {here[1]} -> {where}: {kind} {n}"
            if all(d[0] > here[0] for d in defined):
                up.append(entry)
            else:
                side.append(entry)
    for e in up:
        print(e)
    print(f"{len(up)} calls by name up the layers, {len({e.rsplit(' ', 1)[1].lower() for e in up})} names")
    if "--all" in sys.argv[1:]:
        for e in side:
            print("side:", e)
        print(f"{len(side)} calls by name between side-by-side layers")


if __name__ == "__main__":
    main()
