#!/usr/bin/env python3
"""Turns the model's data files into static C++ tables.

usage: gen_model_data.py <data folder> <output .cpp> [<block types .h> <argument codes .h> <data types .h>]
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools'))
from tablegen import layout, pbvrow  # noqa: E402
from tablegen.ctext import DataError, cstr, read_text_lines  # noqa: E402


def read_lines(path):
    for n, line in read_text_lines(path):
        if not line or line.startswith('#'):
            continue
        yield n, line.split('\t')

TYPE_NAMES = ["struct", "character", "smallinteger", "integer", "smallnumber", "*NUMBER", "*STRING"]

def gen_structs(data, out):
    defs = []
    for n, f in read_lines(data + '/structures.tsv'):
        if f[0] == 'struct':
            defs.append({'name': f[1], 'type': int(f[2]), 'total': int(f[3]), 'members': []})
        elif f[0] == 'member':
            defs[-1]['members'].append((f[1], f[2], int(f[3]), int(f[4])))
        else:
            raise DataError('structures.tsv:%d: unknown line' % n)
    if len(defs) != 40:
        raise DataError('expected 40 structure definitions, found %d' % len(defs))
    sizes = {'character': 1, 'smallinteger': 2, 'integer': 4, 'smallnumber': 4, '*NUMBER': 8,
             'datenumber': 4, 'datestring': 15, 'boolean': 2}
    for d in defs:
        total = sum(size if tname == '*STRING' else sizes[tname] for _, tname, size, _ in d['members'])
        if total != d['total']:
            raise DataError('structure %s: members add up to %d, not %d' % (d['name'], total, d['total']))
    out.append('const BuiltinStructSource kBuiltinStructSource[%d] = {' % len(defs))
    for d in defs:
        out.append('  {%s, %d, %d, %d, kBuiltinMembers%d},' % (cstr(d['name']), d['type'], d['total'], len(d['members']), d['type']))
    out.append('};')
    pre = []
    for d in defs:
        pre.append('const BuiltinMemberSource kBuiltinMembers%d[] = {' % d['type'])
        for name, tname, size, num in d['members']:
            pre.append('  {%s, %s, %d, %d},' % (cstr(name), cstr(tname), size, num))
        pre.append('  {"", "", 0, 0}};')
    return pre, out

def parse_attrs(text):
    r = {}
    for part in text.split(' ') if text else []:
        k, v = part.split('=', 1)
        r[k] = v
    return r

def gen_tables(data, path=None):
    tables, done = [], {}
    typed = []   # (type, label, code): a label's Done code for one type
    exit_ends = []   # (type, code): an exit pair every block of the type ends with
    exit_lists = []  # (type, [(code, row)...]): a type's whole exit list
    cur = None
    for n, f in read_lines(path or data + '/tables.tsv'):
        kind = f[0]
        if kind == 'table':
            cur = {'types': [int(t) for t in f[1].split()], 'rows': []}
            tables.append(cur)
        elif kind == 'end':
            cur = None
        elif kind == 'done':
            if len(f) > 3:
                if not f[3].startswith('types='):
                    raise DataError('tables.tsv:%d: expected types=' % n)
                for ty in f[3][6:].split():
                    typed.append((int(ty), f[1], int(f[2])))
            else:
                done[f[1]] = int(f[2])
        elif kind == 'exitend':
            for ty in f[2].split():
                exit_ends.append((int(ty), int(f[1])))
        elif kind == 'exits':
            pairs = [int(v) for v in f[2].split()]
            if len(pairs) % 2:
                raise DataError('tables.tsv:%d: exit pairs come in twos' % n)
            exit_lists.append((int(f[1]), list(zip(pairs[0::2], pairs[1::2]))))
        elif kind in ('edit', 'exit', 'check', 'radio'):
            if cur is None:
                raise DataError('tables.tsv:%d: row outside a table' % n)
            attrs = parse_attrs(f[2] if len(f) > 2 else '')
            for extra in f[3:]:
                k, v = extra.split('=', 1)
                attrs[k] = v
            cur['rows'].append((kind, f[1], attrs))
        else:
            raise DataError('tables.tsv:%d: unknown line' % n)
    return tables, done, typed, exit_ends, exit_lists

def row_offsets(types, rows):
    placer = layout.Placer('small' if types[0] in (1, 2) else 'model')
    offs = []
    for kind, label, a in rows:
        off = placer.place(kind)[0]
        offs.append(int(a['off']) if 'off' in a else off)
    return offs

def pbv_values(label, kind, a, off):
    i = lambda k, d='0': int(a.get(k, d), 0)
    return dict(
        Name=label, UIElement=pbvrow.ROW_KINDS[kind], FieldRepresentation=i('rep', '3'),
        ScalarType=i('type', '3'), NumRadioInArray=i('nradio'), RadioCheckBase=i('base'),
        FieldOffset=off, Allowed1=i('a1'), Allowed2=i('a2'), AddStructs=i('adds'),
        StructNum=i('snum'), WholeArray=i('whole'), StrSize=i('str'),
        MinValRange=float(a.get('min', '-2147483648')), MaxValRange=float(a.get('max', '2147483647')),
        NeedItBeInRange=1 if a.get('range', '0') != '0' else 0, CanFieldBeBlank=i('blank'),
        CanFieldBeWrong=i('wrong'), GotoStrs=a.get('goto'), GotoNotOnIcon=i('flags'),
        InitValue=a.get('init'), RadioNames=a.get('radio'))

def model_table_lines(symbol, rows, offs):
    """The C++ table of one model-held table's rows."""
    values = []
    for (kind, label, a), off in zip(rows, offs):
        # A label field holds 31 characters and its terminator; a longer
        # label keeps its first 31 characters.
        values.append(pbv_values(label[:pbvrow.NAME_WIDTH - 1], kind, a, off))
    return pbvrow.table(symbol, values, indent='  ')

def write_if_changed(path, text):
    """Writes the text unless the file already holds it, so that users of a
    generated header are not rebuilt for nothing."""
    try:
        with open(path, encoding='cp1252') as i:
            if i.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='cp1252') as o:
        o.write(text)


def write_block_types(cat, path):
    """The block types of the catalogue by name: kBlock and the internal name."""
    lines = ['// Generated from the model catalogue (model/data/catalogue.tsv); do not edit.',
             '// The block (DazozEroru) types by their internal names.',
             '#pragma once', '', 'enum BlockType : int {']
    for f in cat:
        lines.append('  kBlock%s = %d,  // %s' % (f[1], int(f[0]), f[2]))
    lines += ['};', '']
    write_if_changed(path, '\n'.join(lines))


def read_argument_codes(data):
    """(code, name, meaning) of every argument-layout code, in file order."""
    codes, names, seen = [], set(), set()
    for n, f in read_lines(data + '/arguments.tsv'):
        if len(f) != 3:
            raise DataError('arguments.tsv:%d: expected 3 columns' % n)
        code, name = int(f[0]), f[1]
        if not name.isidentifier():
            raise DataError('arguments.tsv:%d: "%s" is no name' % (n, name))
        if code in seen or name in names:
            raise DataError('arguments.tsv:%d: code %d or name %s given twice' % (n, code, name))
        seen.add(code)
        names.add(name)
        codes.append((code, name, f[2]))
    return codes


def write_argument_codes(codes, path):
    """The codes of the argument layouts by name: kArg and the name."""
    lines = ['// Generated from the model data (model/data/arguments.tsv); do not edit.',
             '// The codes of an argument layout\'s (code, row) pairs.',
             '#pragma once', '', 'enum ArgumentCode : int {']
    for code, name, meaning in codes:
        lines.append('  kArg%s = %d,  // %s' % (name, code, meaning))
    lines += ['};', '']
    write_if_changed(path, '\n'.join(lines))


def read_builtin_types(data):
    """(number, name, type name, stored size or None, value size, structure flag) of types 0..63."""
    types = []
    for n, f in read_lines(data + '/types.tsv'):
        if len(f) != 6:
            raise DataError('types.tsv:%d: expected 6 columns' % n)
        if int(f[0]) != len(types):
            raise DataError('types.tsv:%d: type %s out of order' % (n, f[0]))
        if not f[1].isidentifier():
            raise DataError('types.tsv:%d: "%s" is no name' % (n, f[1]))
        stored = None if f[3] == '-' else int(f[3])
        if f[5] not in ('0', '1'):
            raise DataError('types.tsv:%d: the structure flag is 0 or 1' % n)
        types.append((int(f[0]), f[1], f[2], stored, int(f[4]), int(f[5])))
    if len(types) != 64:
        raise DataError('expected 64 built-in types, found %d' % len(types))
    if len({t[1] for t in types}) != len(types):
        raise DataError('types.tsv: a name is given twice')
    return types


def builtin_type_tables(types):
    """The tables of kxmodel/types.h, and the sizes types.cpp reads."""
    out = ['}  // namespace modeldata', '',
           'const char* const TypeNames[kBuiltinTypeCount] = {']
    out += ['    %s,' % cstr(t[2]) for t in types]
    out += ['};', '', 'const std::uint8_t StructureFlags[kBuiltinTypeCount] = {']
    out += ['    %d,  // %d' % (t[5], t[0]) for t in types]
    out += ['};', '', 'namespace modeldata {', '',
            'const std::int16_t kTypeStoredSize[kBuiltinTypeCount] = {']
    out += ['    %s,  // %d' % ('kNoTypeRecord' if t[3] is None else t[3], t[0]) for t in types]
    out += ['};', '', 'const std::int16_t kTypeValueSize[kBuiltinTypeCount] = {']
    out += ['    %d,  // %d' % (t[4], t[0]) for t in types]
    out += ['};']
    return out


def write_builtin_types(types, path):
    """The built-in data types by name: TYPE_ and the name."""
    lines = ['// Generated from the model data (model/data/types.tsv); do not edit.',
             '// The built-in data types 0..63 by name.',
             '#pragma once', '', 'enum BuiltinType : int {']
    for no, name, text, stored, value, struct in types:
        lines.append('  TYPE_%s = %d,  // "%s"' % (name, no, text))
    lines += ['};', '']
    write_if_changed(path, '\n'.join(lines))


def main():
    data, target = sys.argv[1], sys.argv[2]
    pre, body = [], []
    p, s = gen_structs(data, [])
    pre += p; body += s
    tables, done, typed, exit_ends, exit_lists = gen_tables(data)
    if len(tables) != 99:
        raise DataError('expected 99 model-held tables, found %d' % len(tables))
    owner = {}
    for ti, t in enumerate(tables):
        offs = row_offsets(t['types'], t['rows'])
        pre += model_table_lines('kModelTable%d' % ti, t['rows'], offs)
        # argument layout: every non-exit row in order, then the exits (a lone
        # exit as a plain jump, and so is a "Goto" beside other exits, after their tests)
        exits = [(ri, a['goto']) for ri, (kind, label, a) in enumerate(t['rows']) if kind == 'exit']
        pairs = ['{0, %d}' % ri for ri, (kind, label, a) in enumerate(t['rows']) if kind != 'exit']
        pairs.append('{0, -101}')
        if len(exits) == 1:
            pairs.append('{-100, %d}' % exits[0][0])
        else:
            plain = [ri for ri, lab in exits if lab == 'Goto'][:1]
            for ri, lab in exits:
                if ri not in plain:
                    pairs.append('{%d, %d}' % (done.get(lab, -1), ri))
            for ri in plain:
                pairs.append('{-100, %d}' % ri)
        pairs.append('{0, -101}')
        pre.append('const std::int16_t kModelArgs%d[] = {%s};' % (ti, ', '.join(p.replace('{', '').replace('}', '') for p in pairs)))
        for ty in t['types']:
            if ty in owner:
                raise DataError('type %d has two tables' % ty)
            owner[ty] = ti
    body.append('const ModelTableSource kModelTables[%d] = {' % len(tables))
    for ti, t in enumerate(tables):
        body.append('  {kModelTable%d, %d, kModelArgs%d},' % (ti, len(t['rows']), ti))
    body.append('};')
    body.append('const DoneCodeSource kExitDoneCodes[] = {')
    for lab, code in done.items():
        body.append('  {%s, %d, -1},' % (cstr(lab), code))
    for ty, lab, code in typed:
        if ty in owner:
            raise DataError('type %d: per-type Done codes apply to editor-library rows only' % ty)
        body.append('  {%s, %d, %d},' % (cstr(lab), code, ty))
    body.append('  {nullptr, 0, -1}};')
    body.append('const ExitPairSource kExitEnds[] = {')
    for ty, code in exit_ends:
        body.append('  {%d, %d, 0},' % (ty, code))
    body.append('  {-1, 0, 0}};')
    body.append('const ExitPairSource kExitLists[] = {')
    for ty, pairs in exit_lists:
        if ty in owner:
            raise DataError('type %d: exit lists apply to editor-library rows only' % ty)
        for code, row in pairs:
            body.append('  {%d, %d, %d},' % (ty, code, row))
    body.append('  {-1, 0, 0}};')
    # catalogue
    cat = []
    for n, f in read_lines(data + '/catalogue.tsv'):
        if len(f) != 8:
            raise DataError('catalogue.tsv:%d: expected 8 columns' % n)
        cat.append(f)
    if len(cat) != 417:
        raise DataError('expected 417 types, found %d' % len(cat))
    body.append('const CatalogueSource kCatalogueSource[417] = {')
    for idx, f in enumerate(cat):
        no = int(f[0])
        if no != idx:
            raise DataError('type %d out of order' % no)
        rows = f[4]
        if rows.startswith('model'):
            tid, mt = 0, owner[no]
            if int(rows.split(',')[1]) != len(tables[mt]['rows']):
                raise DataError('type %d: row count differs from its table' % no)
        else:
            tid, mt = int(rows), -1
        form = f[5].split(' ')
        fac = form[1] if len(form) > 1 else None
        dlg = None if f[6] == '-' else f[6]
        bmp = '' if f[7] == '-' else f[7]
        body.append('  {%s, %s, %s, %d, %d, %s, %s, %s, %s},' % (cstr(f[1]), cstr(f[2]), cstr(f[3]), tid, mt,
                    form[0], cstr(fac), cstr(dlg), cstr(bmp)))
    body.append('};')
    words = [f[0] for n, f in read_lines(data + '/reserved.txt')]
    body.append('const char* const kBuiltinReservedWords[%d] = {' % len(words))
    body += ['  %s,' % cstr(w) for w in words]
    body.append('};')
    body.append('const int kBuiltinReservedWordCount = %d;' % len(words))
    if len(sys.argv) > 3:
        write_block_types(cat, sys.argv[3])
    if len(sys.argv) > 4:
        write_argument_codes(read_argument_codes(data), sys.argv[4])
    types = read_builtin_types(data)
    if len(sys.argv) > 5:
        write_builtin_types(types, sys.argv[5])
    body.append('')
    body += builtin_type_tables(types)
    with open(target, 'w', encoding='cp1252') as o:
        o.write('// Generated from the model data files; do not edit.\n')
        o.write('#include "model_data.h"\n\n#include <kxedit/param_layout.h>\n#include <kxmodel/types.h>\n\n#include <cstdint>\n#include <limits>\n\nnamespace modeldata {\n\n')
        o.write('\n'.join(pre) + '\n\n' + '\n'.join(body) + '\n\n}  // namespace modeldata\n')

if __name__ == '__main__':
    try:
        main()
    except (DataError, KeyError, ValueError, IndexError) as e:
        sys.stderr.write('gen_model_data: %s\n' % e)
        sys.exit(1)
