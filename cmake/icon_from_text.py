#!/usr/bin/env python3
"""A Windows icon (.ico) from a picture drawn as text, a character a pixel:

    icon_from_text.py PICTURE.txt OUT.ico

The picture's lines of `# ...` are comments; a line `C RRGGBB` gives character C its colour;
every other line is a row of pixels, all rows as wide as the first and as many as wide ('.'
is transparent). The icon holds the picture at that size and at two and three times it,
each pixel a square, as the PC's screens were drawn: in 16 colours at most (the picture's
own palette, as the CGA had), with its transparency mask, as every Windows shows an icon,
and a few kilobytes in each program."""
import struct
import sys


def read_picture(path):
    colours, rows = {".": None}, []
    with open(path, encoding="ascii") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if len(line) == 8 and line[1] == " ":
                colours[line[0]] = tuple(int(line[2 + 2 * i:4 + 2 * i], 16) for i in range(3))
                continue
            for c in line:
                if c not in colours:
                    sys.exit(f"{path}:{number}: {c!r} has no colour")
            rows.append(line)
    size = len(rows[0]) if rows else 0
    if size == 0 or len(rows) != size or any(len(r) != size for r in rows):
        sys.exit(f"{path}: the picture must be square, every row as long as the first")
    return [[colours[c] for c in row] for row in rows]


def image(picture, palette, scale):
    """A BITMAPINFOHEADER, the 16 colours, the pixels bottom up at four bits each, then the
    transparency mask."""
    size = len(picture) * scale
    pixels = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        row = picture[y // scale]
        indices = [0 if row[x // scale] is None else palette.index(row[x // scale]) for x in
                   range(size)]
        line = bytearray(((indices[x] << 4) | (indices[x + 1] if x + 1 < size else 0))
                         for x in range(0, size, 2))
        while len(line) % 4:
            line.append(0)
        pixels += line
        bits = 0
        mask_row = bytearray()
        for x in range(size):
            bits = bits << 1 | (row[x // scale] is None)
            if x % 8 == 7:
                mask_row.append(bits)
                bits = 0
        if size % 8:
            mask_row.append(bits << (8 - size % 8))
        while len(mask_row) % 4:
            mask_row.append(0)
        mask += mask_row
    colours = bytearray()
    for colour in palette + [(0, 0, 0)] * (16 - len(palette)):
        r, g, b = colour
        colours += bytes((b, g, r, 0))
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0, len(pixels) + len(mask),
                         0, 0, 16, 0)
    return size, header + colours + pixels + mask


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: icon_from_text.py PICTURE.txt OUT.ico")
    picture = read_picture(sys.argv[1])
    # Index 0 is the transparent pixels' (black under the mask), then the picture's colours.
    palette = [(0, 0, 0)]
    for row in picture:
        for colour in row:
            if colour is not None and colour not in palette:
                palette.append(colour)
    if len(palette) > 16:
        sys.exit(f"{sys.argv[1]}: more than 15 colours")
    images = [image(picture, palette, scale) for scale in (1, 2, 3)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(sys.argv[2], "wb") as f:
        f.write(out)


main()
