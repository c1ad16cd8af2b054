"""Prints what a reader of an XLSX file sees in it, as JSON: the sheet
names, every cell of the first sheet (value, kind, bold, alignment, wrap, named style,
and for a text, shared or inline, the characters it stands for as code points, read
with a strict XML parser and decoded the way the format escapes characters:
"_xHHHH_" is the character HHHH),
the columns with a width of their own, and facts of the raw parts (shared
strings in use, any formula, the named cell styles)."""
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

import openpyxl

NS = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")


def decoded(element):
    return ESCAPE.sub(lambda m: chr(int(m.group(1), 16)),
                      "".join(t.text or "" for t in element.iter(NS + "t")))


def shared_texts(z):
    """Cell reference -> text of each text cell of the first sheet, shared
    string or inline."""
    strings = []
    if "xl/sharedStrings.xml" in z.namelist():
        table = ET.fromstring(z.read("xl/sharedStrings.xml"))
        strings = [decoded(si) for si in table.findall(NS + "si")]
    texts = {}
    for c in ET.fromstring(z.read("xl/worksheets/sheet1.xml")).iter(NS + "c"):
        if c.get("t") == "s":
            texts[c.get("r")] = strings[int(c.find(NS + "v").text)]
        elif c.get("t") == "inlineStr":
            texts[c.get("r")] = decoded(c.find(NS + "is"))
    return texts


path = sys.argv[1]
book = openpyxl.load_workbook(path)
sheet = book.worksheets[0]
with zipfile.ZipFile(path) as z:
    texts = shared_texts(z)
cells = {}
for row in sheet.iter_rows():
    for cell in row:
        text = texts.get(cell.coordinate)
        cells[cell.coordinate] = {
            # JSON text cannot carry a lone surrogate: "points" has it.
            "value": cell.value.encode("utf-8", "replace").decode("utf-8")
            if isinstance(cell.value, str) else cell.value,
            "points": [ord(ch) for ch in text] if text is not None else None,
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
