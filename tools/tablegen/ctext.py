"""Windows-1252 data files in, C++ literals out."""


class DataError(Exception):
    pass


def read_text_lines(path):
    """(line number, line) of a Windows-1252 file; CR LF and LF alike."""
    with open(path, encoding='cp1252', newline='') as f:
        for n, line in enumerate(f, 1):
            yield n, line.rstrip('\r\n')


def cstr(text):
    """C++ literal of a text, byte for byte as Windows-1252; None is nullptr.

    The text is encoded first, so a character such as the euro sign becomes its
    one byte (0x80). Bytes outside printable ASCII, and '?' (no trigraphs), are
    written as three-digit octal escapes, which a following digit cannot extend.
    """
    if text is None:
        return 'nullptr'
    try:
        data = text.encode('cp1252')
    except UnicodeEncodeError as e:
        raise DataError('text %r has a character without a Windows-1252 byte' % text) from e
    out = ['"']
    for b in data:
        c = chr(b)
        if c in '"\\':
            out.append('\\' + c)
        elif 32 <= b < 127 and c != '?':
            out.append(c)
        else:
            out.append('\\%03o' % b)
    out.append('"')
    return ''.join(out)
