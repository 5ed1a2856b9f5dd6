"""The parameter row record (struct PBV of kxedit/pbv.h) as C++ text.

Rows are written with designated initializers, so every value sits beside the
name of its member.
"""
from .ctext import DataError, cstr

# Members of PBV in declaration order.
FIELDS = ('Name', 'UIElement', 'FieldRepresentation', 'ScalarType', 'ControlPtr',
          'NumRadioInArray', 'RadioCheckBase', 'FieldOffset', 'Allowed1', 'Allowed2',
          'AddStructs', 'StructNum', 'WholeArray', 'MinNumber', 'StrSize', 'MinValRange',
          'MaxValRange', 'NeedItBeInRange', 'SpecialRange', 'CanFieldBeBlank',
          'CanFieldBeWrong', 'SkipMe', 'GotoStrs', 'GotoNotOnIcon', 'GrayTab', 'ControlIndex',
          'InitValue', 'RadioNames')
TEXT_FIELDS = {'Name', 'GotoStrs', 'InitValue', 'RadioNames'}
UNSIGNED_FIELDS = {'Allowed1', 'Allowed2'}
DOUBLE_FIELDS = {'MinValRange', 'MaxValRange'}
NAME_WIDTH = 32  # 31 characters and the terminator

# The row kinds of the table data files and the control kind (UIElement) each
# is made of; an exit is an edit row with an exit label. The names are the
# members of PBVControlKind (kxedit/pbv.h), which the layout header checks.
ROW_KINDS = {'check': 1, 'radio': 2, 'edit': 3, 'exit': 3, 'combo': 5}
CONTROL_KIND_NAMES = {'check': 'PBV_CHECKBOX', 'radio': 'PBV_RADIO', 'edit': 'PBV_EDIT',
                      'combo': 'PBV_COMBO'}

# The row that ends every table: an empty name over these members.
END_ROW = dict(Name='', UIElement=3, FieldRepresentation=2, ScalarType=3, Allowed2=4,
               CanFieldBeWrong=1)

SET_CONTROL = 'reinterpret_cast<void*>(std::uintptr_t{1})'


def double_text(x):
    if x == float('inf'):
        return 'std::numeric_limits<double>::infinity()'
    if x == float('-inf'):
        return '-std::numeric_limits<double>::infinity()'
    return repr(float(x))


def value_text(field, v):
    if field in TEXT_FIELDS:
        return cstr(v)
    if field in DOUBLE_FIELDS:
        return double_text(v)
    if field in ('ControlPtr', 'GrayTab'):
        return v if isinstance(v, str) else ('nullptr' if not v else SET_CONTROL)
    if field in UNSIGNED_FIELDS:
        return '0x%Xu' % int(v)
    return str(int(v))


def zero_text(field):
    if field in TEXT_FIELDS or field in ('ControlPtr', 'GrayTab'):
        return '""' if field == 'Name' else 'nullptr'
    if field in DOUBLE_FIELDS:
        return '0.0'
    if field in UNSIGNED_FIELDS:
        return '0x0u'
    return '0'


def row(values):
    """One initializer of a PBV from a dict of member values; every member is
    named, those not given are zero."""
    unknown = set(values) - set(FIELDS)
    if unknown:
        raise DataError('unknown row members: %s' % ', '.join(sorted(unknown)))
    name = values.get('Name', '')
    if len(name.encode('cp1252', errors='replace')) > NAME_WIDTH - 1:
        raise DataError('label "%s" longer than %d characters' % (name, NAME_WIDTH - 1))
    parts = []
    for f in FIELDS:
        v = values.get(f)
        given = v is not None and (f == 'Name' or f in TEXT_FIELDS or bool(v))
        parts.append('.%s = %s' % (f, value_text(f, v) if given else zero_text(f)))
    return '{' + ', '.join(parts) + '}'


# The C++ name of END_ROW in kxedit/param_layout.h (see layout.header).
END_ROW_SYMBOL = 'paramlayout::kEndRow'


def table(symbol, rows, indent='    '):
    """C++ lines of a table of rows, ended by the end row of
    kxedit/param_layout.h, which the generated file must include."""
    out = ['const PBV %s[] = {' % symbol]
    out += ['%s%s,' % (indent, row(r)) for r in rows]
    out.append('%s%s,' % (indent, END_ROW_SYMBOL))
    out.append('};')
    return out
