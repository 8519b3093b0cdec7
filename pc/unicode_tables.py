#!/usr/bin/env python3
# Writes pc/unicode_tables.inc from Python's own Unicode database: which characters a name in a
# card may hold and how wide each is, and the nearest code page 437 character of those the code
# page lacks. Run it again when the tables should follow a newer Unicode:
#   python3 pc/unicode_tables.py > pc/unicode_tables.inc
import re
import unicodedata

# Code page 437 above ASCII, in the order of its codes 0x80-0xFF.
CP437_HIGH = (
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0")
IN_CP437 = {ord(c): 0x80 + i for i, c in enumerate(CP437_HIGH)}

# Marks of punctuation that have no decomposition but a plain likeness.
LIKENESS = {
    "\u2018": "'", "\u2019": "'", "\u201a": "'", "\u201b": "'", "\u2032": "'",
    "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u201f": '"', "\u2033": '"',
    "\u2010": "-", "\u2011": "-", "\u2012": "-", "\u2013": "-", "\u2014": "-", "\u2015": "-",
    "\u2212": "-", "\u00b4": "'", "\u02bc": "'", "\u2039": "<", "\u203a": ">",
}

NARROW, MARK, WIDE = 1, 2, 3


def kind(cp):
    c = chr(cp)
    category = unicodedata.category(c)
    if category[0] in "LNP" or category == "Zs":
        return WIDE if unicodedata.east_asian_width(c) in "WF" else NARROW
    if category[0] == "M":
        return MARK
    return 0  # controls, formats, line and paragraph separators, symbols, unassigned


def plain_byte(c):
    cp = ord(c)
    if 0x20 <= cp < 0x7F:
        return cp
    return IN_CP437.get(cp)


def nearest(cp):
    c = chr(cp)
    if c in LIKENESS:
        return ord(LIKENESS[c])
    # The letter without its accents, or the plain form of a compatibility character.
    base = [d for d in unicodedata.normalize("NFKD", c) if not unicodedata.category(d).startswith("M")]
    if base and base[0] != c:
        byte = plain_byte(base[0])
        if byte is not None:
            return byte
    # A Latin letter its name describes as another with a stroke, a hook, a bar...
    name = unicodedata.name(c, "")
    m = re.match(r"LATIN (CAPITAL|SMALL) LETTER ([A-Z])\b", name)
    if m:
        letter = m.group(2)
        return ord(letter if m.group(1) == "CAPITAL" else letter.lower())
    return None


def main():
    runs, previous = [], None
    for cp in range(0x80, 0x110000):
        k = kind(cp)
        if k != previous:
            runs.append((cp, k))
            previous = k
    near = []
    for cp in range(0x80, 0x110000):
        if kind(cp) in (NARROW, WIDE) and cp not in IN_CP437:
            byte = nearest(cp)
            if byte is not None:
                near.append((cp, byte))
    print("// Written by pc/unicode_tables.py from Unicode %s: not to be edited by hand."
          % unicodedata.unidata_version)
    print("// Runs of code points from U+0080 on, each its first code point times 4 plus its kind:")
    print("// 0 not in a name, 1 a character of one column, 2 a mark over the one before, 3 a")
    print("// character of two columns.")
    print("inline constexpr uint32_t kNameRuns[] = {")
    line = "   "
    for cp, k in runs:
        item = " 0x%x," % (cp * 4 + k)
        if len(line) + len(item) > 99:
            print(line)
            line = "   "
        line += item
    print(line)
    print("};")
    print("// Characters outside code page 437 with a likeness in it: (code point, code), sorted.")
    print("inline constexpr NearestCode kNearestCodes[] = {")
    line = "   "
    for cp, byte in near:
        item = " {0x%x, 0x%02x}," % (cp, byte)
        if len(line) + len(item) > 99:
            print(line)
            line = "   "
        line += item
    print(line)
    print("};")


main()
