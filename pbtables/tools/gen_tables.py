#!/usr/bin/env python3
"""Turns the parameter-row data file into the static C++ tables of kxedit.

Usage: gen_tables.py <rows.txt> <out.cpp>

Data file format (Windows-1252 text, '#' starts a comment line):

  profile <name> key=value ...     default members of rows naming this profile
  table <id>[,<id>...] owner <type|->[,...] layout std|model
    <kind> "<Name>" <profile> [key=value ...]     kind: edit exit check radio combo
  end
  gray <name>                      a change table
    cond <test> "<value text>"
      act key=value ...
  end
  list <id>                        a combo list
    display "text" ...
    const   "text" ...
  end

Row keys: rep type count base a1 a2 adds snum whole minnum strsize min max
inrange special blank wrong skip label flags gray init radios ctl cidx offset.
Action keys: row kind state button value caption blank mask a1 a2 adds snum
whole minnum min max strsize type special rep exitflags.
Numbers may be written "inf" for +infinity (min, max).

Field offsets follow the table's layout (tools/tablegen/layout.py) unless a
row gives offset=.
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
from tablegen import layout, pbvrow  # noqa: E402
from tablegen.ctext import DataError, cstr, read_text_lines  # noqa: E402

KINDS = pbvrow.ROW_KINDS
ROW_KEYS = {'rep', 'type', 'count', 'base', 'a1', 'a2', 'adds', 'snum', 'whole', 'minnum', 'strsize',
            'min', 'max', 'inrange', 'special', 'blank', 'wrong', 'skip', 'label', 'flags', 'gray',
            'init', 'radios', 'ctl', 'cidx', 'offset'}
ACT_KEYS = {'row', 'kind', 'state', 'button', 'value', 'caption', 'blank', 'mask', 'a1', 'a2', 'adds',
            'snum', 'whole', 'minnum', 'min', 'max', 'strsize', 'type', 'special', 'rep', 'exitflags'}
TEXT_KEYS = {'gray', 'label', 'init', 'radios', 'value', 'caption'}
TOKEN = re.compile(r'\s*(?:"([^"]*)"|(\w+)=(?:"([^"]*)"|(\S+))|(\S+))')


def tokens(line, lineno):
    out, pos = [], 0
    line = line.rstrip('\r\n')
    while pos < len(line):
        m = TOKEN.match(line, pos)
        if not m or m.end() == pos:
            if line[pos:].strip() == '':
                break
            raise DataError('line %d: cannot read "%s"' % (lineno, line[pos:]))
        pos = m.end()
        if m.group(1) is not None:
            out.append(('str', m.group(1)))
        elif m.group(2) is not None:
            val = m.group(3) if m.group(3) is not None else m.group(4)
            out.append(('kv', m.group(2), val, m.group(3) is not None))
        elif m.group(5) is not None:
            if m.group(5).startswith('#'):
                break
            out.append(('word', m.group(5)))
    return out


def num(val, lineno, key):
    if val == 'inf':
        return float('inf')
    try:
        return float(val) if any(c in val for c in '.eE') else int(val)
    except ValueError:
        raise DataError('line %d: %s=%s is not a number' % (lineno, key, val))


def parse(path):
    profiles, tables, grays, lists = {}, [], {}, {}
    cur = None
    for lineno, line in read_text_lines(path):
        if line.lstrip().startswith('#') or not line.strip():
            continue
        tk = tokens(line, lineno)
        if not tk:
            continue
        head = tk[0][1] if tk[0][0] == 'word' else None
        if cur is None:
            if head == 'profile':
                profiles[tk[1][1]] = kvs(tk[2:], ROW_KEYS, lineno)
            elif head == 'table':
                ids = [int(x) for x in tk[1][1].split(',')]
                if tk[2][1] != 'owner' or tk[4][1] != 'layout':
                    raise DataError('line %d: table <ids> owner <types> layout <kind>' % lineno)
                owners = [-1 if x == '-' else int(x) for x in tk[3][1].split(',')]
                if len(owners) != len(ids):
                    raise DataError('line %d: one owner per id' % lineno)
                layout = tk[5][1]
                if layout not in ('std', 'model'):
                    raise DataError('line %d: unknown layout %s' % (lineno, layout))
                cur = ('table', dict(ids=ids, owners=owners, layout=layout, rows=[], line=lineno))
            elif head == 'gray':
                cur = ('gray', dict(name=tk[1][1], conds=[], line=lineno))
            elif head == 'list':
                cur = ('list', dict(id=int(tk[1][1]), display=None, const=None, line=lineno))
            else:
                raise DataError('line %d: unexpected "%s"' % (lineno, line.strip()))
            continue
        if head == 'end':
            kind, obj = cur
            if kind == 'table':
                tables.append(obj)
            elif kind == 'gray':
                if obj['name'] in grays:
                    raise DataError('line %d: change table %s defined twice' % (lineno, obj['name']))
                grays[obj['name']] = obj
            else:
                if obj['id'] in lists:
                    raise DataError('line %d: list %d defined twice' % (lineno, obj['id']))
                lists[obj['id']] = obj
            cur = None
            continue
        kind, obj = cur
        if kind == 'table':
            if head not in KINDS or len(tk) < 3 or tk[1][0] != 'str' or tk[2][0] != 'word':
                raise DataError('line %d: row is <kind> "<name>" <profile> [key=value...]' % lineno)
            prof = tk[2][1]
            if prof not in profiles:
                raise DataError('line %d: unknown profile %s' % (lineno, prof))
            row = dict(profiles[prof])
            row.update(kvs(tk[3:], ROW_KEYS, lineno))
            row['kind'] = head
            row['name'] = tk[1][1]
            row['line'] = lineno
            obj['rows'].append(row)
        elif kind == 'gray':
            if head == 'cond':
                obj['conds'].append(dict(test=int(tk[1][1]), value=tk[2][1], acts=[]))
            elif head == 'act':
                if not obj['conds']:
                    raise DataError('line %d: act before cond' % lineno)
                obj['conds'][-1]['acts'].append(kvs(tk[1:], ACT_KEYS, lineno))
            else:
                raise DataError('line %d: expected cond, act or end' % lineno)
        else:
            if head not in ('display', 'const'):
                raise DataError('line %d: expected display, const or end' % lineno)
            obj[head] = [t[1] for t in tk[1:]]
    if cur is not None:
        raise DataError('%s starting at line %d has no end' % (cur[0], cur[1]['line']))
    return tables, grays, lists


def kvs(tk, allowed, lineno):
    out = {}
    for t in tk:
        if t[0] != 'kv' or t[1] not in allowed:
            raise DataError('line %d: unexpected %s' % (lineno, t[1]))
        if t[1] in TEXT_KEYS:
            out[t[1]] = ('s', t[2])
        elif t[3]:
            raise DataError('line %d: %s takes a number' % (lineno, t[1]))
        else:
            out[t[1]] = ('n', num(t[2], lineno, t[1]))
    return out


def val(d, key, default=0):
    v = d.get(key)
    return default if v is None else v[1]


def dbl(x):
    if x == float('inf'):
        return 'kInf'
    return repr(float(x))


def assign_offsets(table):
    placer = layout.Placer(table['layout'])
    for row in table['rows']:
        off, lim, size = placer.place(row['kind'])
        if 'offset' in row:
            off = val(row, 'offset')
        elif off + size > lim:
            raise DataError('line %d: table %d has no room for "%s"' % (row['line'], table['ids'][0], row['name']))
        row['_offset'] = off


def emit(tables, grays, lists, out):
    w = out.append
    w('// Generated by gen_tables.py from data/rows.txt; do not edit.')
    w('#include "tables_internal.h"')
    w('')
    w('#include <kxedit/param_layout.h>')
    w('')
    w('#include <cstdint>')
    w('#include <limits>')
    w('')
    w('namespace kxedit {')
    w('namespace {')
    w('[[maybe_unused]] constexpr double kInf = std::numeric_limits<double>::infinity();')
    w('')
    used_grays = set()
    for t in tables:
        for r in t['rows']:
            if 'gray' in r:
                g = val(r, 'gray')
                if g not in grays:
                    raise DataError('line %d: unknown change table %s' % (r['line'], g))
                used_grays.add(g)
    for name in sorted(grays):
        g = grays[name]
        for ci, c in enumerate(g['conds']):
            w('const ChangeAction kAct_%s_%d[] = {' % (name, ci))
            for a in c['acts']:
                w('    {%d, %d, %d, %d, 0, %s, %s, %d, %d, %du, %du, %d, %d, %d, %d, %s, %s, %d, %d, %d, 0, %d, 0, %d},' % (
                    val(a, 'row'), val(a, 'kind'), val(a, 'state'), val(a, 'button', -1),
                    cstr(val(a, 'value', '^')), cstr(val(a, 'caption', '^')), val(a, 'blank', -1),
                    val(a, 'mask'), val(a, 'a1'), val(a, 'a2'), val(a, 'adds'), val(a, 'snum'),
                    val(a, 'whole'), val(a, 'minnum'), dbl(val(a, 'min')), dbl(val(a, 'max')),
                    val(a, 'strsize'), val(a, 'type'), val(a, 'special'), val(a, 'rep'), val(a, 'exitflags')))
            w('    {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0u, 0u, 0, 0, 0, 0, 0.0, 0.0, 0, 0, 0, 0, 0, 0, 0},')
            w('};')
        w('const ChangeCondition kGray_%s[] = {' % name)
        for ci, c in enumerate(g['conds']):
            w('    {%d, %s, kAct_%s_%d},' % (c['test'], cstr(c['value']), name, ci))
        w('    {-1, nullptr, nullptr},')
        w('};')
        w('')
    seen_ids = set()
    for t in tables:
        assign_offsets(t)
        for i in t['ids']:
            if i in seen_ids:
                raise DataError('line %d: id %d given twice' % (t['line'], i))
            seen_ids.add(i)
        rows = []
        for r in t['rows']:
            if r['kind'] == 'exit' and 'label' not in r:
                raise DataError('line %d: exit without label' % r['line'])
            if r['kind'] != 'exit' and 'label' in r:
                raise DataError('line %d: only exits carry a label' % r['line'])
            rows.append(dict(
                Name=r['name'], UIElement=KINDS[r['kind']], FieldRepresentation=val(r, 'rep'),
                ScalarType=val(r, 'type'), ControlPtr=bool(val(r, 'ctl')),
                NumRadioInArray=val(r, 'count'), RadioCheckBase=val(r, 'base'),
                FieldOffset=r['_offset'], Allowed1=val(r, 'a1'), Allowed2=val(r, 'a2'),
                AddStructs=val(r, 'adds'), StructNum=val(r, 'snum'), WholeArray=val(r, 'whole'),
                MinNumber=val(r, 'minnum'), StrSize=val(r, 'strsize'), MinValRange=val(r, 'min'),
                MaxValRange=val(r, 'max'), NeedItBeInRange=val(r, 'inrange'),
                SpecialRange=val(r, 'special'), CanFieldBeBlank=val(r, 'blank'),
                CanFieldBeWrong=val(r, 'wrong'), SkipMe=val(r, 'skip'),
                GotoStrs=str(val(r, 'label')) if 'label' in r else None,
                GotoNotOnIcon=val(r, 'flags'),
                GrayTab=('kGray_' + val(r, 'gray')) if 'gray' in r else None,
                ControlIndex=val(r, 'cidx'),
                InitValue=str(val(r, 'init')) if 'init' in r else None,
                RadioNames=str(val(r, 'radios')) if 'radios' in r else None))
        try:
            w('\n'.join(pbvrow.table('kTable_%d' % t['ids'][0], rows)))
        except DataError as e:
            raise DataError('table %d (line %d): %s' % (t['ids'][0], t['line'], e))
    w('')
    for lid in sorted(lists):
        lst = lists[lid]
        for part in ('display', 'const'):
            if lst[part] is None:
                raise DataError('line %d: list %d lacks its %s texts' % (lst['line'], lid, part))
            w('const char* const kList_%s_%d[] = {%s};' % (
                part, lid, ', '.join([cstr(x) for x in lst[part]] + ['""'])))
    w('}  // namespace')
    w('')
    w('const TableEntry kTableEntries[] = {')
    entries = sorted((i, o, t['ids'][0]) for t in tables for i, o in zip(t['ids'], t['owners']))
    for i, o, first in entries:
        w('    {%d, %d, kTable_%d},' % (i, o, first))
    w('};')
    w('const std::size_t kTableEntryCount = %d;' % len(entries))
    w('')
    for part in ('display', 'const'):
        w('const char* const* const kCombo_%s[kComboSlots] = {' % part)
        for lid in range(70):
            w('    %s,' % (('kList_%s_%d' % (part, lid)) if lid in lists else 'nullptr'))
        w('};')
    w('}  // namespace kxedit')
    return out


def main():
    if len(sys.argv) != 3:
        sys.stderr.write('usage: gen_tables.py <rows.txt> <out.cpp>\n')
        return 2
    try:
        tables, grays, lists = parse(sys.argv[1])
        out = emit(tables, grays, lists, [])
    except (DataError, IndexError, ValueError) as e:
        sys.stderr.write('%s: %s\n' % (sys.argv[1], e))
        return 1
    text_out = '\n'.join(out) + '\n'
    try:
        with open(sys.argv[2], encoding='ascii') as f:
            if f.read() == text_out:
                return 0
    except OSError:
        pass
    with open(sys.argv[2], 'w', encoding='ascii', newline='\n') as f:
        f.write(text_out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
