"""The random hosts' tables of how long a host keeps a handle (read by host_vocabulary.py and
scene_vocabulary.py): a line "Kind  way out..." per kind, where a way out is a call, a word of
the table's own (host, borrowed, ...) or a @group, and lines "@group = ways out..." name groups."""
import re
import sys


def read(path, words_allowed, calls_of, what):
    """{kind: (words, [call...])}. calls_of(item) gives the calls an item stands for, or None
    when it names none; `what` says what an item may be. Exits naming a bad line."""
    groups, kinds = {}, {}
    with open(path, encoding="utf-8") as f:
        lines = [(n, line.split("#", 1)[0].strip()) for n, line in enumerate(f, 1)]

    def expand(number, items, seen=()):
        words, calls = set(), []
        for item in items:
            if item.startswith("@"):
                if item not in groups or item in seen:
                    sys.exit(f"{path}:{number}: no group {item}")
                w, found = expand(number, groups[item], seen + (item,))
                words |= w
            elif item in words_allowed:
                words.add(item)
                continue
            else:
                found = calls_of(item)
                if found is None:
                    sys.exit(f"{path}:{number}: '{item}' is not {what}")
            calls += [c for c in found if c not in calls]
        return words, calls

    for number, line in lines:
        m = re.fullmatch(r"(@\w+)\s*=\s*(.+)", line)
        if m:
            groups[m.group(1)] = m.group(2).split()
    for number, line in lines:
        if not line or line.startswith("@"):
            continue
        kind, *items = line.split()
        if not items:
            sys.exit(f"{path}:{number}: {kind} names no way out")
        if kind in kinds:
            sys.exit(f"{path}:{number}: {kind} has two lines")
        kinds[kind] = expand(number, items)
    return kinds
