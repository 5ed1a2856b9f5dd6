#!/usr/bin/env python3
"""A design of many blocks for the whole-process benchmark, made from a new
application's design as the designer saved it (its Start block Begin and its
End block): N announcements, each playing a system prompt, chained from
Begin through every announcement's Done to End, in a grid on Main.

    bench/bigdesign.py SAVED.ed OUT.ed [N]
"""
import re
import sys

# One announcement as the designer writes it: a system prompt, played once;
# its Done slot names the block it leads to.
ANNOUNCEMENT = [
    "[{name},393,0,0,0,1,0,0,0,,0,0,0,0,]",
    "(" + "0," * 40 + ")",
    "<2,0,1,35,0,0,,>", "<,>",
    "<2,0,1,3,0,0,,>", "<1,>",
    "<1,0,0,0,0,34,{next},>",
] + ["<2,0,0,0,0,0,,>"] * 12 + ["(5,1," + "0," * 18 + ")"]
OUTPUTS = 5  # an announcement's output stubs


def section(text, name):
    start = text.index("{" + name + "}\r\n") + len(name) + 4
    return start, text.index("{Endof" + name + "}", start)


def main():
    saved, out = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    text = open(saved, "rb").read().decode("latin-1")
    names = ["A%d" % i for i in range(n)]

    # The model's part: Begin leads to the first, each to the next, the last
    # to End.
    begin = re.search(r"\[Begin,142,[^\r]*\r\n\([^\r]*\)\r\n<[^\r]*>\r\n", text)
    assert begin, "no Begin block in " + saved
    begin_text = begin.group(0)
    fixed = re.sub(r"<1,0,0,0,0,34,[^,]*,>|<2,0,0,0,0,0,,>", "<1,0,0,0,0,34,%s,>" % names[0], begin_text, count=1)
    text = text.replace(begin_text, fixed)
    blocks = []
    for i, name in enumerate(names):
        nxt = names[i + 1] if i + 1 < n else "End"
        blocks += [line.format(name=name, next=nxt) for line in ANNOUNCEMENT]
    # Each block is a symbol of the program too (as End and Begin are).
    at = text.index("{EndofSymbols}")
    text = text[:at] + "".join("[61,%s,1,34,0,0,0,0,0,0,1,0,0,0,]\r\n" % name for name in names) + text[at:]
    first = text.index("{DazozErorus}\r\n") + len("{DazozErorus}\r\n")
    text = text[:first] + "\r\n".join(blocks) + "\r\n" + text[first:]

    # The designer's part: the blocks in a grid, their output stubs and the
    # gotos of the chain. Ids follow the file's last id.
    tail = text.rstrip("\r\n").rsplit("\r\n", 1)
    next_id = int(tail[1]) + 1
    designer = text.index("{Program}")
    begin_id = int(re.search(r"\r\n\[(\d+),Begin,", text[designer:]).group(1))
    end_id = int(re.search(r"\r\n\[(\d+),End,", text[designer:]).group(1))
    ids = list(range(next_id, next_id + n))
    next_id += n
    rows, stubs, gotos = [], [], []
    for i, (bid, name) in enumerate(zip(ids, names)):
        x, y = 200 + 110 * (i % 40), 60 + 100 * (i // 40)
        rows.append("[%d,%s,,%d,%d,0,496,0,0,0,2,393,,]" % (bid, name, x, y))
        stubs += ["[%d,0,%d,]" % (bit, bid) for bit in range(5, 5 + OUTPUTS)]
        target = ids[i + 1] if i + 1 < n else end_id
        gotos.append("[%d,5,0,0,%d,%d,]" % (next_id, bid, target))
        next_id += 1
    gotos.append("[%d,5,0,0,%d,%d,]" % (next_id, begin_id, ids[0]))
    next_id += 1
    # Begin's goto of the saved design, if any, gives way to the chain's.
    s, e = section(text[designer:], "Gotos")
    old = text[designer + s:designer + e]
    kept = [l for l in old.split("\r\n") if l and not re.match(r"\[\d+,\d+,\d+,\d+,%d," % begin_id, l)]
    text = text[:designer + s] + "".join(l + "\r\n" for l in kept + gotos) + text[designer + e:]
    # End stands below the grid.
    text = re.sub(r"(\r\n\[%d,End,[^,]*,)\d+,\d+," % end_id,
                  lambda m: m.group(1) + "200,%d," % (60 + 100 * ((n + 39) // 40)), text, count=1)
    for name, lines in (("DazozErorus", rows), ("GotoBlocks", stubs)):
        s, e = section(text[designer:], name)
        at = designer + e
        text = text[:at] + "".join(l + "\r\n" for l in lines) + text[at:]
    text = text.rstrip("\r\n").rsplit("\r\n", 1)[0] + "\r\n%d\r\n" % (next_id - 1)
    open(out, "wb").write(text.encode("latin-1"))


if __name__ == "__main__":
    main()
