"""The engine benchmark's workload done with openpyxl, for comparison.

Open the drawing template, copy its page sheet 1,000 times, fill 33 rows x 8 cells of distinct text and
the three page cells of each copy, save.  Usage: openpyxl_workload.py TEMPLATE OUT.xlsx
"""
import sys
import time

import openpyxl

PAGES = 1000
FIRST_ROW, LAST_ROW, COLUMNS = 8, 40, 8


def main(template, out):
    start = time.monotonic()
    book = openpyxl.load_workbook(template)
    page = book["Page"]
    for number in range(1, PAGES + 1):
        sheet = book.copy_worksheet(page)
        sheet.title = str(number)
        for row in range(FIRST_ROW, LAST_ROW + 1):
            for column in range(1, COLUMNS + 1):
                sheet.cell(row=row, column=column).value = "-W%d-%d-%d" % (number, row, column)
        sheet["H2"] = str(number)
        sheet["H4"] = "-" if number == PAGES else str(number + 1)
        sheet["C5"] = "+A%d Plats" % (number // 7)
    filled = time.monotonic()
    book.save(out)
    saved = time.monotonic()
    print("openpyxl: total %.3f s, open+copy+fill %.3f s, save %.3f s, %d sheets"
          % (saved - start, filled - start, saved - filled, len(book.sheetnames)))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
