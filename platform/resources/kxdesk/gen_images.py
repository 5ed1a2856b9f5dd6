#!/usr/bin/env python3
"""Draws the designer program's own images (16 colours):

  icons/qrbicon.ico      the program icon, 32 x 32
  icons/qrbpageicon.ico  the page window icon, 32 x 32
  bitmaps/rll.bmp        palette group of imported applications, 40 x 40
  bitmaps/obsoleted.bmp  block of an obsoleted type, 40 x 40
  bitmaps/logo.bmp       the About box's logo, 64 x 32
  bitmaps/qrbpicture.bmp the program icon's image for the About box

Run it in this folder: python3 gen_images.py
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "kxbmp"))
from gen_bitmaps import (Image, BLACK, NAVY, TEAL, SILVER, GREY, RED, YELLOW, BLUE, WHITE, AQUA,  # noqa: E402
                         MAROON)


def program_icon():
    im = Image(32, 32, NAVY)
    im.frame(0, 0, 32, 32, BLACK)
    im.rect(4, 6, 14, 14, YELLOW)
    im.frame(4, 6, 14, 14, BLACK)
    im.rect(18, 18, 28, 26, AQUA)
    im.frame(18, 18, 28, 26, BLACK)
    im.line(14, 10, 23, 10, WHITE)
    im.line(23, 10, 23, 18, WHITE)
    im.text(4, 20, "Q", WHITE, 1)
    return im


def page_icon():
    im = Image(32, 32, WHITE)
    im.frame(3, 1, 29, 31, BLACK)
    im.rect(7, 5, 15, 11, BLUE)
    im.rect(17, 20, 25, 26, TEAL)
    im.line(11, 11, 11, 23, BLACK)
    im.line(11, 23, 17, 23, BLACK)
    return im


def rll_icon():
    im = Image(40, 40, SILVER)
    im.frame(2, 2, 38, 38, GREY)
    im.rect(6, 8, 34, 32, TEAL)
    im.frame(6, 8, 34, 32, BLACK)
    im.text(8, 16, "RLL", WHITE, 1)
    return im


def obsoleted_icon():
    im = Image(40, 40, SILVER)
    im.rect(6, 6, 34, 34, GREY)
    im.frame(6, 6, 34, 34, BLACK)
    im.line(8, 8, 31, 31, RED)
    im.line(8, 31, 31, 8, RED)
    return im


def logo():
    im = Image(64, 32, WHITE)
    im.rect(0, 0, 64, 6, MAROON)
    im.text(4, 12, "TAVRIN", NAVY, 1)
    im.rect(0, 26, 64, 32, MAROON)
    return im


def ico(im):
    """One 4-bit image with its AND mask as an icon file."""
    bmp = im.bmp()
    header_at = 14
    dib = bmp[header_at:]
    width, height = im.w, im.h
    # The icon's DIB header gives the height of image and mask together.
    dib = dib[:8] + struct.pack("<i", height * 2) + dib[12:]
    mask_row = ((width + 31) // 32) * 4
    dib += b"\0" * (mask_row * height)
    entry = struct.pack("<BBBBHHII", width, height, 16, 0, 1, 4, len(dib), 6 + 16)
    return struct.pack("<HHH", 0, 1, 1) + entry + dib


def main():
    os.makedirs(os.path.join(HERE, "icons"), exist_ok=True)
    os.makedirs(os.path.join(HERE, "bitmaps"), exist_ok=True)
    for name, im in (("qrbicon", program_icon()), ("qrbpageicon", page_icon())):
        with open(os.path.join(HERE, "icons", name + ".ico"), "wb") as out:
            out.write(ico(im))
    for name, im in (("rll", rll_icon()), ("obsoleted", obsoleted_icon()), ("logo", logo()),
                     ("qrbpicture", program_icon())):
        with open(os.path.join(HERE, "bitmaps", name + ".bmp"), "wb") as out:
            out.write(im.bmp())


if __name__ == "__main__":
    main()
