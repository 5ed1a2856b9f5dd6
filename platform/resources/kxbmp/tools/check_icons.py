#!/usr/bin/env python3
"""Checks the bitmap table against the catalogue and the vector sources.

  check_icons.py <icons.tsv> <svg folder> <catalogue.tsv> <palette source>

Every bitmap name the catalogue or a palette group names has a bitmap line;
every icon and badge a line names exists; the block icon strip has 25 images
and the tool-bar strip 15."""
import os
import re
import sys


def main():
    table, svg, catalogue, palette = sys.argv[1:5]
    problems = []
    bitmaps, strip, tools = set(), 0, 0
    for n, line in enumerate(open(table), 1):
        f = line.split()
        if not f or f[0].startswith('#'):
            continue
        kind, ident, icon = f[0], f[1], f[2]
        badge = f[3] if len(f) > 3 and f[3] != '-' else None
        folder = os.path.join(svg, 'tool') if kind == 'tool' else svg
        if not os.path.exists(os.path.join(folder, icon + '.svg')):
            problems.append('%s:%d: no icon %s' % (table, n, icon))
        if badge and not os.path.exists(os.path.join(svg, 'badge', badge + '.svg')):
            problems.append('%s:%d: no badge %s' % (table, n, badge))
        if kind == 'bitmap':
            bitmaps.add(ident)
        strip += kind == 'strip'
        tools += kind == 'tool'
    wanted = set()
    for line in open(catalogue):
        if line.startswith('#'):
            continue
        f = line.rstrip('\n').split('\t')
        if len(f) >= 8 and f[7] not in ('', '-'):
            wanted.add(f[7])
    wanted |= set(re.findall(r'\{"[^"]*", "[^"]*", "[^"]*", "([A-Z_0-9]+)"\}', open(palette).read()))
    for name in sorted(wanted - bitmaps):
        problems.append('no bitmap for %s' % name)
    if strip != 25:
        problems.append('the block icon strip has %d images, not 25' % strip)
    if tools != 15:
        problems.append('the tool-bar strip has %d images, not 15' % tools)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
