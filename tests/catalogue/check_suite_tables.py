"""Checks tables made from the suite data against that data, reading them independently: the structure through
python3-dbf, each NTX header's key and FOR through its fixed offsets.

    check_suite_tables.py DATA_DIR MANIFEST

Each manifest line: number, the table's path, then for every index entry its path, key and FOR (tab-separated).
The expected fields come from fields.csv with the runs (numbered names, the builders' runs of runs.csv) written
out and the creation rules applied (a repeated name once, at its widest; D8, L1, M10; a width taken from a field
of the list). Prints each difference, then "checked N".
"""
import csv
import os
import re
import shutil
import sys
import tempfile

import dbf

data_dir, manifest = sys.argv[1], sys.argv[2]
def written_out(r):
    m = re.fullmatch(r"(.*?)(\d+)-(.*?)(\d+)", r["name"])
    if not m:
        return [(r["name"].upper(), r)]
    digits = len(m.group(2)) if m.group(2).startswith("0") else 1
    return [(f"{m.group(1)}{i:0{digits}d}".upper(), r) for i in range(int(m.group(2)), int(m.group(4)) + 1)]


runs = {}  # a builder's run of fields; a row of type "@" stands for one
for r in csv.DictReader(open(f"{data_dir}/runs.csv", newline="")):
    run = runs.setdefault(r["builder"], [])
    run += runs[r["name"]] if r["type"] == "@" else written_out(r)
listed = {}
for r in csv.DictReader(open(f"{data_dir}/fields.csv", newline="")):
    fields = runs[r["name"]] if r["type"] == "@" else written_out(r)
    listed.setdefault(int(r["number"]), []).extend(fields)
index_files = {}
for r in csv.DictReader(open(f"{data_dir}/indexes.csv", newline="")):
    index_files[int(r["number"])] = index_files.get(int(r["number"]), 0) + 1


def expected(n):
    out = {}
    for name, r in listed[n]:
        t = r["type"]
        length = {"D": 8, "L": 1, "M": 10}.get(t) or int(r["len"] or 0)
        dec = int(r["dec"] or 0) if t == "N" else 0
        of = r["width_of"]
        if of and of != "@DLIND":
            length, ofdec = out[of.upper()][1:]
            dec = ofdec if t == "N" else 0
        elif of:
            length = None  # the product symbol's width, whatever it is now
        if name in out:
            _, l0, d0 = out[name]
            length, dec = max(l0, length), max(d0, dec)
        out[name] = (t, length, dec)
    return out


def ntx_texts(path):
    with open(path, "rb") as f:
        h = f.read(538)
    text = lambda at: h[at:at + 256].split(b"\0")[0].decode("cp852")
    return text(22), text(282)


problems = []
count = 0
for line in open(manifest, encoding="cp852"):
    parts = line.rstrip("\n").split("\t")
    n, table, entries = int(parts[0]), parts[1], parts[2:]
    count += 1
    if not table.upper().endswith(".DBF"):  # the reader wants the extension it knows
        copy = os.path.join(tempfile.mkdtemp(), "TABLE.DBF")
        shutil.copyfile(table, copy)
        table = copy
    t = dbf.Table(table)
    t.open()
    got = []
    for name in t.field_names:
        info = t.field_info(name)
        got.append((name.upper(), chr(info.field_type), info.length, info.decimal))
    t.close()
    want = expected(n)
    if [g[0] for g in got] != list(want):
        problems.append(f"{n}: fields {[g[0] for g in got]} != {list(want)}")
    for name, typ, length, dec in got:
        w = want.get(name)
        if w and (w[0] != typ or (w[1] is not None and w[1] != length) or w[2] != dec):
            problems.append(f"{n}: {name} {typ}{length}.{dec} != {w}")
    if len(entries) // 3 != index_files.get(n, 0):
        problems.append(f"{n}: {len(entries) // 3} index entries, the data lists {index_files.get(n, 0)}")
    for i in range(0, len(entries), 3):
        path, key, cond = entries[i:i + 3]
        try:
            got_key, got_for = ntx_texts(path)
        except OSError:
            problems.append(f"{n}: {path} missing")
            continue
        if (got_key.upper(), got_for.upper()) != (key.upper(), cond.upper()):
            problems.append(f"{n}: {path} holds {got_key!r} FOR {got_for!r}, not {key!r} FOR {cond!r}")
print("\n".join(problems + [f"checked {count}"]))
