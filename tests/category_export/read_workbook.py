"""Prints what a reader of an XLSX file sees in it, as JSON: the sheet
names, every cell of the first sheet (value, kind, bold, alignment, wrap, named style),
the columns with a width of their own, and facts of the raw parts (shared
strings in use, any formula, the named cell styles)."""
import json
import re
import sys
import zipfile

import openpyxl

path = sys.argv[1]
book = openpyxl.load_workbook(path)
sheet = book.worksheets[0]
cells = {}
for row in sheet.iter_rows():
    for cell in row:
        cells[cell.coordinate] = {
            "value": cell.value,
            "type": cell.data_type,
            "bold": bool(cell.font.b),
            "align": cell.alignment.horizontal,
            "wrap": bool(cell.alignment.wrap_text),
            "style": cell.style,
        }
widths = {
    letter: dim.width
    for letter, dim in sheet.column_dimensions.items()
    if dim.customWidth
}
with zipfile.ZipFile(path) as z:
    xml = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
    styles = z.read("xl/styles.xml").decode("utf-8")
    names = z.namelist()
print(json.dumps({
    "sheets": book.sheetnames,
    "cells": cells,
    "widths": widths,
    "has_formula": "<f>" in xml or "<f " in xml,
    "shared_strings": "xl/sharedStrings.xml" in names and 't="s"' in xml,
    "inline_strings": 't="inlineStr"' in xml or 't="str"' in xml,
    "raw_cells": re.findall(r'<c r="([A-Z]+[0-9]+)"', xml),
    "named_styles": re.findall(r'<cellStyle name="([^"]+)"', styles),
}))
