#!/usr/bin/env python3
"""A block's palette picture is its page picture: for every block type the
palette draws from the icon strip, the strip image (by the palette's image
table) is drawn from the same icon and badge as the bitmap the catalogue
names for the type.

usage: check_block_pictures.py icons.tsv catalogue.tsv palette.cpp
"""
import re
import sys


def main(icons_path, catalogue_path, palette_path):
    strip, bitmaps = [], {}
    for line in open(icons_path, encoding='utf-8'):
        if line.startswith('#') or not line.strip():
            continue
        cols = line.rstrip('\n').split('\t')
        if cols[0] == 'strip' and cols[1] == '1000':
            strip.append((cols[2], cols[3] if len(cols) > 3 else '-'))
        elif cols[0] == 'bitmap':
            bitmaps[cols[1]] = (cols[2], cols[3] if len(cols) > 3 else '-')
    named = {}
    for line in open(catalogue_path, encoding='utf-8'):
        if line.startswith('#') or not line.strip():
            continue
        cols = line.rstrip('\n').split('\t')
        if len(cols) >= 8 and cols[0].isdigit():
            named[int(cols[0])] = (cols[2], cols[7])
    source = open(palette_path, encoding='utf-8').read()
    table = re.search(r'int PaletteImageOfType\(int type\).*?table\[\] = \{(.*?)\};', source, re.S)
    if not table:
        print('no image table in ' + palette_path)
        return 1
    faults = []
    pairs = re.findall(r'\{(\d+),\s*(\d+)\}', table.group(1))
    for type_text, index_text in pairs:
        block_type, index = int(type_text), int(index_text)
        if index >= len(strip):
            continue  # past the strip: no picture
        name, bitmap = named.get(block_type, ('?', '-'))
        if bitmap not in bitmaps:
            faults.append('%d %s: its bitmap %s is not in the table' % (block_type, name, bitmap))
        elif bitmaps[bitmap] != strip[index]:
            faults.append('%d %s: palette image %d is %s, its page bitmap %s is %s' %
                          (block_type, name, index, '+'.join(strip[index]), bitmap, '+'.join(bitmaps[bitmap])))
    for f in faults:
        print(f)
    if not pairs:
        print('the image table is empty')
        return 1
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main(*sys.argv[1:4]))
