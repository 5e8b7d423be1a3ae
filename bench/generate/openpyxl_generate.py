"""fyllark-cli generate's job done with openpyxl, for comparison.

Read a KRETSDOK report export (Windows-1252 or UTF-8, tab-separated, "%" location lines), open the
drawing template, write the header texts on its common-texts sheet, copy the page sheet once per
page (a location begins a page, so does a full one of 33 rows), fill the page's sheet number,
next-sheet number, location and rows into the mapped columns, save.
Usage: openpyxl_generate.py REPORT TEMPLATE OUT.xlsx
"""
import sys

import openpyxl

FIRST_ROW, LAST_ROW = 8, 40
ROWS_PER_PAGE = LAST_ROW - FIRST_ROW + 1
# Sheet column of report columns 1..8; 0 = not transferred (FBLTAY.ini: A,B,C,D,E,F,!,G).
COLUMN_MAP = [1, 2, 3, 4, 5, 6, 0, 7]
HEADER = {"C3": "Ställverk Norra", "C4": "Kraftstation Älvsby", "C5": "E-1012-301", "C6": "ÅÖB", "C9": "A"}


def read_report(path):
    data = open(path, "rb").read()
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    rows = []  # (location or None, fields)
    for line in text.splitlines():
        if line.startswith("%"):
            rows.append((line.strip("%").strip(), None))
        elif line.startswith("\t"):
            rows.append((None, line.split("\t")[1:]))
    return rows


def main(report, template, out):
    rows = read_report(report)
    book = openpyxl.load_workbook(template)
    head = book["Head"]
    for cell, text in HEADER.items():
        head[cell] = text
    page_template = book["Page"]
    sheet = None
    number = 0
    page_row = 0
    location = ""
    pages = []

    def new_page():
        nonlocal sheet, number, page_row
        number += 1
        sheet = book.copy_worksheet(page_template)
        sheet.title = str(number)
        sheet["C5"] = location
        sheet["H2"] = str(number)
        sheet["H4"] = str(number + 1)
        pages.append(sheet)
        page_row = 0

    for name, fields in rows:
        if fields is None:
            if name:
                location = name
            new_page()
            continue
        if sheet is None or page_row == ROWS_PER_PAGE:
            new_page()
        for index, column in enumerate(COLUMN_MAP):
            if column and index < len(fields):
                sheet.cell(row=FIRST_ROW + page_row, column=column).value = fields[index]
        page_row += 1
    if sheet is not None:
        sheet["H4"] = "-"
    book.save(out)
    print("openpyxl: %d pages" % len(pages))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
