#!/usr/bin/python3
"""Writes a TrueType test font of squares: 128 units to the em, so at an em
of 16 pixels rendered eight times over one unit is one pixel. Family
"TaviSquares"; win ascent 112, win descent 16 (cell = em)."""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen


def shape(boxes):
    pen = TTGlyphPen(None)
    for x0, y0, x1, y1 in boxes:
        pen.moveTo((x0, y0))
        pen.lineTo((x0, y1))
        pen.lineTo((x1, y1))
        pen.lineTo((x1, y0))
        pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


# name: (code, advance, box or None)
GLYPHS = {
    "space": (0x20, 64, None),
    "A": (0x41, 128, (0, 0, 64, 64)),     # 8 x 8 full blocks
    "B": (0x42, 128, (0, 0, 60, 60)),     # partial right column and bottom row
    "C": (0x43, 128, (8, -16, 24, 40)),   # offset, below the baseline
    "D": (0x44, 128, (0, 0, 3, 3)),       # one block of 9 bits
    "E": (0x45, 64, (0, 0, 16, 128)),     # tall and narrow
    "F": (0x46, 128, [(0, 0, 8, 32), (0, 24, 32, 32)]),  # a bar and a roof: shows turns
}

fb = FontBuilder(128, isTTF=True)
fb.setupGlyphOrder([".notdef"] + list(GLYPHS))
fb.setupCharacterMap({code: name for name, (code, _, _) in GLYPHS.items()})
glyphs = {".notdef": empty()}
metrics = {".notdef": (128, 0)}
for name, (code, advance, box) in GLYPHS.items():
    boxes = [box] if isinstance(box, tuple) else box or []
    glyphs[name] = shape(boxes)
    metrics[name] = (advance, min(b[0] for b in boxes) if boxes else 0)
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics(metrics)
fb.setupHorizontalHeader(ascent=112, descent=-16)
fb.setupNameTable({"familyName": "TaviSquares", "styleName": "Regular"})
fb.setupOS2(usWinAscent=112, usWinDescent=16, sTypoAscender=112, sTypoDescender=-16, sTypoLineGap=0)
fb.setupPost()
fb.save(sys.argv[1])
