#!/usr/bin/python3
"""Builds "01 Digit.ttf": a monospaced 5 x 7 dot-matrix display font.

Every glyph is a bitmap of square, slightly bevelled dots on a 100-unit pitch. Glyphs
with descenders carry two extra rows below the baseline. The font has the usual
TrueType tables (head, hhea, maxp, OS/2, hmtx, cmap, name, post, glyf, loca), family
"01 Digit", style "Regular".
"""

import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

OUT_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

UNITS_PER_EM = 1000
PITCH = 100          # distance between dot centres
DOT = 84             # dot size
BEVEL = 14           # corner cut of each dot
ADVANCE = 600        # five columns and one column of spacing
LEFT = 50            # left side bearing of column 0

# Patterns: '#' is a lit dot. Seven rows sit on the baseline; a nine-row pattern
# puts its last two rows below it.
GLYPHS = {
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "J": ["..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", "#...#", ".#.#.", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "b": ["#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."],
    "c": [".....", ".....", ".###.", "#....", "#....", "#...#", ".###."],
    "d": ["....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "f": ["..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."],
    "g": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    "h": ["#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "j": ["...#.", ".....", "..##.", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."],
    "k": ["#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."],
    "l": [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"],
    "n": [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "p": [".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."],
    "q": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "t": [".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "w": [".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
    "x": [".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"],
    "y": [".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."],
    "z": [".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"],
    " ": [".....", ".....", ".....", ".....", ".....", ".....", "....."],
    ".": [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    ",": [".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."],
    ":": [".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."],
    "-": [".....", ".....", ".....", "#####", ".....", ".....", "....."],
    "+": [".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."],
    "%": ["##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"],
    "/": [".....", "....#", "...#.", "..#..", ".#...", "#....", "....."],
    "(": ["...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."],
    ")": [".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."],
    "_": [".....", ".....", ".....", ".....", ".....", ".....", "#####"],
    "*": [".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."],
    "=": [".....", ".....", "#####", ".....", "#####", ".....", "....."],
    "'": [".##..", "..#..", ".#...", ".....", ".....", ".....", "....."],
    "!": ["..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."],
    "?": [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."],
    "<": ["...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."],
    ">": [".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."],
}

GLYPH_NAMES = {
    " ": "space", ".": "period", ",": "comma", ":": "colon", "-": "hyphen", "+": "plus",
    "%": "percent", "/": "slash", "(": "parenleft", ")": "parenright", "_": "underscore",
    "*": "asterisk", "=": "equal", "'": "quotesingle", "!": "exclam", "?": "question",
    "<": "less", ">": "greater",
    "0": "zero", "1": "one", "2": "two", "3": "three", "4": "four", "5": "five", "6": "six",
    "7": "seven", "8": "eight", "9": "nine",
}


def glyph_name(ch):
    return GLYPH_NAMES.get(ch, ch)


def draw_dot(pen, x0, y0):
    """One bevelled square dot, clockwise as TrueType wants outer contours."""
    x1, y1 = x0 + DOT, y0 + DOT
    b = BEVEL
    pen.moveTo((x0, y0 + b))
    pen.lineTo((x0, y1 - b))
    pen.lineTo((x0 + b, y1))
    pen.lineTo((x1 - b, y1))
    pen.lineTo((x1, y1 - b))
    pen.lineTo((x1, y0 + b))
    pen.lineTo((x1 - b, y0))
    pen.lineTo((x0 + b, y0))
    pen.closePath()


def build_glyph(rows):
    pen = TTGlyphPen(None)
    offset = (PITCH - DOT) // 2
    for r, row in enumerate(rows):
        row_from_bottom = 6 - r  # row 6 sits on the baseline; rows 7 and 8 go below it
        for c, cell in enumerate(row):
            if cell == "#":
                draw_dot(pen, LEFT + c * PITCH + offset, row_from_bottom * PITCH + offset)
    return pen.glyph()


def build_notdef():
    pen = TTGlyphPen(None)
    pen.moveTo((LEFT, 0))
    pen.lineTo((LEFT, 700))
    pen.lineTo((LEFT + 500, 700))
    pen.lineTo((LEFT + 500, 0))
    pen.closePath()
    pen.moveTo((LEFT + 60, 60))
    pen.lineTo((LEFT + 440, 60))
    pen.lineTo((LEFT + 440, 640))
    pen.lineTo((LEFT + 60, 640))
    pen.closePath()
    return pen.glyph()


def main():
    order = [".notdef"] + [glyph_name(ch) for ch in GLYPHS]
    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(order)

    cmap = {ord(ch): glyph_name(ch) for ch in GLYPHS}
    cmap[0x00A0] = "space"
    fb.setupCharacterMap(cmap)

    glyphs = {".notdef": build_notdef()}
    for ch, rows in GLYPHS.items():
        assert all(len(r) == 5 for r in rows) and len(rows) in (7, 9), ch
        glyphs[glyph_name(ch)] = build_glyph(rows)
    fb.setupGlyf(glyphs)

    metrics = {}
    glyf = fb.font["glyf"]
    for name in order:
        g = glyf[name]
        lsb = getattr(g, "xMin", 0) if g.numberOfContours else 0
        metrics[name] = (ADVANCE, lsb)
    fb.setupHorizontalMetrics(metrics)

    ascent, descent = 800, -200
    fb.setupHorizontalHeader(ascent=ascent, descent=descent, lineGap=0)
    fb.setupNameTable({
        "familyName": "01 Digit",
        "styleName": "Regular",
        "uniqueFontIdentifier": "Drovenmark: 01 Digit Regular: 1.0",
        "fullName": "01 Digit Regular",
        "psName": "01Digit-Regular",
        "version": "Version 1.000",
        "manufacturer": "Drovenmark",
        "copyright": "Copyright (c) Drovenmark",
    })
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=descent, sTypoLineGap=0,
                usWinAscent=ascent, usWinDescent=-descent, sxHeight=500, sCapHeight=700,
                achVendID="DRVN", fsType=0, usWeightClass=400, fsSelection=0x40,
                )
    fb.setupPost(isFixedPitch=1)
    fb.setupHead(unitsPerEm=UNITS_PER_EM, created=0, modified=0)
    fb.font["head"].created = 0x7C259DC0  # fixed timestamps keep the bytes identical on every run
    fb.font["head"].modified = 0x7C259DC0
    fb.font.recalcTimestamp = False
    fb.save(os.path.join(OUT_DIR, "01 Digit.ttf"))
    print("wrote 01 Digit.ttf (%d glyphs)" % len(order))


if __name__ == "__main__":
    sys.exit(main())
