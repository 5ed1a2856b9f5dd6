#!/usr/bin/env python3
"""Finds block types and argument-layout codes written as bare numbers.

usage: check_named_numbers.py <folder>...   (exit 1 and the sites when any)
       check_named_numbers.py --self-test

Block types have their names in kxmodel/blocktypes.h and the codes of the
argument layouts in kxmodel/argcodes.h, both generated from the model's data.
A source that compares a block's type (a FuncType member, or the subject of
a switch over one) or an argument code with a bare number hides what it
means and goes wrong quietly when the data changes. Generated sources and
tests are not read: tests build blocks by number on purpose.

What counts as a site:
- FuncType compared (== or !=) with any number, or ordered (<, <=, >, >=)
  against a number other than 0 (a bound of the type range);
- a case label with a number inside a switch over a FuncType;
- a case label or a comparison with a number from -270 to -315 (the
  argument codes' own range, which nothing else in the model uses).
"""
import os
import re
import sys

SOURCE_ENDINGS = ('.cpp', '.h')
SKIPPED_FOLDERS = {'tests', 'generated'}

FUNCTYPE_EQ = re.compile(r'FuncType\)?\s*(==|!=)\s*-?\d+\b')
FUNCTYPE_ORDER = re.compile(r'FuncType\)?\s*(<=|>=|<|>)\s*(-?\d+)\b')
NUMBER_FIRST = re.compile(r'\b(\d+)\s*(==|!=)\s*[\w.>-]*FuncType\b')
SWITCH_FUNCTYPE = re.compile(r'\bswitch\s*\([^)]*FuncType[^)]*\)')
CASE_NUMBER = re.compile(r'\bcase\s+-?\d+\s*:')
ARG_CODE = r'-(?:2[7-9]\d|30\d|31[0-5])\b'
ARG_CASE = re.compile(r'\bcase\s+' + ARG_CODE)
ARG_COMPARE = re.compile(r'(==|!=|<=|>=|<|>)\s*' + ARG_CODE)


def strip_comment(line):
    """The line without a // comment and without string literals."""
    line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)
    at = line.find('//')
    return line if at < 0 else line[:at]


def sites(lines):
    """(line number, text) of every bare number the rules above find."""
    found = []
    depth = 0
    switch_depths = []  # brace depth at which a switch over a FuncType opened
    pending_switch = False
    for n, raw in enumerate(lines, 1):
        line = strip_comment(raw)
        bad = bool(FUNCTYPE_EQ.search(line) or NUMBER_FIRST.search(line) or ARG_CASE.search(line)
                   or ARG_COMPARE.search(line))
        for m in FUNCTYPE_ORDER.finditer(line):
            bad = bad or m.group(2) != '0'
        if switch_depths and CASE_NUMBER.search(line):
            bad = True
        if SWITCH_FUNCTYPE.search(line):
            pending_switch = True
        for ch in line:
            if ch == '{':
                depth += 1
                if pending_switch:
                    switch_depths.append(depth)
                    pending_switch = False
            elif ch == '}':
                if switch_depths and switch_depths[-1] == depth:
                    switch_depths.pop()
                depth -= 1
        if bad:
            found.append((n, raw.rstrip()))
    return found


def check(folders):
    count = 0
    for folder in folders:
        for root, dirs, files in os.walk(folder):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_FOLDERS)
            for name in sorted(files):
                if not name.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding='cp1252') as f:
                    for n, text in sites(f.read().split('\n')):
                        print('%s:%d: bare block type or argument code: %s' % (path, n, text.strip()))
                        count += 1
    return count


# (source lines, line numbers the check must report)
SELF_TEST = [
    (['if (b->FuncType == 181) {'], [1]),
    (['if (inst->FuncType != 0) return;'], [1]),
    (['if (181 == b->FuncType) return;'], [1]),
    (['if (b->FuncType >= 49 && b->FuncType <= 51) {'], [1]),
    (['if (b->FuncType >= 0 && b->FuncType < kDazozEroruTypeCount) {'], []),
    (['if (b->FuncType == kEndBlockType) {'], []),
    (['switch (c.b->FuncType) {', '  case 2:', '    break;', '  case kBlockbVRecord: {',
      '    switch (mode) {', '      case 2: break;', '    }', '  }', '}', 'switch (x) {', '  case 3:', '}'],
     [2, 6]),
    (['switch (code) {', '  case -270: out = "1"; break;', '  case kArgWord: break;', '}'], [2]),
    (['if (cd == -288) {', 'if (code <= -313) {', 'if (code == kArgJump) {'], [1, 2]),
    (['if (rc == -180) return;', 'x = -270;', 'case -150:', '  // FuncType == 3 in a comment'], []),
    (['Say("FuncType == 3");', 'if (n > 300) {'], []),
]


def self_test():
    failed = 0
    for lines, expected in SELF_TEST:
        got = [n for n, _ in sites(lines)]
        if got != expected:
            print('self-test: %r gave lines %r, expected %r' % (lines, got, expected))
            failed += 1
    return failed


def main():
    if sys.argv[1:] == ['--self-test']:
        return 1 if self_test() else 0
    if len(sys.argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    return 1 if check(sys.argv[1:]) else 0


if __name__ == '__main__':
    sys.exit(main())
