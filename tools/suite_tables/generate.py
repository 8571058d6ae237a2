#!/usr/bin/env python3
"""Turns the suite modules' table data (tables.csv, indexes.csv, fields.csv, runs.csv) into the C++ rows of
src/catalogue/suite_data.h.

    generate.py DATA_DIR OUTPUT.cpp [--keys]

Runs such as MA01-MA13 are written out. A field row of type "@" stands for a builder's run of fields (runs.csv,
which the tables sharing it append through that builder; a run may begin with another builder's run); it is
written out for the counts and the keys and stays one row for the C++ side. An index entry without a key gets one chosen over the table's listed
fields (the longest field name its file name contains, else the first listed field), marked as ours. Prints the
counts, and with --keys every chosen key. A bad row stops the build with its file and line.
"""
import csv
import os
import re
import sys

TYPES = "CNDLM"
RUN = "@"


class DataError(Exception):
    pass


def rows(path):
    with open(path, newline="", encoding="utf-8") as f:
        for line, row in enumerate(csv.DictReader(f), start=2):
            yield f"{os.path.basename(path)}:{line}", row


def number(where, text, what):
    try:
        return int(text)
    except ValueError:
        raise DataError(f"{where}: {what} is not a number: {text!r}")


def expand(where, name):
    """MA01-MA13 -> MA01 ... MA13 (the width of the counter kept)."""
    if "-" not in name:
        return [name]
    first, last = name.split("-")
    a = re.fullmatch(r"(.*?)(\d+)", first)
    b = re.fullmatch(r"(.*?)(\d+)", last)
    if not a or not b or a.group(1) != b.group(1) or int(a.group(2)) > int(b.group(2)):
        raise DataError(f"{where}: bad run {name!r}")
    width = len(a.group(2)) if a.group(2).startswith("0") else 1
    return [f"{a.group(1)}{i:0{width}d}" for i in range(int(a.group(2)), int(b.group(2)) + 1)]


def field_row(where, r):
    typ = r["type"]
    if typ == RUN:
        return dict(name=r["name"], type=RUN, len=0, dec=0, value="", width_of="")
    if len(typ) != 1 or typ not in TYPES:
        raise DataError(f"{where}: unknown field type {typ!r}")
    if not re.fullmatch(r"[A-Za-z0-9_]+(-[A-Za-z0-9_]+)?", r["name"]):
        raise DataError(f"{where}: bad field name {r['name']!r}")
    width_of = r["width_of"]
    length = number(where, r["len"], "len") if r["len"] else 0
    if not length and not width_of:
        raise DataError(f"{where}: field {r['name']} has neither a width nor a width source")
    dec = number(where, r["dec"], "dec") if r["dec"] else 0
    return dict(name=r["name"], type=typ, len=length, dec=dec, value=r["value"], width_of=width_of)


def written_out(where, r, runs, inside):
    """The fields a data row stands for: a run of numbered names, a builder's run, or the field itself."""
    f = field_row(where, r)
    if f["type"] == RUN:
        if f["name"] == inside or f["name"] not in runs:
            raise DataError(f"{where}: unknown builder {f['name']!r}")
        return list(runs[f["name"]]["fields"])
    return [dict(f, name=name) for name in expand(where, f["name"])]


def load(data_dir):
    tables = {}
    order = []
    for where, r in rows(os.path.join(data_dir, "tables.csv")):
        n = number(where, r["number"], "number")
        if n in tables:
            raise DataError(f"{where}: table {n} listed twice")
        if r["fields"] not in ("listed", "none"):
            raise DataError(f"{where}: fields must be listed or none: {r['fields']!r}")
        tables[n] = dict(r, number=n, listed=r["fields"] == "listed", indexes=[], fields=[], rows=[],
                        where=where)
        order.append(n)
    for where, r in rows(os.path.join(data_dir, "indexes.csv")):
        t = tables.get(number(where, r["number"], "number"))
        if t is None:
            raise DataError(f"{where}: unknown table {r['number']}")
        if number(where, r["order"], "order") != len(t["indexes"]) + 1:
            raise DataError(f"{where}: index files out of order")
        t["indexes"].append(dict(r, where=where))
    runs = {}
    last = None
    for where, r in rows(os.path.join(data_dir, "runs.csv")):
        builder = r["builder"]
        if not re.fullmatch(r"POLA[A-Z]+", builder):
            raise DataError(f"{where}: bad builder name {builder!r}")
        if builder != last and builder in runs:
            raise DataError(f"{where}: rows of {builder} not together")
        last = builder
        run = runs.setdefault(builder, {"where": where, "fields": [], "rows": []})
        if r["type"] == RUN and run["fields"]:
            raise DataError(f"{where}: another builder's run only begins a run")
        run["rows"].append(field_row(where, r))
        run["fields"] += written_out(where, r, runs, builder)
    for where, r in rows(os.path.join(data_dir, "fields.csv")):
        t = tables.get(number(where, r["number"], "number"))
        if t is None:
            raise DataError(f"{where}: unknown table {r['number']}")
        if not t["listed"]:
            raise DataError(f"{where}: table {t['number']} has no field list")
        t["rows"].append(field_row(where, r))
        t["fields"] += written_out(where, r, runs, None)
    for n in order:
        if tables[n]["listed"] and not tables[n]["fields"]:
            raise DataError(f"{tables[n]['where']}: table {n} is listed with fields but has none")
    return [tables[n] for n in order], runs


def key_of(field):
    name = "FIELD->" + field["name"]
    if field["type"] == "N":
        return f"STR({name},{field['len']},{field['dec']})"
    if field["type"] == "D":
        return f"DTOS({name})"
    if field["type"] == "L":
        return f'IIF({name},"T","F")'
    return name


def choose_key(table, index):
    candidates = [f for f in table["fields"] if f["type"] != "M" and not f["width_of"]]
    if not candidates:
        raise DataError(f"{index['where']}: no field of table {table['number']} can carry a key")
    stem = os.path.splitext(index["file"])[0].upper()
    named = [f for f in candidates if len(f["name"]) >= 3 and f["name"].upper() in stem]
    chosen = max(named, key=lambda f: len(f["name"])) if named else candidates[0]
    return key_of(chosen)


def c_text(s):
    if s is None:
        return "nullptr"
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def field_lines(rows):
    out = []
    for f in rows:
        for name in ([f["name"]] if f["type"] == RUN else expand("", f["name"])):
            out.append(f"    {{{c_text(name)}, '{f['type']}', {f['len']}, {f['dec']}, "
                       f"{c_text(f['value'] or None)}, {c_text(f['width_of'] or None)}}},")
    return out


def generate(tables, runs, out, show_keys):
    lines = ["// Generated by tools/suite_tables/generate.py from tools/suite_tables/*.csv.",
             '#include "catalogue/suite_data.h"', "", "namespace vk::catalogue::data {", "namespace {", ""]
    chosen = []
    for t in tables:
        n = t["number"]
        has_fields = t["listed"]
        if t["indexes"]:
            lines.append(f"const IndexRow i{n}[] = {{")
            for ix in t["indexes"]:
                key, ours = ix["key"], False
                if not key and has_fields:
                    key, ours = choose_key(t, ix), True
                    chosen.append(f"{n} {ix['file']}: {key}")
                elif not key:
                    ours = True
                lines.append(f"    {{{c_text(ix['file'])}, {c_text(key)}, {c_text(ix['for_cond'])}, "
                             f"{'true' if ours else 'false'}}},")
            lines.append("};")
        if has_fields:
            lines.append(f"const FieldRow f{n}[] = {{")
            lines += field_lines(t["rows"])
            lines.append("};")
    for builder, run in runs.items():
        lines.append(f"const FieldRow r{builder}[] = {{")
        lines += field_lines(run["rows"])
        lines.append("};")
    lines += ["", "}  // namespace", "", "const TableRow kTables[] = {"]
    for t in tables:
        n = t["number"]
        has_fields = t["listed"]
        ix = f"i{n}, {len(t['indexes'])}" if t["indexes"] else "nullptr, 0"
        count = len(field_lines(t["rows"]))
        fl = f"f{n}, {count}" if has_fields else "nullptr, 0"
        lines.append(f"    {{{n}, {c_text(t['function'])}, {c_text(t['alias'])}, {c_text(t['dbf'])}, "
                     f"{c_text(t['memo'])}, {c_text(t['dir_var'])}, {c_text(t['default_dir'])}, "
                     f"{c_text(t['data_class'])}, {'true' if has_fields else 'false'}, {ix}, {fl}}},")
    lines += ["};", "const int kTableCount = static_cast<int>(sizeof(kTables) / sizeof(kTables[0]));", "",
              "const RunRow kRuns[] = {"]
    for builder, run in runs.items():
        lines.append(f"    {{{c_text(builder)}, r{builder}, {len(field_lines(run['rows']))}}},")
    lines += ["};", "const int kRunCount = static_cast<int>(sizeof(kRuns) / sizeof(kRuns[0]));", "",
              "}  // namespace vk::catalogue::data", ""]
    text = "\n".join(lines)
    old = open(out, encoding="utf-8").read() if os.path.exists(out) else None
    if old != text:
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)
    fields = sum(len(t["fields"]) for t in tables)
    without = sum(1 for t in tables if not t["listed"])
    print(f"suite tables: {len(tables)} tables, {sum(len(t['indexes']) for t in tables)} index files, "
          f"{fields} field entries, {without} without a field list, {len(chosen)} keys chosen, "
          f"{len(runs)} field-list builders")
    if show_keys:
        print("\n".join(chosen))


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        tables, runs = load(argv[1])
        generate(tables, runs, argv[2], "--keys" in argv[3:])
    except DataError as e:
        print(f"suite tables: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
