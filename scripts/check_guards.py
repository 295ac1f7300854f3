#!/usr/bin/python3
"""Every link a class of world/ or scene/ keeps says, where it is declared, why it stays valid.

Reads every class, struct and union of world/ and scene/ with clang's own parser (libclang, with
the flags of the build's compile_commands.json), and lists each data member that can point at
something: a raw pointer, a reference, a smart pointer that does not own (weak_ptr,
reference_wrapper, span, string_view), or an array, container, pair or atomic of any of these
(aliases and typedefs are looked through to the type they name). Each such member needs a guard
comment attached to its declaration:

    SpaceObject* m_carrier = nullptr;  // guard: drops (the carrier's way out, LinkParent)

or, when the reason takes more room, in the comment lines directly above it (no blank line
between):

    // The scene this object is listed in.
    // guard: outlives (the scene deletes its objects before it goes)
    SceneBase* m_scene = nullptr;

The first words after "guard:" ("Guard:" opening a sentence reads the same) name the mechanism;
several may be joined by "or" or "/" when the member is one or the other by a flag it keeps (say
which in the words after them):

    drops     the target's one way out drops this link (the target knows its holders, or its
              release walks the lists that may hold it: LinkParent and m_carrier, ForgetObject,
              KytLiveSet)
    handle    a handle resolved at each use (an id through the id map as ObjectLink does, a
              serial looked up as KytSceneRef does)
    owned     the holder owns the target: it deletes or releases it, no one else does
    outlives  ownership proves the holder goes first (the target owns the holder, or their
              common owner ends the holder before the target)
    lent      lent by the host or the caller, who keeps it alive while the holder reads it (or
              takes it back first)
    frame     filled and read inside one frame under the scene's lock, emptied or refilled
              before the next is read: nothing can go while it is read
    key       a key never read through: compared, hashed or logged, never dereferenced
    self      points into the holder's own data (a member, its own buffer)
    static    static storage of the program (a string literal, a constant table)

Function pointers and member pointers point at code or at offsets, not at objects: they are
classed "code" without a comment (a comment may still name another word).

The check prints each member that has no guard, or whose guard names a word outside the list
above, as "file:line: Class::member (type)" with the line to write, and fails when there is one.
--table prints every member found with its guard (the table of links). Headers under platform/
and system headers are not read; members of classes declared inside function bodies are not
seen (function bodies are skipped for speed).

Usage: check_guards.py [--table] BUILD_DIR   (BUILD_DIR holds compile_commands.json)
"""
import json
import multiprocessing
import os
import re
import shlex
import sys

import clang.cindex as ci

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DIRS = tuple(os.path.join(ROOT, d) + os.sep for d in ("world", "scene"))
VOCABULARY = ("drops", "handle", "owned", "outlives", "lent", "frame", "key", "self", "static")
AUTOMATIC = "code"
# Class templates that point at an object without owning it.
NON_OWNING = {"std::weak_ptr", "std::reference_wrapper", "std::span", "std::basic_string_view"}
CHARS = {ci.TypeKind.CHAR_S, ci.TypeKind.SCHAR, ci.TypeKind.CHAR_U, ci.TypeKind.UCHAR,
         ci.TypeKind.WCHAR, ci.TypeKind.CHAR16, ci.TypeKind.CHAR32}
CLASSES = {ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL, ci.CursorKind.UNION_DECL,
           ci.CursorKind.CLASS_TEMPLATE, ci.CursorKind.CLASS_TEMPLATE_PARTIAL_SPECIALIZATION}
SCOPES = {ci.CursorKind.NAMESPACE, ci.CursorKind.LINKAGE_SPEC, ci.CursorKind.UNEXPOSED_DECL}


def ours(path):
    return path is not None and path.startswith(DIRS)


def qualified(decl):
    parts = []
    while decl is not None and decl.kind != ci.CursorKind.TRANSLATION_UNIT:
        parts.append(decl.spelling or "(anonymous)")
        decl = decl.semantic_parent
    return "::".join(reversed(parts))


def link_kind(t, depth=0):
    """What a member of type t points at ('pointer', 'string', 'reference', 'non-owning',
    'function', 'container of ...'), or None when it holds no link."""
    if depth > 8:
        return None
    c = t.get_canonical()
    k = c.kind
    if k == ci.TypeKind.POINTER:
        p = c.get_pointee().get_canonical()
        if p.kind in (ci.TypeKind.FUNCTIONPROTO, ci.TypeKind.FUNCTIONNOPROTO):
            return "function"
        return "string" if p.kind in CHARS else "pointer"
    if k in (ci.TypeKind.LVALUEREFERENCE, ci.TypeKind.RVALUEREFERENCE):
        return "reference"
    if k == ci.TypeKind.MEMBERPOINTER:
        return "function"
    if k in (ci.TypeKind.CONSTANTARRAY, ci.TypeKind.INCOMPLETEARRAY, ci.TypeKind.VARIABLEARRAY,
             ci.TypeKind.DEPENDENTSIZEDARRAY):
        inner = link_kind(c.get_array_element_type(), depth + 1)
        return inner and ("array of " + inner if not inner.startswith("array") else inner)
    if k == ci.TypeKind.RECORD:
        name = qualified(c.get_declaration())
        if re.sub(r"::__\w+", "", name) in NON_OWNING:
            return "non-owning"
        for i in range(c.get_num_template_arguments()):
            a = c.get_template_argument_type(i)
            if a.kind == ci.TypeKind.INVALID:
                continue
            inner = link_kind(a, depth + 1)
            if inner:
                return inner if inner.startswith("container of ") else "container of " + inner
        return None
    if k in (ci.TypeKind.UNEXPOSED, ci.TypeKind.ELABORATED):
        # A type that depends on a template parameter: read what its spelling shows.
        s = c.spelling
        if re.search(r"\bweak_ptr\b|\breference_wrapper\b|\bspan\b|\bstring_view\b", s):
            return "non-owning"
        if "(*)" in s:
            return "function"
        if "*" in s or "&" in s:
            return "pointer"
    return None


def parse_args(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out, skip = [], False
    for a in args[1:]:
        if skip:
            skip = False
        elif a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
        elif a == entry["file"] or a.startswith(("-fsanitize", "-fprofile", "-fcoverage")):
            continue
        else:
            out.append(a)
    return out


def members(task):
    """Parses one file; returns its members with links and the files of ours it read."""
    path, args, directory = task
    index = ci.Index.create()
    opts = ci.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES | ci.TranslationUnit.PARSE_INCOMPLETE
    cwd = os.getcwd()
    os.chdir(directory)
    try:
        tu = index.parse(path, args=args, options=opts)
    finally:
        os.chdir(cwd)
    errors = [f"{d.location.file}:{d.location.line}: {d.spelling}" for d in tu.diagnostics
              if d.severity >= ci.Diagnostic.Error]
    found = []

    def walk(cursor, in_class):
        for c in cursor.get_children():
            f = c.location.file
            if f is None or not ours(os.path.realpath(f.name)):
                continue
            if c.kind in SCOPES:
                walk(c, False)
            elif c.kind in CLASSES:
                if c.is_definition():
                    walk(c, True)
            elif in_class and (c.kind == ci.CursorKind.FIELD_DECL or c.kind == ci.CursorKind.VAR_DECL):
                kind = link_kind(c.type)
                if kind:
                    found.append((os.path.realpath(f.name), c.location.line, c.location.column,
                                  c.extent.start.line, c.extent.end.line, qualified(c.semantic_parent),
                                  c.spelling, c.type.spelling, kind))

    walk(tu.cursor, False)
    seen = {os.path.realpath(i.include.name) for i in tu.get_includes()}
    seen.add(os.path.realpath(path))
    return found, sorted(p for p in seen if ours(p)), errors


# A source that may define a class, struct or union (its comments and strings left out): only
# such sources are parsed for their own sake.
DEFINES_CLASS = re.compile(r"\b(class|struct|union)\b[^;(){}]*\{")


def code_of(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', lambda m: '"' + m.group(0)[1:-1] + '"'
                  if m.group(0).startswith('"') else "", text, flags=re.S)


_lines = {}


def lines_of(path):
    if path not in _lines:
        with open(path, encoding="utf-8", errors="replace") as f:
            _lines[path] = f.read().split("\n")
    return _lines[path]


GUARD = re.compile(r"\bguard:\s*([a-z]+(?:\s*(?:/|,|\bor\b|\band\b)\s*[a-z]+)*)", re.IGNORECASE)


def guard_of(path, first, last):
    """The guard words of the comment attached to the declaration on lines first..last: a
    trailing // comment on those lines, else the // lines directly above."""
    lines = lines_of(path)
    text = []
    for n in range(first, last + 1):
        line = lines[n - 1]
        at = line.find("//")
        if at >= 0:
            text.append(line[at + 2:])
    m = GUARD.search(" ".join(text))
    if not m:
        above, n = [], first - 1
        while n >= 1 and lines[n - 1].strip().startswith("//"):
            above.insert(0, lines[n - 1].strip()[2:])
            n -= 1
        m = GUARD.search(" ".join(above))
    if not m:
        return None
    return [w.lower() for w in re.split(r"\s*(?:/|,|\bor\b|\band\b)\s*", m.group(1)) if w]


def main():
    argv = sys.argv[1:]
    table = "--table" in argv
    argv = [a for a in argv if a != "--table"]
    if len(argv) != 1:
        sys.exit(__doc__.split("\n\n")[-1].strip())
    with open(os.path.join(argv[0], "compile_commands.json")) as f:
        entries = json.load(f)
    tasks, flags_by_dir = [], {}
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if ours(path) and path.endswith(".cpp"):
            tasks.append((path, parse_args(e), e["directory"]))
            flags_by_dir.setdefault(os.path.dirname(path), (tasks[-1][1], e["directory"]))
    if not tasks:
        sys.exit("guards: no file of world/ or scene/ in " + argv[0] + "/compile_commands.json")
    records, seen, errors = {}, set(), []

    def take(result):
        found, files, errs = result
        seen.update(files)
        errors.extend(errs)
        for r in found:
            records[(r[0], r[1], r[2], r[6])] = r

    # Each header is read once, where it is first included: the sources that define classes of
    # their own are parsed first, then, while headers are left unread, for each such header a
    # source that includes it (its own .cpp first); a header no source includes is read alone.
    by_path = {t[0]: t for t in tasks}
    headers = [os.path.join(dp, n) for d in DIRS for dp, _, names in os.walk(d) for n in names
               if n.endswith(".h")]
    texts = {t[0]: code_of(t[0]) for t in tasks}
    first = [t for t in tasks if DEFINES_CLASS.search(texts[t[0]])]
    jobs = max(1, os.cpu_count() or 1)
    parsed = 0
    with multiprocessing.Pool(jobs) as pool:
        batch = first
        while batch:
            parsed += len(batch)
            for result in pool.imap_unordered(members, batch):
                take(result)
            done = {t[0] for t in batch}
            for t in batch:
                by_path.pop(t[0], None)
            chosen = {}
            for h in headers:
                if h in seen:
                    continue
                own = os.path.splitext(h)[0] + ".cpp"
                if own in by_path:
                    chosen[own] = by_path[own]
                    continue
                name = os.path.relpath(h, ROOT)
                for path, t in by_path.items():
                    if '"' + name + '"' in texts[path]:
                        chosen[path] = t
                        break
            batch = [t for p, t in chosen.items() if p not in done]
        rest = []
        for h in headers:
            if h not in seen:
                near = os.path.dirname(h)
                while near not in flags_by_dir and near.startswith(ROOT):
                    near = os.path.dirname(near)
                args, directory = flags_by_dir.get(near, next(iter(flags_by_dir.values())))
                rest.append((h, ["-x", "c++-header"] + args, directory))
        parsed += len(rest)
        for result in pool.imap_unordered(members, rest):
            take(result)
    unread = sorted(os.path.relpath(h, ROOT) for h in headers if h not in seen)
    if unread:
        errors.append("headers never read: " + " ".join(unread))
    if errors:
        print("guards: the parser failed on:\n  " + "\n  ".join(sorted(set(errors))[:20]))
        sys.exit(1)

    rows, bad = [], []
    for key in sorted(records):
        path, line, col, first, last, cls, name, spelling, kind = records[key]
        words = guard_of(path, first, last)
        rel = os.path.relpath(path, ROOT)
        if words is None and kind in ("function", "container of function", "array of function"):
            words = [AUTOMATIC]
        unknown = [w for w in (words or []) if w not in VOCABULARY and w != AUTOMATIC]
        rows.append((rel, line, cls, name, spelling, "/".join(words) if words else "-"))
        if words is None:
            bad.append(f"{rel}:{line}: {cls}::{name} ({spelling}, a {kind}) has no guard comment")
        elif unknown:
            bad.append(f"{rel}:{line}: {cls}::{name}: unknown guard word '{unknown[0]}'")
    if table:
        w1 = max(len(f"{r[0]}:{r[1]}") for r in rows)
        w2 = max(len(f"{r[2]}::{r[3]}") for r in rows)
        for r in rows:
            print(f"{r[0] + ':' + str(r[1]):<{w1}}  {r[2] + '::' + r[3]:<{w2}}  {r[5]:<9}  {r[4]}")
    if bad:
        print("\n".join(bad))
        print(f"guards: {len(bad)} of {len(rows)} members that point at something say not why it stays valid.\n"
              "  Write on the member's line (or in the // lines directly above it):\n"
              "      // guard: WORD (where or why, in a few words)\n"
              "  with WORD one of: " + ", ".join(VOCABULARY) + "\n"
              "  (the meaning of each: the header of scripts/check_guards.py).")
        sys.exit(1)
    print(f"guards: every one of {len(rows)} members that point at something names its guard "
          f"({parsed} of {len(tasks)} sources parsed, {len(seen)} files of world/ and scene/ read)")


if __name__ == "__main__":
    main()
