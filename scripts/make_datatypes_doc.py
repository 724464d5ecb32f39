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
FIELD = {"i": "int", "f": "float", "s": "char[16]", "t": "char[80]", "d": "double", "c": "char"}
# Rules whose record, when the row gives one, is what the item writes in single precision.
AS_WRITTEN = ("Forward", "Error")
# The part fields the part filter reads for each cut (element and node cuts read all three).
PARTS = {
    "CUT_INSIDE_SINGLE": ["ipart", "ipart_user"],
    "CUT_REFUSE": [],
    "CUT_PASS": [],
}
ALL_PARTS = ["ipart", "ipart_user", "ipart_set"]
ROW = re.compile(r"^X\((\d+), (\w+), ([01]), (\w+), (\w+), (\w+(?:\([^)]*\))?), (\w+), (\w+), \"(\w*)\", "
                 r"(\w+), (None|Node|Beam|Shell|Tshell|Solid|Sph), (\w+), \"([\w ()?]*)\"\)$")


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
    if ("_HAS_" in name or "_IS_" in name) and fields in ("", "c"):
        return "one byte, 0 or 1"
    if widen in AS_WRITTEN and fields:
        text = record(fields) if length == "LEN_NONE" else "n characters" if set(fields) == {"c"} else \
            "n × " + record(fields)
        return text + (" (single precision only)" if widen == "Error" else "")
    if widen == "Records":
        return "n × " + record(fields)
    if widen == "One":
        return record(fields)
    if widen == "Count64":
        return "one 8-byte count"
    return "see the item"


def size(length):
    return {"LEN_NONE": "", "LEN_TEXT": "", "LEN_RULE": "several counts (see `GetDataLength`)"}.get(
        length, "`%s`" % length)


def fields(cut, params):
    own = params.split()
    unsure = own[-1:] == ["?"]
    if unsure:
        own = own[:-1]
    names = []
    for f in own + PARTS.get(cut, ALL_PARTS):
        if f not in names:
            names.append(f)
    names.sort(key=lambda f: (f in ALL_PARTS, ALL_PARTS.index(f) if f in ALL_PARTS else 0))
    text = ", ".join(names) or "none"
    if cut == "CUT_REFUSE":
        text += " (refused with a part)"
    if unsure:
        text = ("at least " + text if names else "not established") + "; not answered on a test family"
    return text


def page():
    out = [
        "# Plot data types",
        "",
        "Written by scripts/make_datatypes_doc.py from include/zqreader/datatypes.def; do not edit.",
        "",
        "One line per `V7P_DataType` value. *Answer* is the buffer the item fills in single precision",
        "(n is the count the *sized by* item answers, or what `V7plotReaderTool::GetDataLength` returns);",
        "a double-precision request gets 8-byte integers and doubles in place of int and float, texts",
        "unchanged. *Parameter fields* are the `V7P_Parameter` fields the answer depends on, the part",
        "fields of a part filter included. Integer fields left at -1 are not given; ist (which starts",
        "at 0, the first state), ipt, ihv, ides, i_rigid_wall, i_rigid_body, isurface, index_multisolver,",
        "index_var_inf and the idmin..idmax range are positions counted from 0, while iuser, ipart_user,",
        "ipart_set and ifieldpoint hold the ids the file numbers its entities by, id_var_multisolver a",
        "variable's code and var_name a variable's name (empty: not given). *ist (adaptive)*: ist",
        "picks the mesh in an adaptive family and is not read otherwise. The fields were found from the",
        "item bodies and their answers, and are checked on the test families (tests/chain/catalog_parameters_test.cpp); where",
        "an item answered on none of them, the line says so.",
        "Names in brackets are values the name table leaves out (`GetTypeName` answers an empty text).",
        "*Single precision only*: a double-precision request is refused.",
        "",
        "| value | name | answer | sized by | parameter fields |",
        "|---:|---|---|---|---|",
    ]
    for value, name, named, length, gate, cut, derived, widen, record, _list, _kind, _base, params in rows():
        shown = "`%s`" % name if named == "1" else "(`%s`)" % name
        out.append("| %s | %s | %s | %s | %s |" % (value, shown, answer(name, length, widen, record),
                                                   size(length), fields(cut, params).replace("ist(adaptive)", "ist (adaptive)")))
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
