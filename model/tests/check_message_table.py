#!/usr/bin/env python3
"""Checks the model library's message table (codes -100 to -197) in
messages.cpp against the rows of tests/data/messages.tsv."""
import re
import sys


def c_string(body):
    out, i = [], 0
    simple = {'n': '\n', 't': '\t', '\\': '\\', '"': '"', "'": "'", '?': '?', '0': '\0'}
    while i < len(body):
        ch = body[i]
        if ch == '\\':
            nxt = body[i + 1]
            if nxt == 'x':
                m = re.match(r'[0-9a-fA-F]+', body[i + 2:])
                out.append(chr(int(m.group(0), 16)))
                i += 2 + len(m.group(0))
                continue
            out.append(simple[nxt])
            i += 2
            continue
        out.append(ch)
        i += 1
    return ''.join(out)


def library_table(source):
    text = open(source, encoding='cp1252').read()
    table = {}
    for m in re.finditer(r'/\*\s*(-1\d\d)\s*\*/\s*((?:"(?:[^"\\]|\\.)*"\s*)+),', text):
        parts = re.findall(r'"((?:[^"\\]|\\.)*)"', m.group(2))
        table[int(m.group(1))] = ''.join(c_string(p) for p in parts)
    return table


def expected_table(tsv):
    table = {}
    for line in open(tsv, encoding='cp1252').read().splitlines():
        if not line or line.startswith('#'):
            continue
        code, _, text = line.partition('\t')
        table[int(code)] = text.replace('\\n', '\n')
    return table


def main():
    source, tsv = sys.argv[1], sys.argv[2]
    have, want = library_table(source), expected_table(tsv)
    errors = []
    if sorted(want) != list(range(-197, -99)):
        errors.append('the expected rows do not cover -100 to -197 once each')
    for code in range(-197, -99):
        if code not in have:
            errors.append(f'{code}: missing from the library table')
        elif code in want and have[code] != want[code]:
            errors.append(f'{code}: library {have[code]!r} expected {want[code]!r}')
    extra = sorted(set(have) - set(range(-197, -99)))
    if extra:
        errors.append(f'codes outside the table: {extra}')
    for e in errors:
        print(e)
    print(f'{len(want)} rows checked, {len(errors)} differences')
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
