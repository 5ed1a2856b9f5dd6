#!/usr/bin/env python3
"""Draws the designer's bitmaps as 16-colour BMP files and writes kxbmp.rc.

  1000  block icons: 25 icons of 40 x 40 side by side, magenta background
        (the transparent colour of the icon lists)
  1001  tool-bar strip: 15 images of 16 x 15 side by side, light grey
        background (the strip's transparent colour)
  named palette icons: 40 x 40, one for each name in names.txt

Run it in this folder: python3 gen_bitmaps.py
"""
import os
import struct
import zlib

# The sixteen standard colours, in index order.
PAL = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255)]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER, GREY, RED, LIME, YELLOW, BLUE, MAGENTA, AQUA, WHITE = range(16)

# 5 x 7 capitals and digits, one string of five bits a row.
FONT = {
    'A': "01110 10001 10001 11111 10001 10001 10001", 'B': "11110 10001 10001 11110 10001 10001 11110",
    'C': "01110 10001 10000 10000 10000 10001 01110", 'D': "11110 10001 10001 10001 10001 10001 11110",
    'E': "11111 10000 10000 11110 10000 10000 11111", 'F': "11111 10000 10000 11110 10000 10000 10000",
    'G': "01110 10001 10000 10111 10001 10001 01111", 'H': "10001 10001 10001 11111 10001 10001 10001",
    'I': "01110 00100 00100 00100 00100 00100 01110", 'J': "00111 00010 00010 00010 00010 10010 01100",
    'K': "10001 10010 10100 11000 10100 10010 10001", 'L': "10000 10000 10000 10000 10000 10000 11111",
    'M': "10001 11011 10101 10101 10001 10001 10001", 'N': "10001 10001 11001 10101 10011 10001 10001",
    'O': "01110 10001 10001 10001 10001 10001 01110", 'P': "11110 10001 10001 11110 10000 10000 10000",
    'Q': "01110 10001 10001 10001 10101 10010 01101", 'R': "11110 10001 10001 11110 10100 10010 10001",
    'S': "01111 10000 10000 01110 00001 00001 11110", 'T': "11111 00100 00100 00100 00100 00100 00100",
    'U': "10001 10001 10001 10001 10001 10001 01110", 'V': "10001 10001 10001 10001 10001 01010 00100",
    'W': "10001 10001 10001 10101 10101 10101 01010", 'X': "10001 10001 01010 00100 01010 10001 10001",
    'Y': "10001 10001 01010 00100 00100 00100 00100", 'Z': "11111 00001 00010 00100 01000 10000 11111",
    '0': "01110 10001 10011 10101 11001 10001 01110", '1': "00100 01100 00100 00100 00100 00100 01110",
    '2': "01110 10001 00001 00010 00100 01000 11111", '3': "11111 00010 00100 00010 00001 10001 01110",
    '4': "00010 00110 01010 10010 11111 00010 00010", '5': "11111 10000 11110 00001 00001 10001 01110",
    '6': "00110 01000 10000 11110 10001 10001 01110", '7': "11111 00001 00010 00100 01000 01000 01000",
    '8': "01110 10001 10001 01110 10001 10001 01110", '9': "01110 10001 10001 01111 00001 00010 01100",
    '+': "00000 00100 00100 11111 00100 00100 00000", '-': "00000 00000 00000 11111 00000 00000 00000",
    '?': "01110 10001 00001 00010 00100 00000 00100", '=': "00000 00000 11111 00000 11111 00000 00000",
}


class Image:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, l, t, r, b, c):  # right and bottom exclusive
        for y in range(t, b):
            for x in range(l, r):
                self.set(x, y, c)

    def frame(self, l, t, r, b, c):
        for x in range(l, r):
            self.set(x, t, c)
            self.set(x, b - 1, c)
        for y in range(t, b):
            self.set(l, y, c)
            self.set(r - 1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            rows = FONT.get(ch.upper())
            if rows:
                for ry, row in enumerate(rows.split()):
                    for rx, bit in enumerate(row):
                        if bit == '1':
                            self.rect(x + rx * scale, y + ry * scale, x + (rx + 1) * scale, y + (ry + 1) * scale, c)
            x += 6 * scale

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.set(ox + x, oy + y, other.px[y][x])

    def bmp(self):
        """A 4-bit bottom-up BMP file, written field by field."""
        stride = ((self.w * 4 + 31) // 32) * 4
        rows = b""
        for y in range(self.h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(self.w):
                v = self.px[y][x]
                row[x // 2] |= v << (0 if x & 1 else 4)
            rows += bytes(row)
        pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PAL)
        off = 14 + 40 + len(pal)
        head = struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
        return head + info + pal + rows


def block_icon(k):
    """Block icon k: a bevelled tile in one of the colours, its number on it."""
    im = Image(40, 40, MAGENTA)
    colours = [BLUE, GREEN, RED, TEAL, PURPLE, OLIVE, NAVY, MAROON]
    c = colours[k % len(colours)]
    im.rect(3, 3, 37, 37, c)
    im.rect(3, 3, 37, 4, WHITE)
    im.rect(3, 3, 4, 37, WHITE)
    im.rect(3, 36, 37, 37, BLACK)
    im.rect(36, 3, 37, 37, BLACK)
    label = str(k + 1)
    im.text(20 - len(label) * 6 + 1, 13, label, WHITE, 2)
    return im


def tool_image(k):
    """Tool-bar image k (16 x 15) on light grey."""
    im = Image(16, 15, SILVER)
    if k == 0:  # Save: a disk
        im.rect(2, 1, 14, 14, NAVY)
        im.rect(4, 1, 12, 6, WHITE)
        im.rect(5, 9, 11, 14, GREY)
    elif k == 1:  # Cut: scissors
        im.line(4, 1, 10, 10, BLACK)
        im.line(11, 1, 5, 10, BLACK)
        im.frame(2, 10, 6, 14, BLACK)
        im.frame(9, 10, 13, 14, BLACK)
    elif k == 2:  # Copy: two pages
        im.rect(1, 1, 9, 11, WHITE)
        im.frame(1, 1, 9, 11, BLACK)
        im.rect(6, 4, 14, 14, WHITE)
        im.frame(6, 4, 14, 14, BLACK)
    elif k == 3:  # Paste: a clipboard with a page
        im.rect(2, 2, 12, 14, OLIVE)
        im.rect(5, 1, 9, 3, BLACK)
        im.rect(7, 6, 14, 14, WHITE)
        im.frame(7, 6, 14, 14, BLACK)
    elif k in (4, 5, 7):  # Zoom in, out, normal: a lens with a sign
        im.frame(1, 1, 11, 11, BLACK)
        im.rect(2, 2, 10, 10, WHITE)
        im.line(10, 10, 14, 14, BLACK)
        im.line(11, 10, 15, 14, BLACK)
        im.text(3, 2, {4: '+', 5: '-', 7: '='}[k], BLACK)
    elif k == 6:  # Print: a printer
        im.rect(4, 1, 12, 6, WHITE)
        im.frame(4, 1, 12, 6, BLACK)
        im.rect(1, 6, 15, 12, GREY)
        im.frame(1, 6, 15, 12, BLACK)
        im.rect(4, 10, 12, 14, WHITE)
        im.frame(4, 10, 12, 14, BLACK)
    elif k == 8:  # Delete: a red cross
        for d in (0, 1):
            im.line(2 + d, 2, 13 + d, 13, RED)
            im.line(13 + d, 2, 2 + d, 13, RED)
    elif k == 9:  # Block properties: a page with lines
        im.rect(2, 1, 13, 14, WHITE)
        im.frame(2, 1, 13, 14, BLACK)
        for y in (4, 7, 10):
            im.rect(4, y, 11, y + 1, NAVY)
    elif k == 10:  # Stub/restore line: a broken line between two blocks
        im.rect(1, 5, 5, 10, BLUE)
        im.rect(11, 5, 15, 10, BLUE)
        for x in (5, 6, 9, 10):
            im.set(x, 7, BLACK)
    elif k == 11:  # Text note: a yellow note with a T
        im.rect(1, 1, 15, 14, YELLOW)
        im.frame(1, 1, 15, 14, BLACK)
        im.text(5, 4, 'T', BLACK)
    elif k == 12:  # New: a blank page
        im.rect(3, 1, 13, 14, WHITE)
        im.frame(3, 1, 13, 14, BLACK)
    elif k == 13:  # Open: a folder
        im.rect(1, 4, 15, 13, YELLOW)
        im.frame(1, 4, 15, 13, BLACK)
        im.rect(1, 2, 7, 4, YELLOW)
    else:  # Help: a question mark
        im.text(5, 4, '?', NAVY)
        im.frame(1, 1, 15, 14, NAVY)
    return im


def named_icon(name):
    """A palette icon: a tile coloured from the name, with its first letters."""
    h = zlib.crc32(name.encode())
    colours = [BLUE, GREEN, RED, TEAL, PURPLE, OLIVE, NAVY, MAROON]
    im = Image(40, 40, WHITE)
    c = colours[h % len(colours)]
    im.rect(2, 2, 38, 38, c)
    im.frame(2, 2, 38, 38, BLACK)
    letters = "".join(ch for ch in name.replace("QEMBA_", "") if ch.isalnum())[:3].upper()
    first = letters[:2]
    im.text(20 - (len(first) * 12 - 2) // 2, 9, first, WHITE, 2)
    if len(letters) > 2:
        im.text(17, 26, letters[2], YELLOW, 1)
    return im


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "bitmaps"), exist_ok=True)
    strip = Image(1000, 40, MAGENTA)
    for k in range(25):
        strip.paste(block_icon(k), 40 * k, 0)
    tools = Image(240, 15, SILVER)
    for k in range(15):
        tools.paste(tool_image(k), 16 * k, 0)
    files = [("1000", "blockicons.bmp", strip), ("1001", "toolbar.bmp", tools)]
    with open(os.path.join(here, "names.txt")) as f:
        names = [n.strip() for n in f if n.strip()]
    for n in names:
        files.append((n, n.lower() + ".bmp", named_icon(n)))
    for _, fname, im in files:
        with open(os.path.join(here, "bitmaps", fname), "wb") as out:
            out.write(im.bmp())
    with open(os.path.join(here, "kxbmp.rc"), "w", newline="\r\n") as rc:
        rc.write("// The designer's bitmaps (made by gen_bitmaps.py).\n")
        for rid, fname, _ in files:
            rc.write('%s BITMAP "bitmaps/%s"\n' % (rid, fname))


if __name__ == "__main__":
    main()
