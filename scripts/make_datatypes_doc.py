#!/usr/bin/env python3
"""Writes doc/datatypes.md, the host reference of the plot data types, from the catalog
include/zqreader/datatypes.def.

    scripts/make_datatypes_doc.py > doc/datatypes.md
    scripts/make_datatypes_doc.py --check doc/datatypes.md   # fails when the page is stale
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIELD = {"i": "int", "f": "float", "s": "char[16]", "t": "char[80]"}
PARTS = {
    "CUT_INSIDE": "ipart, ipart_user, ipart_set",
    "CUT_INSIDE_SINGLE": "ipart, ipart_user",
    "CUT_REFUSE": "none (refused with a part)",
    "CUT_PASS": "",
}
ROW = re.compile(r"^X\((\d+), (\w+), ([01]), (\w+), (\w+), (\w+(?:\([^)]*\))?), (\w+), (\w+), \"(\w*)\"\)$")


def rows():
    with open(os.path.join(ROOT, "include", "zqreader", "datatypes.def")) as f:
        for line in f:
            if line.startswith("X("):
                m = ROW.match(line.strip())
                if not m:
                    sys.exit("unreadable catalog row: " + line.strip())
                yield m.groups()


def record(fields):
    kinds = [FIELD[c] for c in fields]
    if len(set(kinds)) == 1:
        return kinds[0] if len(kinds) == 1 else "%d %s" % (len(kinds), kinds[0])
    return "{" + ", ".join(kinds) + "}"


def answer(name, length, widen, fields):
    if length == "LEN_TEXT":
        return "80 characters"
    if widen == "Records":
        return "n × " + record(fields)
    if widen == "One":
        return record(fields)
    if widen == "Count64":
        return "one 8-byte count"
    if "_HAS_" in name or "_IS_" in name:
        return "one byte, 0 or 1"
    return "see the item"


def size(length):
    return {"LEN_NONE": "", "LEN_TEXT": "", "LEN_RULE": "several counts (see `GetDataLength`)"}.get(
        length, "`%s`" % length)


def page():
    out = [
        "# Plot data types",
        "",
        "Written by scripts/make_datatypes_doc.py from include/zqreader/datatypes.def; do not edit.",
        "",
        "One line per `V7P_DataType` value. *Answer* is the buffer the item fills in single precision",
        "(n is the count the *sized by* item answers, or what `V7plotReaderTool::GetDataLength` returns);",
        "a double-precision request gets 8-byte integers and doubles in place of int and float, texts",
        "unchanged. *Part fields* are the `V7P_Parameter` fields a part filter reads for the item; the",
        "fields the item itself reads (ist, ipt, iuser, ...) are described with each item.",
        "Names in brackets are values the name table leaves out (`GetTypeName` answers an empty text).",
        "",
        "| value | name | answer | sized by | part fields |",
        "|---:|---|---|---|---|",
    ]
    for value, name, named, length, gate, cut, derived, widen, fields in rows():
        shown = "`%s`" % name if named == "1" else "(`%s`)" % name
        parts = PARTS.get(cut, "ipart, ipart_user, ipart_set")
        out.append("| %s | %s | %s | %s | %s |" % (value, shown, answer(name, length, widen, fields),
                                                   size(length), parts))
    return "\n".join(out) + "\n"


def main():
    text = page()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            if f.read() != text:
                sys.exit("%s is stale: run scripts/make_datatypes_doc.py > %s" % (sys.argv[2], sys.argv[2]))
        return
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
