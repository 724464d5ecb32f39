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


# The items whose answer no rule of the catalog describes: what each answers, as the readers do.
ISPG_STORED = "as the archive stores them (4- or 8-byte ints or reals)"
OWN = {
    "V7P_DES_DATA_IN_STATE": "n values of the DES element variable named by var_name: ints or floats, as its "
                             "entry in `V7P_DES_ELEM_VAR_LIST_IN_STATE` says",
    "V7P_CPM_STATE_DATA": "n values of the particle variable named by var_name: ints or floats, as its code says",
    "V7P_CPM_STATE_GEOM_DATA": "n values of the particle-group variable named by var_name: ints or floats, as its "
                               "code says",
    "V7P_MS_DOMAIN_DATA_IN_STATE": "n × float, n × 3 float or n × 6 float: the variable id_var_multisolver, as "
                                   "`V7P_MS_VAR_IS_SCALAR`, `V7P_MS_VAR_IS_VECTOR` or `V7P_MS_VAR_IS_TENSOR` says",
    "V7P_MS_ENERGY_VAR_LIST": "nothing is written: the file gives the list no place",
    "V7P_MS_PARTICLE_LIST": "nothing is written on a particle domain: the file gives the list no place "
                            "(other domain types: refused, code 3)",
    "V7P_MS_NUMBER_OF_EDGES_PER_DOMAIN": "nothing is written, or refused, on every domain type",
    "V7P_MS_NODE_EDGE_CONNECTIVITY": "nothing is written, or refused, on every domain type",
    "V7P_MS_EDGE_DOMAIN_LIST": "nothing is written, or refused, on every domain type",
    "V7P_CONTROL": "64 int (256 bytes): the mesh's control words as stored (words 0-9 the title's text, word 14 "
                   "a float); double precision: 64 8-byte slots",
    "V7P_CPM_STATE_ALL_DATA": "n values: the particle words of state ist as stored, ints or floats as the "
                              "variable list says; double precision: each as a double",
    "V7P_CPM_STATE_GEOM_ALL_DATA": "n values: the particle-group words of state ist as stored, ints or floats "
                                   "as the variable list says; double precision: each as a double",
    "V7P_NUM_USER_NUMBER_ALL_DATA": "one 8-byte int: the bytes of the user-number section (double precision: "
                                    "twice as many)",
    "V7P_USER_NUMBER_ALL_DATA": "n bytes: the user-number section's 4-byte ints as stored (double precision: "
                                "each as an 8-byte int)",
    "V7P_V7ISPG_FILE_NAME": "the ISPG companion's path: 512 char (512 wchar_t for a reader opened with a wide "
                            "path); nothing without a companion (single precision only)",
    "V7P_ISPG_VERSION": "one value " + ISPG_STORED,
    "V7P_ISPG_NUM_STATES": "one value " + ISPG_STORED,
    "V7P_ISPG_NUM_ELEMENTS": "one value " + ISPG_STORED,
    "V7P_ISPG_ELEMENT_CONNECTIVITY": "8 values per element (`V7P_ISPG_NUM_ELEMENTS`) " + ISPG_STORED,
    "V7P_ISPG_ELEMENT_USER_ID": "one value per element (`V7P_ISPG_NUM_ELEMENTS`) " + ISPG_STORED,
    "V7P_ISPG_ELEMENT_PART_ID": "one value per element (`V7P_ISPG_NUM_ELEMENTS`) " + ISPG_STORED,
    "V7P_ISPG_NUM_NODES": "one value " + ISPG_STORED,
    "V7P_ISPG_NODE_COORD": "3 values per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NODE_CURING": "one value per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NODE_USER_ID": "one value per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NODE_PRESSURE": "one value per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NODE_TEMPERATURE": "one value per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NODE_VELOCITY": "3 values per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NODE_VISCOSITY": "one value per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NODE_STRAIN_RATE": "7 values per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NODE_STRESSES": "7 values per node (`V7P_ISPG_NUM_NODES`) " + ISPG_STORED,
    "V7P_ISPG_NUM_PARTS": "one value " + ISPG_STORED,
    "V7P_ISPG_PART_USER_ID": "one value per part (`V7P_ISPG_NUM_PARTS`) " + ISPG_STORED,
    "V7P_ISPG_CYCLE": "one value " + ISPG_STORED,
    "V7P_ISPG_TIME": "one value " + ISPG_STORED,
    "V7P_ISPG_RUN_TIME": "one value " + ISPG_STORED,
    "V7P_ISPG_NUM_NODE_DATA": "int: the count of node result variables (of state 0)",
    "V7P_ISPG_NODE_DATA": "one `V7DAT_DATA` (528 bytes: name, type, length) per node result variable of state "
                          "ist (`V7P_ISPG_NUM_NODE_DATA`)",
    "V7P_ISPG_NUM_ELEMENT_DATA": "int: the count of element result variables (of state 0)",
    "V7P_ISPG_ELEMENT_DATA": "one `V7DAT_DATA` (528 bytes: name, type, length) per element result variable of "
                             "state ist (`V7P_ISPG_NUM_ELEMENT_DATA`)",
}
UNDEFINED = ("V7P_NODE_UNDEFINED", "V7P_SHELL_UNDEFINED", "V7P_SOLID_UNDEFINED", "V7P_TSHELL_UNDEFINED",
             "V7P_BEAM_UNDEFINED")


def answer(name, length, widen, fields):
    if name in OWN:
        return OWN[name]
    if name in UNDEFINED:
        return "no item: refused (code 2; \"v7zqda\" code 10)"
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
    sys.exit("no answer written for " + name)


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
        "picks the mesh in an adaptive family and is not read otherwise. *ist (mesh)*: a flag that the",
        "state's own mesh decides in an adaptive family (its element classes and control words; a state",
        "outside the family answers the first mesh's, unless a count the flag reads refuses that state),",
        "not read otherwise. Rows of either mark follow the state's mesh: the archive and the HDF5 export",
        "of an adaptive family keep such a flag (and the export such a count) state by state, and answer",
        "each state as the family does. The fields were found from the",
        "item bodies and their answers, and are checked on the test families (tests/chain/catalog_parameters_test.cpp); where",
        "an item answered on none of them, the line says so.",
        "Names in brackets are values the name table leaves out (`GetTypeName` answers an empty text).",
        "*Single precision only*: a double-precision request is refused.",
        "The ISPG items (904-928) are answered by a \"v7ispg\" reader, or beside a \"v7plot\" family by its",
        "ISPG companion; a \"v7plot\" reader without a companion refuses them with code 2.",
        "A typed getter answers exactly the bytes `GetData` of the same request writes, as its records. It",
        "answers an item only when the *answer* is made of its own records (`GetDataInt` one int,",
        "`GetDataVectorArray` n × 3 float, `GetDataString` characters, ...; `GetDataIntArray`,",
        "`GetDataFloatArray` and `GetDataDoubleArray` also read records made of nothing but their numbers);",
        "any other item is refused with code 2 before the reader is asked, as is an answer that is not whole",
        "records of the getter's (one value for a scalar getter) where the item's length states it.",
        "",
        "| value | name | answer | sized by | parameter fields |",
        "|---:|---|---|---|---|",
    ]
    for value, name, named, length, gate, cut, derived, widen, record, _list, _kind, _base, params in rows():
        shown = "`%s`" % name if named == "1" else "(`%s`)" % name
        out.append("| %s | %s | %s | %s | %s |" % (value, shown, answer(name, length, widen, record),
                                                   size(length), fields(cut, params).replace("ist(adaptive)", "ist (adaptive)")
                                                   .replace("ist(mesh)", "ist (mesh)")))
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
