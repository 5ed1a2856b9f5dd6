#!/usr/bin/env python3
"""Writes the parameter-data layout header.

usage: gen_layout.py <output .h>
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tablegen import layout  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: gen_layout.py <output .h>\n')
        return 2
    text = layout.header()
    try:
        with open(sys.argv[1], encoding='ascii') as f:
            if f.read() == text:
                return 0
    except OSError:
        pass
    with open(sys.argv[1], 'w', encoding='ascii', newline='\n') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
