#!/usr/bin/env python3
"""Writes errcodes.h: a name for every code of messages.inc, made from its text.

    errnames.py messages.inc errcodes.h

"Right parenthesis expected." becomes E_RightParenthesisExpected and the
internal code 10119 E_CompilerErrorType2Code1; short words
are left out and a name is at most six words long; a name that two texts
share gets the code appended.
"""
import re
import sys

SKIP = {"a", "an", "the", "of", "to", "in", "for", "is", "be", "was", "which", "been", "has", "that",
        "with", "and", "or", "on", "by", "it", "its", "are", "as", "at", "s"}


def name_of(text):
    words = re.findall(r"[A-Za-z0-9]+", text)
    words = [w for w in words if w.lower() not in SKIP] or words or ["Empty"]
    return "E_" + "".join(w[0].upper() + w[1:] for w in words[:6])


def main():
    src, out = sys.argv[1], sys.argv[2]
    rows = []
    for line in open(src, encoding="latin-1"):
        m = re.match(r'\s*\{(\d+),\s*"((?:[^"\\]|\\.)*)"\}', line)
        if m:
            rows.append((int(m.group(1)), m.group(2).replace('\\"', '"')))
    # 10103 to 10139 have no listed text: the compiler's internal checks,
    # "Compiler error, Type t, Code c." by the rule the message writer follows
    for code in range(10103, 10140):
        t, c = (1, code - 10102) if code <= 10118 else (2, code - 10118) if code <= 10132 else (3, code - 10132)
        rows.append((code, "Compiler error, Type %d, Code %d." % (t, c)))
    rows.sort()
    names = [name_of(t) for _, t in rows]
    seen = {}
    for n in names:
        seen[n] = seen.get(n, 0) + 1
    lines = ["// Generated from messages.inc by tools/errnames.py; do not edit.",
             "// One name per error code, made from the code's message text.",
             "#pragma once", "", "namespace kxc {", "", "enum ErrCode : int {"]
    for (code, text), n in zip(rows, names):
        if seen[n] > 1:
            n = "%s_%d" % (n, code)
        lines.append("  %s = %d,  // %s" % (n, code, text))
    lines += ["};", "", "}  // namespace kxc", ""]
    data = "\n".join(lines)
    try:
        if open(out, encoding="latin-1").read() == data:
            return
    except OSError:
        pass
    with open(out, "w", encoding="latin-1") as f:
        f.write(data)


if __name__ == "__main__":
    main()
