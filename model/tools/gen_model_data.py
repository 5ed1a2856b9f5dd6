#!/usr/bin/env python3
"""Turns the model's data files into static C++ tables.

usage: gen_model_data.py <data folder> <output .cpp>
"""
import sys

def cstr(s):
    if s is None:
        return 'nullptr'
    out = '"'
    for ch in s:
        if ch in '\\"':
            out += '\\' + ch
        elif 32 <= ord(ch) < 127:
            out += ch
        else:
            out += '\\x%02x""' % ord(ch)
    return out + '"'

class DataError(Exception):
    pass

def read_lines(path):
    with open(path, encoding='cp1252') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\r\n')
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

def gen_tables(data):
    tables, done = [], {}
    typed = []   # (type, label, code): a label's Done code for one type
    exit_ends = []   # (type, code): an exit pair every block of the type ends with
    exit_lists = []  # (type, [(code, row)...]): a type's whole exit list
    cur = None
    for n, f in read_lines(data + '/tables.tsv'):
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
    small = types[0] in (1, 2)
    offs, checks, radios, others = [], 0, 0, 0
    for kind, label, a in rows:
        if 'off' in a:
            offs.append(int(a['off']))
        elif kind == 'check':
            offs.append(2 * checks); checks += 1
        elif kind == 'radio':
            offs.append((2 if small else 474) + 2 * radios); radios += 1
        else:
            offs.append((4 if small else 24) + 18 * others); others += 1
    return offs

CONTROL = {'edit': 3, 'exit': 3, 'check': 1, 'radio': 2}

def gen_pbv(label, kind, a, off):
    i = lambda k, d='0': int(a.get(k, d), 0)
    rng = a.get('range', '0') != '0'
    lo = a.get('min', '-2147483648'); hi = a.get('max', '2147483647')
    fields = [cstr(label), str(CONTROL[kind]), str(i('rep', 3)), str(i('type', 3)), 'nullptr',
              str(i('nradio')), str(i('base')), str(off), '0x%Xu' % i('a1'), '0x%Xu' % i('a2'),
              str(i('adds')), str(i('snum')), str(i('whole')), '0', str(i('str')),
              '%s.0' % lo, '%s.0' % hi, '1' if rng else '0', '0', str(i('blank')), str(i('wrong')), '0',
              cstr(a.get('goto')), str(i('flags')), 'nullptr', '0', cstr(a.get('init')), cstr(a.get('radio'))]
    return '  {' + ', '.join(fields) + '},'

END_ROW = '  {"", 3, 2, 3, nullptr, 0, 0, 0, 0u, 4u, 0, 0, 0, 0, 0, 0.0, 0.0, 0, 0, 0, 1, 0, nullptr, 0, nullptr, 0, nullptr, nullptr},'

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
        pre.append('const PBV kModelTable%d[] = {' % ti)
        for (kind, label, a), off in zip(t['rows'], offs):
            # A label field holds 31 characters and its terminator; a longer
            # label keeps its first 31 characters.
            label = label[:31]
            pre.append(gen_pbv(label, kind, a, off))
        pre.append(END_ROW + '};')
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
    with open(target, 'w', encoding='cp1252') as o:
        o.write('// Generated from the model data files; do not edit.\n')
        o.write('#include "model_data.h"\n\nnamespace modeldata {\n\n')
        o.write('\n'.join(pre) + '\n\n' + '\n'.join(body) + '\n\n}  // namespace modeldata\n')

if __name__ == '__main__':
    try:
        main()
    except (DataError, KeyError, ValueError, IndexError) as e:
        sys.stderr.write('gen_model_data: %s\n' % e)
        sys.exit(1)
