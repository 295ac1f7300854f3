#!/usr/bin/python3
"""The random host's vocabulary of the views, read from the headers a host of libscene.so is given.

Reads every class the installed view and overlay headers define (scene/HostHeaders.cmake) with
clang's own parser, as scripts/check_guards.py reads the classes, and takes every public member
of each (constructors, methods, static methods and operators; a destructor is the host's delete
of an object it owns, which the host does at the end of a run) into the random host's call table,
each argument drawn by its type (tests/support/scene/HostVocabulary.h says how). The free
functions of those headers join the table too. Each public data member that holds a pointer to an
object of an installed class is walked by the pool (the object it names joins the pool; one whose
guard word is "owned" is the holder's, so an object the host handed over and found there is no
longer the host's). A member, a pointer field the pool cannot walk (it names no installed class)
or a nested public class stays out only when tests/support/scene/VocabularyLeftOut.txt names it
with one of the reasons that file's head lists.

  --out DIR     writes the call table: DIR/SceneVocabulary.h and DIR/SceneVocabulary<N>.cpp
                (the members split over a fixed number of files, so the build knows their names)
  --check       fails, naming each, on a member that is neither in the table nor left out with a
                reason, on a line of the left-out table that names no member any more, and on a
                reason outside the list
  (both also read tests/support/scene/HostLifetimes.txt, the calls after which the headers say an
  object of each kind is gone, and fail on a kind without a line or a call no class declares)
  --report      prints, per class, the members in the table and those left out with the reasons
  --drop NAME   takes Class::Member out of the table as if the generator could not draw it (to
                show that the check names a member missing from both)
  --seeds TARGET CORPUS
                replays every input of the corpus through the fuzz target TARGET (its
                SCENEHOST_REACHED report) and fails naming each member of the table that no input
                called with a live object of its class and of each object it takes
  --without NAME
                with --seeds: leaves out the inputs that reach Class::Member, as if the seeds
                lacked it (to show that the replay names it)
  --exports LIBRARY
                fails naming each free function the installed headers declare without a body
                that LIBRARY (libscene.so) does not export: a host calling it would not link

Usage: scene_vocabulary.py [--out DIR] [--check] [--report] [--drop Class::Member]...
                           [--seeds TARGET CORPUS [--without Class::Member]...] [--exports LIBRARY]
"""
import os
import re
import sys

import clang.cindex as ci

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
TABLE = os.path.join(ROOT, "tests", "support", "scene", "VocabularyLeftOut.txt")
FILES = 8

NUMBERS = {ci.TypeKind.BOOL, ci.TypeKind.CHAR_S, ci.TypeKind.SCHAR, ci.TypeKind.CHAR_U, ci.TypeKind.UCHAR,
           ci.TypeKind.SHORT, ci.TypeKind.USHORT, ci.TypeKind.INT, ci.TypeKind.UINT, ci.TypeKind.LONG,
           ci.TypeKind.ULONG, ci.TypeKind.LONGLONG, ci.TypeKind.ULONGLONG, ci.TypeKind.FLOAT,
           ci.TypeKind.DOUBLE}
# Values of the stand-ins' types a host makes as locals (tests/support/scene/HostVocabulary.h
# draws each from the bytes or hands a local out).
LOCAL_RECORDS = {"WqVector3D", "WqMatrix33D", "CString", "CRect", "CPoint", "CSize", "quor::wgl::SIZE",
                 "quor::wgl::POINT", "quor::wgl::RECT", "quor::wgl::LOGFONTA", "KytPickData",
                 "KytBackupSceneData", "_SECT_CROSS", "_SECT_ENDP", "KytRealScale", "CElemTriangle",
                 "CElemCircle", "CElemBorder", "KytSeg", "KytLines", "AnnotateOverlapMatch",
                 "AuxJointData", "AuxJointConnectData", "CSphere", "KytJpegImage", "std::ostream", "TOKEN",
                 "quor::wgl::PIXELFORMATDESCRIPTOR", "KytPoint", "KytMech", "IAVIStream"}
# Handles and objects of the stand-ins a host holds: drawn from what the host's fixture made.
FIXTURE = {"KytLink", "KytTriangle", "KytShape", "KytShapeRep", "KytModel", "quor::wgl::HDC",
           "quor::wgl::HWND", "quor::wgl::HGLRC", "CDC", "CFont", "quor::avi::AviStream",
           "quor::wgl::BITMAPINFO", "KytStack<KytLink>", "KytStack<const KytTriangle>",
           "KytStack<KytPickData>", "KytStack<KytSeg>", "KytStack<KytLines>", "KytColorTable",
           "KytAnnotateData", "KytDRAnnotateData", "KytDRArrowData", "KytDRPartsConnectData",
           "KytRelElement", "UmoMaterial"}


# Members besides the copies (Duplicate*) whose returned object is new and the caller's: it
# deletes it or hands it over (a context object's font record, SetFontRecord).
NEW_OBJECTS = {"KytOgl::SetFont"}
# Members that hand the caller a chain (the object returned and those it names through the field
# given): each object of it is the caller's.
NEW_CHAINS = {"KytScene::ReplaceAuxContents": "pNextAux"}
# The member that makes a view on a context object: the way the seeds make a view of each kind
# look through a camera.
VIEW_CREATE = "KytScene::Create(KytOgl *, int, int)"
VIEW_CONTEXT = "KytOgl::KytOgl(quor::wgl::HWND, unsigned char, unsigned char)"
# How long a host keeps each kind of object (tests/support/scene/HostLifetimes.txt): the calls
# after which the headers say it is gone. The kinds are HostVocabulary.h's Kind, in its order.
LIFETIMES = os.path.join(ROOT, "tests", "support", "scene", "HostLifetimes.txt")
KINDS = ("List", "View", "Context", "Viewport", "Contents", "Overlay", "SectionMeasure", "Camera", "Light")
LIFETIME_WORDS = ("host", "borrowed")
# The host's own operations are ways out too, named "op:words_of_its_name" (its name with
# underscores for spaces, as tests/support/scene/HostSequence.cpp names it to the check).
HOST_SEQUENCE = os.path.join(ROOT, "tests", "support", "scene", "HostSequence.cpp")
# What a call on a view leaves alone (tests/support/scene/HostTwins.txt), in the order of the
# vocabulary's mask bits (HostVocabulary.h: Compared).
TWINS = os.path.join(ROOT, "tests", "support", "scene", "HostTwins.txt")
COMPARED = ("drawn", "chains", "camera")


def read_lifetimes():
    """{kind: (words, [Class::Member...])} from the table; exits naming a bad line."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import lifetime_table
    def calls_of(item):
        if re.fullmatch(r"\w+::(\w+|operator[^\s(]+)", item):
            return [item]
        if re.fullmatch(r"op:[\w']+", item):
            return [item[3:].replace("_", " ")]
        return None

    kinds = lifetime_table.read(
        LIFETIMES, LIFETIME_WORDS, calls_of,
        "Class::Member, op:operation, @group or one of " + ", ".join(LIFETIME_WORDS))
    missing = [k for k in KINDS if k not in kinds]
    unknown = [k for k in kinds if k not in KINDS]
    if missing or unknown:
        sys.exit(f"{LIFETIMES}: " + (f"says nothing of how long a host keeps {', '.join(missing)}" if missing else "") +
                 ("; " if missing and unknown else "") + (f"names kinds the host has not: {', '.join(unknown)}" if unknown else ""))
    return kinds


def read_twins():
    """{Class::Member: [what it leaves alone]} from the twin table; exits naming a bad line."""
    table = {}
    with open(TWINS, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            call, *left = line.split()
            if not re.fullmatch(r"\w+::\w+", call) or not left or any(w not in COMPARED for w in left):
                sys.exit(f"{TWINS}:{number}: not 'Class::Member  what it leaves alone' (of " + ", ".join(COMPARED) + ")")
            table[call] = left
    return table


def lifetime_table(lifetimes, classes):
    """The C++ table of each kind's ways out, each member named under its class and under every
    class derived from it that declares it again (the generated calls are named so)."""
    declared = {}
    for cname, c in classes.items():
        for m in c.get_children():
            if m.kind in (ci.CursorKind.CXX_METHOD, ci.CursorKind.FUNCTION_TEMPLATE,
                          ci.CursorKind.CONVERSION_FUNCTION):
                declared.setdefault(m.spelling, set()).add(cname)

    def derived_from(cname, base):
        c = classes.get(cname)
        if c is None:
            return False
        return any(b.spelling == base or derived_from(b.spelling, base) for b in bases(c))

    out = ["", "const Lifetime& LifetimeOf(Kind kind)", "{", "    switch (kind) {"]
    problems = []
    with open(HOST_SEQUENCE, encoding="utf-8") as f:
        host_source = f.read()
    for kind in KINDS:
        words, calls = lifetimes[kind]
        names = []
        for call in calls:
            if "::" not in call:
                # One of the host's own operations: the name it checks under.
                if f'"{call}"' not in host_source:
                    problems.append(f"{os.path.relpath(LIFETIMES, ROOT)}: {kind}: the host has no operation '{call}'")
                names.append(call)
                continue
            cname, member = call.split("::", 1)
            if cname not in declared.get(member, ()):
                problems.append(f"{os.path.relpath(LIFETIMES, ROOT)}: {kind}: {call} is no member an installed class declares")
                continue
            names += [f"{d}::{member}" for d in sorted(declared[member]) if d == cname or derived_from(d, cname)]
        slots = ", ".join(f'"{n}"' for n in names)
        out.append(f"    case Kind::{kind}: {{")
        out.append(f"        static const char* const calls[] = {{{slots + ', ' if slots else ''}nullptr}};")
        out.append(f'        static const Lifetime lifetime{{calls, {"true" if "host" in words else "false"}, '
                   f'{"true" if "borrowed" in words else "false"}}};')
        out.append("        return lifetime;")
        out.append("    }")
    out += ["    default: {", "        static const char* const none[] = {nullptr};",
            "        static const Lifetime lifetime{none, false, false};", "        return lifetime;", "    }", "    }",
            "}", "", "const char* KindName(Kind kind)", "{",
            "    static const char* const names[] = {" + ", ".join(f'"{k}"' for k in KINDS) + "};",
            "    return kind < Kind::Count ? names[static_cast<int>(kind)] : \"object\";", "}"]
    twins = read_twins()
    out += ["", "unsigned TwinLeaves(const char* call)", "{", "    static const std::pair<const char*, unsigned> table[] = {"]
    for call, left in sorted(twins.items()):
        cname, member = call.split("::")
        if cname not in declared.get(member, ()):
            problems.append(f"{os.path.relpath(TWINS, ROOT)}: {call} is no member an installed class declares")
        out.append(f'        {{"{call}", {sum(1 << COMPARED.index(w) for w in left)}u}},')
    out += ["    };", "    for (const auto& [name, mask] : table)", "        if (std::strcmp(name, call) == 0)",
            "            return mask;", "    return 0;", "}"]
    return out, problems


def header_list():
    text = open(os.path.join(ROOT, "scene", "HostHeaders.cmake")).read()
    return re.findall(r"^\s*(scene/\S+\.h)\s*$", text, re.M)


def parse():
    headers = header_list()
    src = "".join(f'#include "{h}"\n' for h in headers)
    index = ci.Index.create()
    tu = index.parse("vocabulary.cpp", args=["-x", "c++", "-std=c++20", "-I" + ROOT],
                     unsaved_files=[("vocabulary.cpp", src)],
                     options=ci.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES)
    errors = [str(d) for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        sys.exit("vocabulary: the parser failed:\n  " + "\n  ".join(errors[:20]))
    installed = {os.path.join(ROOT, h) for h in headers}
    classes = {}
    functions = []

    def walk(cursor):
        for c in cursor.get_children():
            f = c.location.file
            if f is None or os.path.realpath(f.name) not in installed:
                continue
            if c.kind == ci.CursorKind.NAMESPACE:
                walk(c)
            elif c.kind in (ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL) and c.is_definition():
                # A class declared with hidden visibility is the library's own.
                head = [t.spelling for t in list(c.get_tokens())[:10]]
                if '"hidden"' not in head:
                    classes[c.spelling] = c
                    # A public class declared inside is the host's to use as well.
                    for n in c.get_children():
                        if n.access_specifier == ci.AccessSpecifier.PUBLIC and n.is_definition() and \
                                n.kind in (ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL):
                            classes[f"{c.spelling}::{n.spelling}"] = n
            elif c.kind in (ci.CursorKind.FUNCTION_DECL, ci.CursorKind.FUNCTION_TEMPLATE):
                functions.append(c)

    walk(tu.cursor)
    return tu, classes, functions


def guard_words(cursor):
    """The guard words of a field, read as scripts/check_guards.py reads them."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import check_guards
    f = os.path.realpath(cursor.location.file.name)
    return check_guards.guard_of(f, cursor.extent.start.line, cursor.extent.end.line) or []


def pointer_fields(classes):
    """Every public data member of an installed class that holds a pointer: (class, field,
    cursor, installed class it names or None)."""
    out = []
    for cname, c in classes.items():
        for m in c.get_children():
            if m.access_specifier != ci.AccessSpecifier.PUBLIC or m.kind != ci.CursorKind.FIELD_DECL:
                continue
            t = m.type.get_canonical()
            if t.kind != ci.TypeKind.POINTER:
                continue
            decl = t.get_pointee().get_declaration()
            target = decl.spelling if decl.spelling in classes and decl == classes[decl.spelling] else None
            out.append((cname, m.spelling, m, target))
    return out


def nested_classes(classes):
    """Every public class declared inside an installed class: (class, nested name)."""
    out = []
    for cname, c in classes.items():
        for m in c.get_children():
            if m.access_specifier == ci.AccessSpecifier.PUBLIC and f"{cname}::{m.spelling}" not in classes and \
                    m.kind in (ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL, ci.CursorKind.UNION_DECL):
                out.append((cname, m.spelling))
    return out


def deleted(m):
    toks = [t.spelling for t in m.get_tokens()]
    return len(toks) >= 3 and toks[-2:] == ["=", "delete"] or "delete" in toks[-3:] and "=" in toks[-3:]


def bases(c):
    return [b.type.get_declaration() for b in c.get_children() if b.kind == ci.CursorKind.CXX_BASE_SPECIFIER]


def strip(t):
    """The type with its qualifiers and one pointer or reference taken off, and how it was
    passed ('value', 'ref', 'cref', 'ptr', 'cptr', 'array')."""
    k = t.kind
    if k in (ci.TypeKind.LVALUEREFERENCE, ci.TypeKind.RVALUEREFERENCE):
        p = t.get_pointee()
        return p, "cref" if p.is_const_qualified() else "ref"
    if k == ci.TypeKind.POINTER:
        p = t.get_pointee()
        return p, "cptr" if p.is_const_qualified() else "ptr"
    if k in (ci.TypeKind.CONSTANTARRAY, ci.TypeKind.INCOMPLETEARRAY):
        return t.get_array_element_type(), "array"
    return t, "value"


def base_name(t):
    s = t.get_canonical().spelling if t.get_canonical().kind != ci.TypeKind.RECORD else t.spelling
    s = re.sub(r"\bconst\b|\bvolatile\b|\bstruct\b|\bclass\b", "", t.spelling).strip()
    return s


def drawable(t, classes):
    """Why a type cannot be drawn, or None when HostVocabulary.h draws it."""
    inner, how = strip(t)
    c = inner.get_canonical()
    if c.kind in NUMBERS or c.kind == ci.TypeKind.ENUM:
        return None
    if c.kind == ci.TypeKind.POINTER:
        # const char** and char**: a name lent through a pointer; KytLink**, KytTriangle**: out.
        return None
    if c.kind == ci.TypeKind.VOID and how in ("ptr", "cptr"):
        return None
    name = re.sub(r"^const\s+", "", inner.spelling).strip()
    decl = c.get_declaration()
    if decl.spelling in classes and decl.kind in (ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL):
        return None
    if name in LOCAL_RECORDS or name in FIXTURE:
        return None
    cname = re.sub(r"\bconst\b", "", c.spelling).strip()
    if cname in LOCAL_RECORDS or cname in FIXTURE:
        return None
    return f"a {t.spelling}"


def members(classes):
    """Every public member of every class: (class, key, name, cursor)."""
    out = []
    for cname, c in classes.items():
        for m in c.get_children():
            if m.access_specifier != ci.AccessSpecifier.PUBLIC:
                continue
            if m.kind not in (ci.CursorKind.CXX_METHOD, ci.CursorKind.CONSTRUCTOR,
                              ci.CursorKind.FUNCTION_TEMPLATE, ci.CursorKind.CONVERSION_FUNCTION):
                continue
            if deleted(m):
                continue
            if m.kind == ci.CursorKind.CONSTRUCTOR and c.is_abstract_record():
                continue
            out.append((cname, m.displayname, m.spelling, m))
    return out


def read_table():
    reasons, rows, problems = [], {}, []
    for n, line in enumerate(open(TABLE), 1):
        line = line.rstrip("\n")
        if not line.strip() or line.startswith("#"):
            m = re.match(r"#\s*reason:\s*(.+)$", line)
            if m:
                reasons.append(m.group(1).strip())
            continue
        m = re.match(r"(\S*::\S+?)(\(.*\))?\s{2,}(.+)$", line)
        if not m:
            problems.append(f"{TABLE}:{n}: not 'Class::Member  reason': {line}")
            continue
        key = m.group(1) + (m.group(2) or "")
        rows[key] = (m.group(3).strip(), n)
    for key, (reason, n) in rows.items():
        if reason not in reasons:
            problems.append(f"{os.path.relpath(TABLE, ROOT)}:{n}: {key}: reason '{reason}' is not one of the list")
    return reasons, rows, problems


def left_out(rows, cname, display, name):
    for key in (f"{cname}::{display}", f"{cname}::{name}"):
        if key in rows:
            return key
    return None


def is_static(m):
    return m.kind == ci.CursorKind.CXX_METHOD and m.is_static_method()


def signature_cast(cname, m):
    args = ", ".join(a.type.spelling for a in m.get_arguments())
    # The return type spelled whole, whatever its declarator (a pointer to an array).
    ret = f"std::type_identity_t<{m.result_type.spelling}>"
    if is_static(m):
        return f"static_cast<{ret} (*)({args})>(&{cname}::{m.spelling})"
    const = " const" if m.is_const_method() else ""
    return f"static_cast<{ret} ({cname}::*)({args}){const}>(&{cname}::{m.spelling})"


def free_name(f):
    """The function's name qualified by its namespaces."""
    parts, p = [f.spelling], f.semantic_parent
    while p is not None and p.kind == ci.CursorKind.NAMESPACE:
        parts.insert(0, p.spelling)
        p = p.semantic_parent
    return "::" + "::".join(parts)


def implicit_label(cname):
    return f"{cname}::{cname.split('::')[-1]}()"


def implicit_makers(classes, vocab):
    """Classes a host makes with the constructor the compiler declares (none is written), when
    the table calls a member of theirs: the table makes them by that constructor."""
    used = {cname for cname, _, _, m in vocab if m.kind != ci.CursorKind.CONSTRUCTOR and not is_static(m)}
    # and the classes the table's members take an object of
    for _, _, _, m in vocab:
        for a in m.get_arguments():
            usr = strip(a.type)[0].get_canonical().get_declaration().get_usr()
            used |= {k for k, c in classes.items() if usr and c.get_usr() == usr}
    return [n for n, c in classes.items() if n in used and not c.is_abstract_record() and
            not any(m.kind == ci.CursorKind.CONSTRUCTOR for m in c.get_children())]


def emit(out_dir, classes, vocab, functions, walked, implicit):
    os.makedirs(out_dir, exist_ok=True)
    headers = header_list()
    includes = "".join(f'#include "{h}"\n' for h in headers)
    order = list(classes)
    # Pool registration: each class under itself and every installed base; a polymorphic base
    # found through a pointer is registered as its most derived installed class.
    derived = {n: [] for n in order}

    def all_bases(c):
        seen = []
        for b in bases(c):
            if b.spelling in classes:
                seen.append(b.spelling)
                seen.extend(all_bases(classes[b.spelling]))
        return seen

    depth = {n: len(all_bases(classes[n])) for n in order}
    depth_of = depth
    for n in order:
        for b in all_bases(classes[n]):
            derived[b].append(n)
    polymorphic = set()
    for n in order:
        c = classes[n]
        if any(m.kind in (ci.CursorKind.CXX_METHOD, ci.CursorKind.DESTRUCTOR) and m.is_virtual_method()
               for m in c.get_children()):
            polymorphic.add(n)
    for n in order:
        if any(b in polymorphic for b in all_bases(classes[n])):
            polymorphic.add(n)

    h = ["#pragma once", "// Written by scripts/scene_vocabulary.py from the installed headers: do not edit.",
         '#include "tests/support/scene/HostVocabulary.h"', "", includes, "namespace scene_test::vocabulary {", ""]
    for n in order:
        h.append(f"template <> inline constexpr bool kPooled<{n}> = true;")
    for n in order:
        h.append(f"void Enlist(Context& c, {n}* p, bool owned);")
        h.append(f"template <> void EnlistAny<{n}>(Context& c, {n}* p, bool owned);")
    fielded = {cname for cname, _, _, _ in walked}
    for n in order:
        if n in fielded:
            h.append(f"// The objects its public pointer fields name.")
            h.append(f"void Fields(Context& c, {n}* p);")
    h.append("// Every member of the table, in a fixed order.")
    h.append("const std::vector<Call>& Calls();")
    h.append("}  // namespace scene_test::vocabulary")
    open(os.path.join(out_dir, "SceneVocabulary.h.new"), "w").write("\n".join(h) + "\n")

    # For each class, a constructor of the table that makes an object usable as one: its own
    # (the fewest arguments first), else one of a class derived from it.
    def pooled(m):
        out = []
        for a in m.get_arguments():
            usr = strip(a.type)[0].get_canonical().get_declaration().get_usr()
            out += [k for k, c in classes.items() if usr and c.get_usr() == usr and k not in out]
        return out

    # One that needs no object of its own class first, then the fewest objects of the pool,
    # then the fewest arguments.
    ctors = {}
    for cname, display, name, m in vocab:
        if m.kind == ci.CursorKind.CONSTRUCTOR:
            need = pooled(m)
            own = cname in need or any(b in need for b in all_bases(classes[cname]))
            ctors.setdefault(cname, []).append((own, len(need), len(list(m.get_arguments())),
                                                f"{cname}::{display}", need))
    for cname in implicit:
        ctors.setdefault(cname, []).append((False, 0, 0, implicit_label(cname), []))
    views = {"KytScene"} | set(derived.get("KytScene", []))

    def maker(n, depth=0):
        """The calls that make an object usable as an n: a constructor of n or of a class
        derived from it, after the makers of the objects it takes; a view is made on a context
        of its own as well, so it looks through a camera."""
        if depth > 3:
            return []
        for k in [n] + sorted(derived.get(n, []), key=lambda x: depth_of[x]):
            if k in ctors:
                own, _, _, label, need = min(ctors[k])
                out = []
                for q in need:
                    out += [x for x in maker(q, depth + 1) if x not in out]
                out.append(label)
                if k in views:
                    out += [VIEW_CONTEXT, VIEW_CREATE]
                return out
        return []

    def makers(n, m):
        need = [] if m.kind == ci.CursorKind.CONSTRUCTOR or is_static(m) else [n]
        need += [k for k in pooled(m) if k not in need]
        found = []
        for k in need:
            found += [x for x in maker(k) if x not in found]
        return "\\n".join(f for f in found if f != f"{n}::{m.displayname}")

    chunks = [[] for _ in range(FILES)]
    for i, n in enumerate(order):
        chunks[i % FILES].append(n)
    by_class = {}
    for cname, display, name, m in vocab:
        by_class.setdefault(cname, []).append((display, name, m))
    for i, chunk in enumerate(chunks):
        s = ["// Written by scripts/scene_vocabulary.py from the installed headers: do not edit.",
             '#include "SceneVocabulary.h"', "", "namespace scene_test::vocabulary {", ""]
        for n in chunk:
            c = classes[n]
            s.append(f"void Enlist(Context& c, {n}* p, bool owned)")
            s.append("{")
            s.append("    if (!p || !c.Add(p, owned))")
            s.append("        return;")
            for b in all_bases(c):
                s.append(f"    c.AddAs(static_cast<{b}*>(p));")
            s.append("    Children(c, p);")
            for b in all_bases(c):
                s.append(f"    Children(c, static_cast<{b}*>(p));")
            for b in [n] + all_bases(c):
                if b in fielded:
                    s.append(f"    Fields(c, static_cast<{b}*>(p));")
            s.append("}")
            if n in fielded:
                s.append(f"void Fields(Context& c, {n}* p)")
                s.append("{")
                for cname, field, target, owned in walked:
                    if cname != n:
                        continue
                    s.append(f"    if (p->{field})")
                    s.append(f"        EnlistAny(c, const_cast<{target}*>(p->{field}), {'true' if owned else 'false'});")
                s.append("}")
            s.append(f"template <> void EnlistAny<{n}>(Context& c, {n}* p, bool owned)")
            s.append("{")
            if n in polymorphic:
                for d in sorted(derived[n], key=lambda x: -depth[x]):
                    s.append(f"    if (auto* d = dynamic_cast<{d}*>(p)) {{ Enlist(c, d, owned); return; }}")
            s.append("    Enlist(c, p, owned);")
            s.append("}")
            s.append("")
        s.append(f"void AddCalls{i}(std::vector<Call>& calls)")
        s.append("{")
        for n in chunk:
            for display, name, m in by_class.get(n, []):
                label = f"{n}::{display}"
                args = ", ".join(a.type.spelling for a in m.get_arguments())
                if m.kind == ci.CursorKind.CONSTRUCTOR:
                    body = f"Make<{n}{', ' if args else ''}{args}>(c);"
                elif is_static(m):
                    body = f"CallStatic(c, {signature_cast(n, m)});"
                else:
                    body = f"CallOn<{n}>(c, {signature_cast(n, m)});"
                if (name.startswith("Duplicate") or f"{n}::{name}" in NEW_OBJECTS or f"{n}::{name}" in NEW_CHAINS) \
                        and m.result_type.kind == ci.TypeKind.POINTER:
                    body = "c.newObjects = true; " + body
                if f"{n}::{name}" in NEW_CHAINS:
                    ptype = re.sub(r"\s*\*$", "", m.result_type.spelling)
                    field = NEW_CHAINS[f"{n}::{name}"]
                    body = (f"c.newChain = [](Context& c, void* head) {{ for (auto* p = static_cast<{ptype}*>(head)->{field}; "
                            f"p; p = p->{field}) {{ EnlistAny(c, p, false); c.Own(p); }} }}; ") + body
                s.append(f'    calls.push_back({{"{label}", [](Context& c) {{ {body} }}, "{makers(n, m)}"}});')
        for n in chunk:
            if n in implicit:
                s.append(f'    calls.push_back({{"{implicit_label(n)}", [](Context& c) {{ Make<{n}>(c); }}, ""}});')
        if i == 0:
            for f in functions:
                args = ", ".join(a.type.spelling for a in f.get_arguments())
                ret = f"std::type_identity_t<{f.result_type.spelling}>"
                body = f"CallStatic(c, static_cast<{ret} (*)({args})>(&{free_name(f)}));"
                s.append(f'    calls.push_back({{"::{f.displayname}", [](Context& c) {{ {body} }}, "{makers("", f)}"}});')
        s.append("}")
        s.append("")
        s.append("}  // namespace scene_test::vocabulary")
        open(os.path.join(out_dir, f"SceneVocabulary{i}.cpp.new"), "w").write("\n".join(s) + "\n")
    t = ["// Written by scripts/scene_vocabulary.py from the installed headers: do not edit.",
         '#include "SceneVocabulary.h"', "", "#include <cstring>", "#include <utility>", "",
         "namespace scene_test::vocabulary {", ""]
    for i in range(FILES):
        t.append(f"void AddCalls{i}(std::vector<Call>& calls);")
    table, problems = lifetime_table(read_lifetimes(), classes)
    if problems:
        sys.exit("\n".join(problems))
    t += table
    t += ["", "const std::vector<Call>& Calls()", "{", "    static const std::vector<Call> calls = [] {",
          "        std::vector<Call> all;"]
    for i in range(FILES):
        t.append(f"        AddCalls{i}(all);")
    t += ["        return all;", "    }();", "    return calls;", "}", "",
          "}  // namespace scene_test::vocabulary"]
    open(os.path.join(out_dir, "SceneVocabularyTable.cpp.new"), "w").write("\n".join(t) + "\n")
    # Files rewritten only when they change, so a header touched without a new member rebuilds
    # nothing.
    for name in os.listdir(out_dir):
        if name.endswith(".new"):
            new, old = os.path.join(out_dir, name), os.path.join(out_dir, name[:-4])
            if os.path.exists(old) and open(old).read() == open(new).read():
                os.remove(new)
            else:
                os.replace(new, old)


def replay(target, corpus, table, without):
    """Runs every input of the corpus once through the fuzz target and fails naming each member of
    the table no input reached."""
    import subprocess
    import tempfile
    inputs = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "reached")
        open(report, "w").close()
        env = dict(os.environ, SCENEHOST_REACHED=report)
        run = subprocess.run([target] + inputs, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace")
        lines = open(report).read().split("\n")[:-1]
    # Each input's line, found by its bytes (the target may run an input more than once).
    by_input = {}
    for line in lines:
        fields = line.split("\t")
        by_input.setdefault(fields[0], set()).update(fields[1:])
    ran = [open(i, "rb").read().hex() for i in inputs]
    if run.returncode != 0 or any(r not in by_input for r in ran):
        print(run.stdout[-4000:])
        sys.exit(f"seeds: the replay of {corpus} failed ({sum(r in by_input for r in ran)} of {len(inputs)} inputs ran)")
    reached, dropped = set(), 0
    for r in ran:
        if by_input[r] & without:
            dropped += 1
            continue
        reached |= by_input[r]
    missing = [name for name in table if name not in reached]
    for name in missing:
        print(f"no seed reaches: {name}")
    if missing:
        sys.exit(f"seeds: {len(missing)} of {len(table)} members of the table are reached by no seed of {corpus} "
                 f"(its seeds program, fuzz/scene/scenehost_seeds.cpp, writes one that calls each)")
    print(f"seeds: {len(inputs) - dropped} inputs reach all {len(table)} members of the table")


def check_exports(library, functions):
    """Every free function an installed header declares, and defines nowhere a host sees, is one
    the library exports: else the host's call does not link."""
    import subprocess
    names = subprocess.run(["nm", "-D", "--defined-only", library], stdout=subprocess.PIPE, text=True,
                           check=True).stdout.split()
    exported = set(names)
    # An inline function (or one defined in the header) is compiled into the host itself.
    declared = [f for f in functions if f.kind == ci.CursorKind.FUNCTION_DECL and not f.is_definition() and
                not any(t.spelling in ("inline", "{") for t in f.get_tokens())]
    unlinked = [f for f in declared if f.mangled_name not in exported]
    for f in unlinked:
        print(f"declared in {os.path.relpath(f.location.file.name, ROOT)} but not exported: {f.displayname}")
    if unlinked:
        sys.exit(f"exports: {len(unlinked)} of {len(declared)} free functions of the installed headers do not link "
                 f"from {os.path.basename(library)}")
    print(f"exports: all {len(declared)} free functions of the installed headers link from {os.path.basename(library)}")


def main():
    argv = sys.argv[1:]
    out_dir, check, report, drops, seeds, without = None, False, False, set(), None, set()
    exports = None
    while argv:
        a = argv.pop(0)
        if a == "--out":
            out_dir = argv.pop(0)
        elif a == "--seeds":
            seeds = (argv.pop(0), argv.pop(0))
        elif a == "--without":
            without.add(argv.pop(0))
        elif a == "--check":
            check = True
        elif a == "--report":
            report = True
        elif a == "--drop":
            drops.add(argv.pop(0))
        elif a == "--exports":
            exports = argv.pop(0)
        else:
            sys.exit(__doc__.split("\n\n")[-1].strip())
    _, classes, functions = parse()
    if exports:
        check_exports(exports, functions)
    reasons, rows, problems = read_table()
    # The lifetimes name members the headers declare.
    problems += lifetime_table(read_lifetimes(), classes)[1]
    vocab, out, missing, used = [], {}, [], set()

    def not_callable(cursor, cname, display, name):
        # A member or free function the table neither calls nor leaves out: a template, one
        # taking what the pool cannot draw, or one dropped by --drop. Noted among the missing.
        why = "a template" if cursor.kind == ci.CursorKind.FUNCTION_TEMPLATE else None
        for a in cursor.get_arguments():
            why = why or drawable(a.type, classes)
        if f"{cname}::{name}" in drops or f"{cname}::{display}" in drops:
            why = "dropped"
        if why:
            missing.append(f"{cname}::{display} (takes {why})" if why != "dropped" else f"{cname}::{display}")
        return why

    for cname, display, name, m in members(classes):
        key = left_out(rows, cname, display, name)
        if key:
            used.add(key)
            out.setdefault(cname, []).append((display, rows[key][0]))
            continue
        if not_callable(m, cname, display, name):
            continue
        vocab.append((cname, display, name, m))
    # Free functions: in the table unless left out.
    called = []
    for f in functions:
        key = left_out(rows, "", f.displayname, f.spelling)
        if key:
            used.add(key)
            out.setdefault("(free functions)", []).append((f.displayname, rows[key][0]))
            continue
        if not_callable(f, "", f.displayname, f.spelling):
            continue
        called.append(f)
    # Pointer fields: walked when they name an installed class, else left out with a reason.
    walked = []
    for cname, field, m, target in pointer_fields(classes):
        key = left_out(rows, cname, field, field)
        if key:
            used.add(key)
            out.setdefault(cname, []).append((field, rows[key][0]))
            continue
        if target is None or f"{cname}::{field}" in drops:
            missing.append(f"{cname}::{field} (a field the pool cannot walk: {m.type.spelling})")
            continue
        owned = guard_words(m) == ["owned"]
        walked.append((cname, field, target, owned))
    for cname, nested in nested_classes(classes):
        key = left_out(rows, cname, nested, nested)
        if key:
            used.add(key)
            out.setdefault(cname, []).append((nested, rows[key][0]))
        else:
            missing.append(f"{cname}::{nested} (a nested public class)")
    for key, (reason, n) in rows.items():
        if key not in used:
            problems.append(f"{os.path.relpath(TABLE, ROOT)}:{n}: {key} is no public member of an installed class")
    if report:
        counts = {}
        for cname, display, name, m in vocab:
            counts[cname] = counts.get(cname, 0) + 1
        for cname in classes:
            print(f"{cname}: {counts.get(cname, 0)} in the vocabulary, {len(out.get(cname, []))} left out")
            for display, reason in out.get(cname, []):
                print(f"    {display}: {reason}")
        print(f"free functions: {len(called)} in the vocabulary")
        print(f"pointer fields walked: {len(walked)}, of them owned: {sum(1 for w in walked if w[3])}")
        print(f"total: {len(vocab) + len(called)} in the vocabulary, {sum(len(v) for v in out.values())} left out")
    implicit = implicit_makers(classes, vocab)
    if out_dir:
        emit(out_dir, classes, vocab, called, walked, implicit)
    if check or out_dir:
        bad = [f"not in the vocabulary nor left out: {m}" for m in missing] + problems
        if bad:
            print("\n".join(bad))
            print(f"vocabulary: {len(bad)} problems. A public member of an installed class is called by the random "
                  f"host, or named in {os.path.relpath(TABLE, ROOT)} with one of the reasons listed there.")
            sys.exit(1)
        if check:
            print(f"vocabulary: {len(vocab)} members and {len(called)} free functions in the table, {len(walked)} "
                  f"pointer fields walked, {len(used)} left out with a reason")
    if seeds:
        table = [f"{c}::{d}" for c, d, _, _ in vocab]
        replay(seeds[0], seeds[1], table + [f"::{f.displayname}" for f in called] +
               [implicit_label(n) for n in implicit], without)


if __name__ == "__main__":
    main()
