#!/usr/bin/env python3
"""Lays out the templates of the block property forms.

Reads the rows every form shows (written by modeldlg_form_rows) and the
layout rules (modeldlg/forms/data/form_layout.json) and writes the dialog
templates of the forms as a resource script. Every template follows the
same rules, so that changing a rule restyles all of them:

  - one line per edit row: its caption left, the field right of the caption
    column, the picker button right of the field; more rows than a column
    holds go on in further columns; a field every type of the template
    labels as a secret (the rules' secret_labels) hides what is typed;
  - check boxes below, in columns; then one line per combo box (caption left);
  - each run-time radio group boxed with the row's caption, its buttons in
    as many columns as the box's width takes;
  - OK, Cancel and Help at the bottom right; a form's own buttons (the
    rules' extra_buttons) at the bottom left.

A template used by several block types is laid out for all of them: the
most rows of each kind and the widest caption among them. Control ids follow
the forms' numbering (edit 601 + n, caption 501 + n, picker 401 + n, check
box 441 + k, combo 851 + i with caption 501 + edit rows + i, radio buttons
701 ... across the groups, group box 1000 + g).

usage: layout_forms.py <rows.tsv> <rules.json> <out.rc>
"""
import json
import math
import sys


def text_width(text, cw):
    w = 0.0
    for ch in text:
        if ch in cw['narrow_chars']:
            w += cw['narrow']
        elif ch in cw['half_chars']:
            w += cw['half']
        elif ch in cw['wide_chars']:
            w += cw['wide']
        elif ch.isdigit():
            w += cw['digit']
        elif ch.isupper():
            w += cw['upper']
        else:
            w += cw['default']
    return int(math.ceil(w)) + (cw['slack'] if text else 0)


def read_rows(path):
    types = []
    for line in open(path, encoding='cp1252'):
        f = line.rstrip('\n').split('\t')
        if f[0] == 'T':
            types.append({'type': int(f[1]), 'kind': int(f[2]), 'cls': f[3], 'dialog': f[4],
                          'display': f[5], 'internal': f[6], 'rows': []})
        elif f[0] == 'R':
            types[-1]['rows'].append({'ui': int(f[1]), 'num': int(f[2]), 'exit': f[3] == '1',
                                      'name': f[4], 'radios': f[5], 'combo': f[6]})
    return types


class Shape:
    """The union of the rows of the types that share a template."""

    def __init__(self, name):
        self.name = name
        self.caption = None
        self.edits = []      # per slot: longest caption
        self.secret = []     # per slot: every type has a secret there
        self.types = 0
        self.checks = []     # per box: longest text
        self.combos = []     # per combo: (caption, longest entry)
        self.combo_base = None
        self.groups = []     # per group: (caption, [button texts])

    def add(self, t, limits, unnamed, secrets=()):
        rows = t['rows']
        self.types += 1
        if self.caption is None:
            self.caption = t['display']
        edits = [r for r in rows if r['ui'] == 3][:limits['edits']]
        checks = [r for r in rows if r['ui'] == 1][:limits['checks']]
        combos = [r for r in rows if r['ui'] == 5][:limits['combos']]
        groups = [r for r in rows if r['ui'] == 2 and r['num'] <= 0]
        for i, r in enumerate(edits):
            label = '' if r['name'].startswith('^') else r['name']
            if i == len(self.edits):
                self.edits.append(label)
                self.secret.append(self.types == 1 and r['name'] in secrets)
            else:
                if len(label) > len(self.edits[i]):
                    self.edits[i] = label
                self.secret[i] = self.secret[i] and r['name'] in secrets
        for i in range(len(edits), len(self.edits)):
            self.secret[i] = False
        for i, r in enumerate(checks):
            label = '' if r['name'].startswith('^') else r['name']
            if i == len(self.checks):
                self.checks.append(label)
            elif len(label) > len(self.checks[i]):
                self.checks[i] = label
        if combos:
            base = len([r for r in rows if r['ui'] == 3])
            if self.combo_base is not None and self.combo_base != base:
                raise SystemExit('%s: combo captions of its types do not share one numbering' % self.name)
            self.combo_base = base
        for i, r in enumerate(combos):
            label = '' if r['name'].startswith('^') else r['name']
            if i == len(self.combos):
                self.combos.append((label, r['combo']))
            else:
                old = self.combos[i]
                self.combos[i] = (max(old[0], label, key=len), max(old[1], r['combo'], key=len))
        for i, r in enumerate(groups):
            n = -r['num']
            texts = (r['radios'].split('|') if r['radios'] else [])
            texts = (texts + [''] * n)[:n]
            texts = [x if x else unnamed % (k + 1) for k, x in enumerate(texts)]
            label = '' if r['name'].startswith('^') else r['name']
            if i == len(self.groups):
                self.groups.append((label, texts))
            else:
                old_label, old = self.groups[i]
                if len(texts) > len(old):
                    old = old + texts[len(old):]
                old = [max(a, b, key=len) if k < len(texts) else a for k, (a, b) in
                       enumerate(zip(old, texts + old[len(texts):]))]
                self.groups[i] = (max(old_label, label, key=len), old)


def quote(text):
    return '"' + text.replace('"', '""') + '"'


def layout(shape, R):
    cw = R['char_width']
    m, gap = R['margin'], R['gap']
    lab, ed, pk = R['label'], R['edit'], R['picker']
    items = []

    label_w = max([lab['min_width']] + [text_width(x, cw) for x in shape.edits] +
                  [text_width(c[0], cw) for c in shape.combos])
    label_w = min(label_w, lab['max_width'])
    col_w = label_w + gap + ed['width'] + pk['gap'] + pk['width']
    per_col = R['column']['max_edit_rows']
    ncols = max(1, math.ceil(len(shape.edits) / per_col))
    rows_per_col = math.ceil(len(shape.edits) / ncols) if shape.edits else 0
    y0 = m
    for n, label in enumerate(shape.edits):
        col, line = divmod(n, rows_per_col)
        x = m + col * (col_w + R['column']['gap'])
        y = y0 + line * ed['pitch']
        items.append('  LTEXT %s, %d, %d, %d, %d, %d' % (quote(label), 501 + n, x, y + lab['offset'], label_w, lab['height']))
        items.append('  EDITTEXT %d, %d, %d, %d, %d, ES_AUTOHSCROLL%s | WS_TABSTOP' %
                     (601 + n, x + label_w + gap, y, ed['width'], ed['height'],
                      ' | ES_PASSWORD' if shape.secret[n] else ''))
        items.append('  PUSHBUTTON %s, %d, %d, %d, %d, %d, WS_TABSTOP' %
                     (quote(pk['text']), 401 + n, x + label_w + gap + ed['width'] + pk['gap'], y, pk['width'], pk['height']))
    content_w = ncols * col_w + (ncols - 1) * R['column']['gap'] if shape.edits else 0
    y = y0 + rows_per_col * ed['pitch'] + (gap if shape.edits else 0)

    ck = R['check']
    if shape.checks:
        check_w = max(text_width(x, cw) for x in shape.checks) + ck['box']
        cols = max(1, min(ck['columns'], len(shape.checks)))
        if content_w and check_w * cols + gap * (cols - 1) > content_w:
            cols = 1
        for k, text in enumerate(shape.checks):
            line, col = divmod(k, cols)
            items.append('  AUTOCHECKBOX %s, %d, %d, %d, %d, %d, WS_TABSTOP' %
                         (quote(text), 441 + k, m + col * (check_w + gap), y + line * ck['pitch'], check_w, ck['height']))
        lines = math.ceil(len(shape.checks) / cols)
        content_w = max(content_w, cols * check_w + (cols - 1) * gap)
        y += lines * ck['pitch'] + gap

    cb = R['combo']
    if shape.combos:
        combo_w = max([cb['min_width']] + [text_width(c[1], cw) + cb['arrow'] for c in shape.combos])
        for i, (label, _) in enumerate(shape.combos):
            items.append('  LTEXT %s, %d, %d, %d, %d, %d' %
                         (quote(label), 501 + shape.combo_base + i, m, y + lab['offset'], label_w, lab['height']))
            items.append('  COMBOBOX %d, %d, %d, %d, %d, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP' %
                         (851 + i, m + label_w + gap, y, combo_w, cb['list_height']))
            y += ed['pitch']
        content_w = max(content_w, label_w + gap + combo_w)
        y += gap

    rd = R['radio']
    button = 0
    if shape.groups:
        widest = max(text_width(t, cw) + rd['box'] for _, texts in shape.groups for t in texts)
        box_w = max(content_w, text_width(max((g[0] for g in shape.groups), key=len), cw) + 2 * rd['gap'],
                    widest + 2 * rd['gap'], 120)
        for g, (label, texts) in enumerate(shape.groups):
            inner = box_w - 2 * rd['gap']
            cols = max(1, min(len(texts), (inner + gap) // (widest + gap)))
            lines = math.ceil(len(texts) / cols)
            h = rd['group_top'] + lines * rd['pitch'] + rd['group_bottom']
            items.append('  GROUPBOX %s, %d, %d, %d, %d, %d' % (quote(label), 1000 + g, m, y, box_w, h))
            for k, text in enumerate(texts):
                line, col = divmod(k, cols)
                style = 'WS_TABSTOP | WS_GROUP' if k == 0 else ''
                items.append('  AUTORADIOBUTTON %s, %d, %d, %d, %d, %d%s' %
                             (quote(text), 701 + button, m + rd['gap'] + col * (widest + gap),
                              y + rd['group_top'] + line * rd['pitch'], widest, rd['height'],
                              ', ' + style if style else ''))
                button += 1
            y += h + rd['group_gap']
        content_w = max(content_w, box_w)

    bt = R['button']
    buttons_w = 3 * bt['width'] + 2 * bt['gap']
    width = max(content_w, buttons_w, text_width(shape.caption or '', cw) + 40) + 2 * m
    by = y + bt['top_gap'] - gap if (shape.edits or shape.checks or shape.combos or shape.groups) else m
    x = width - m - buttons_w
    items.append('  DEFPUSHBUTTON "OK", IDOK, %d, %d, %d, %d, WS_TABSTOP | WS_GROUP' % (x, by, bt['width'], bt['height']))
    items.append('  PUSHBUTTON "Cancel", IDCANCEL, %d, %d, %d, %d, WS_TABSTOP' %
                 (x + bt['width'] + bt['gap'], by, bt['width'], bt['height']))
    items.append('  PUSHBUTTON "Help", 9, %d, %d, %d, %d, WS_TABSTOP' %
                 (x + 2 * (bt['width'] + bt['gap']), by, bt['width'], bt['height']))
    for k, (bid, text) in enumerate(R.get('extra_buttons', {}).get(shape.name, [])):
        items.append('  PUSHBUTTON %s, %d, %d, %d, %d, %d, WS_TABSTOP' %
                     (quote(text), bid, m + k * (bt['width'] + bt['gap']), by, bt['width'], bt['height']))
    height = by + bt['height'] + m
    head = ['%s DIALOG 20, 20, %d, %d' % (shape.name, width, height),
            'STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU',
            'CAPTION %s' % quote(shape.caption or shape.name),
            'FONT %d, %s' % (R['font']['size'], quote(R['font']['face'])),
            'BEGIN']
    return '\n'.join(head + items + ['END']) + '\n'


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    types = read_rows(argv[1])
    R = json.load(open(argv[2]))
    shapes = {}
    order = []
    for t in types:
        name = t['dialog'] if t['dialog'] != '-' else 'FORM_' + t['internal']
        limits = {'edits': 40, 'checks': 40, 'combos': 55}
        if name not in shapes:
            shapes[name] = Shape(name)
            order.append(name)
        shapes[name].add(t, limits, R['radio']['unnamed'], R['edit'].get('secret_labels', []))
    out = ['// Generated by modeldlg/forms/tools/layout_forms.py from the rows of the block',
           '// property forms and the rules of modeldlg/forms/data/form_layout.json:',
           '// change the rules and run the target modeldlg_form_layout, never this file.', '']
    for name in sorted(order):
        out.append(layout(shapes[name], R))
    with open(argv[3], 'w', encoding='cp1252', newline='\n') as f:
        f.write('\n'.join(out))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
