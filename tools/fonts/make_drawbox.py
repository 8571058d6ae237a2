#!/usr/bin/python3
"""Makes the box font of the PDF writer: a monospaced font whose letters A-V show the 22 frame characters.

usage: make_drawbox.py SOURCE.ttf OUTPUT.ttf

The source (DejaVu Sans Mono) keeps its glyphs and its licence; the letters A-V are mapped to its frame glyphs in
every character map (a PDF library may read the Macintosh one, viewers the Windows one), and the font is renamed.
"""
import sys

from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

# The frame characters in the order of the letters A, B, C ...
FRAMES = [0x2502, 0x2524, 0x2563, 0x2551, 0x2557, 0x255D, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C,
          0x2500, 0x253C, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2518, 0x250C]
FAMILY = "DrawBox"


def main(source, output):
    font = TTFont(source)
    best = font.getBestCmap()
    letters = {ord("A") + i: best[code] for i, code in enumerate(FRAMES)}
    cmap = font["cmap"]
    if not any(t.platformID == 1 for t in cmap.tables):
        mac = CmapSubtable.newSubtable(0)
        mac.platformID, mac.platEncID, mac.language = 1, 0, 0
        mac.cmap = {code: best[code] for code in range(32, 127) if code in best}
        cmap.tables.append(mac)
    for table in cmap.tables:
        if table.format == 0 or table.isUnicode() or table.platformID in (1, 3):
            table.cmap.update(letters)
    names = font["name"]
    for record in names.names:
        if record.nameID in (1, 4, 6, 16, 18):  # family, full and PostScript names
            names.setName(FAMILY, record.nameID, record.platformID, record.platEncID, record.langID)
        elif record.nameID == 3:  # unique identifier
            names.setName(FAMILY + "-1.0", record.nameID, record.platformID, record.platEncID, record.langID)
    font.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
