#!/usr/bin/python3
"""Gives a font file a new family name (name table ids 1, 4, 6, 16, 21).

Used to ship a free geometric sans under the family name that the screens
ask for. Usage: rename_family.py IN OUT FAMILY STYLE
"""
import sys

from fontTools.ttLib import TTFont


def main():
    src, dst, family, style = sys.argv[1:5]
    font = TTFont(src)
    names = font["name"]
    full = f"{family} {style}" if style != "Regular" else family
    ps = f"{family}-{style}".replace(" ", "")
    basic_style = style if style in ("Regular", "Bold") else "Regular"
    basic_family = family if style in ("Regular", "Bold") else f"{family} {style}"
    for record in list(names.names):
        if record.nameID in (1, 2, 4, 6, 16, 17, 21, 22):
            names.removeNames(nameID=record.nameID)
    for platform in ((3, 1, 0x409), (1, 0, 0)):
        names.setName(basic_family, 1, *platform)
        names.setName(basic_style, 2, *platform)
        names.setName(full, 4, *platform)
        names.setName(ps, 6, *platform)
        names.setName(family, 16, *platform)
        names.setName(style, 17, *platform)
    font.save(dst)


if __name__ == "__main__":
    main()
