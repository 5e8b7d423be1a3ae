#!/usr/bin/env python3
"""Checks a generated document as readers that do not calculate see it (openpyxl, data_only=True): every
title-block cell of every page sheet shows the header text written for it.

    title_blocks.py DOCUMENT DEFINITION.ini

The header texts are the common-texts sheet's cells named in the definition's [Common] section (each
must hold the definition's default text, unless that is "." for the date). A page cell showing one is
either a formula on that cell (=Head!C4, =""&Head!C7, ...) or, when the pages are copies of the
common-texts sheet, the cell itself. Exit status 0 when all match, 1 with the mismatches listed, 77 when
openpyxl is missing."""
import re
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(77)


def read_definition(path):
    sections, section = {}, None
    with open(path, encoding="cp1252") as handle:
        for line in handle:
            line = line.strip()
            if line.startswith("[") and line.endswith("]"):
                section = sections.setdefault(line[1:-1].lower(), {})
            elif "=" in line and section is not None:
                key, value = line.split("=", 1)
                section[key.strip().lower()] = value.strip()
    return sections


def main(document, definition_path):
    definition = read_definition(definition_path)
    common_name = definition["tabs"]["common"]
    template_name = definition["tabs"]["template"]
    headers = {}  # cell on the common sheet -> default text ("." for the date, None without one)
    for value in definition["common"].values():
        cell, _, default = value.partition("|")
        headers[cell.strip().upper()] = default if "|" in value else None

    formulas = openpyxl.load_workbook(document)
    shown = openpyxl.load_workbook(document, data_only=True)
    common = shown[common_name]
    written = {cell: common[cell].value for cell in headers}
    problems = []
    for cell, default in headers.items():
        if default not in (None, ".") and written[cell] != default:
            problems.append("%s!%s holds %r, not the header text %r" % (common_name, cell, written[cell], default))

    reference = re.compile(r"=(\"\"&)?(?:'((?:[^']|'')+)'|([^!'\"&]+))!\$?([A-Z]+)\$?([0-9]+)")
    pages = [name for name in shown.sheetnames if name != common_name or template_name == common_name]
    checked = 0
    for name in pages:
        seen = 0
        if template_name == common_name:
            for cell in headers:
                if shown[name][cell].value != written[cell]:
                    problems.append("%s!%s shows %r, not %r" % (name, cell, shown[name][cell].value, written[cell]))
                seen += 1
        else:
            for row in formulas[name].iter_rows():
                for cell in row:
                    if cell.data_type != "f":
                        continue  # a text, even one that starts with "="
                    match = reference.fullmatch(cell.value)
                    sheet = match and (match.group(2) or match.group(3)).replace("''", "'")
                    target = match and match.group(4) + match.group(5)
                    if not match or sheet != common_name or target not in headers:
                        problems.append("%s!%s: %s is no title-block formula" % (name, cell.coordinate, cell.value))
                        continue
                    text = written[target]
                    # A formula showing an empty cell shows 0; joined to "" it shows "" (read as None).
                    expected = text if text not in (None, "") else (None if match.group(1) else 0)
                    got = shown[name][cell.coordinate].value
                    if got != expected:
                        problems.append("%s!%s (%s) shows %r, not %r" % (name, cell.coordinate, cell.value, got, expected))
                    seen += 1
        if seen == 0:
            problems.append("%s has no title-block cell" % name)
        checked += seen
    if not pages:
        problems.append("no page sheets")
    for problem in problems:
        print(problem)
    print("checked %d title-block cells on %d sheets" % (checked, len(pages)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
