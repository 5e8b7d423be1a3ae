"""fyllark-cli generate's job on an Excel 97-2003 template done by LibreOffice alone, for comparison.

The job of openpyxl_generate.py through LibreOffice's Python bridge (Debian's python3-uno): start a
headless soffice, open the .xls template, write the header texts on its common-texts sheet, copy the
page sheet once per page, write each page's sheet number, next-sheet number and location, and its
rows in one bulk setDataArray, save as "MS Excel 97", end soffice. LibreOffice runs with the user
profile PROFILE (made by the first run, used again by the next).
Usage: uno_generate.py REPORT TEMPLATE.xls OUT.xls PROFILE
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from openpyxl_generate import COLUMN_MAP, FIRST_ROW, HEADER, ROWS_PER_PAGE, read_report  # noqa: E402

# Report columns in sheet order (A.. the last mapped column), as setDataArray takes a block.
WIDTH = max(COLUMN_MAP)


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + 60
    while True:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def block(rows):
    out = []
    for fields in rows:
        line = [""] * WIDTH
        for index, column in enumerate(COLUMN_MAP):
            if column and index < len(fields):
                line[column - 1] = fields[index]
        out.append(tuple(line))
    return tuple(out)


def main(report, template, out, profile):
    rows = read_report(report)
    pipe = "fyllark_bench_%d" % os.getpid()
    office = subprocess.Popen(["soffice", "-env:UserInstallation=" + uno.systemPathToFileUrl(os.path.abspath(profile)),
                               "--headless", "--norestore", "--nologo", "--nodefault", "--nolockcheck",
                               "--accept=pipe,name=%s;urp;" % pipe],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ctx = connect(pipe)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(os.path.abspath(template)), "_blank", 0,
                                           (prop("Hidden", True),))
        sheets = doc.Sheets
        head = sheets.getByName("Head")
        for cell, text in HEADER.items():
            head.getCellRangeByName(cell).setString(text)
        pages = []  # (name, location, rows)
        location = ""
        current = None
        for name, fields in rows:
            if fields is None:
                if name:
                    location = name
                current = (location, [])
                pages.append(current)
                continue
            if current is None or len(current[1]) == ROWS_PER_PAGE:
                current = (location, [])
                pages.append(current)
            current[1].append(fields)
        for number, (place, page_rows) in enumerate(pages, start=1):
            name = str(number)
            sheets.copyByName("Page", name, sheets.getCount())
            sheet = sheets.getByName(name)
            sheet.getCellRangeByName("C5").setString(place)
            sheet.getCellRangeByName("H2").setString(name)
            sheet.getCellRangeByName("H4").setString(str(number + 1) if number < len(pages) else "-")
            if page_rows:
                area = sheet.getCellRangeByPosition(0, FIRST_ROW - 1, WIDTH - 1, FIRST_ROW - 2 + len(page_rows))
                area.setDataArray(block(page_rows))
        doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(out)), (prop("FilterName", "MS Excel 97"),))
        doc.close(True)
        print("uno: %d pages" % len(pages))
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
    finally:
        try:
            office.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()


if __name__ == "__main__":
    main(*sys.argv[1:5])
