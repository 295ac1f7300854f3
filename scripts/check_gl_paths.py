#!/usr/bin/python3
"""Every public member of a view that can issue GL, or read the active camera, is asked in the
dead-view test, of a dead view and of a view whose cameras the host deleted.

A view whose context is gone (destroyed, its window closed) stays in the host's hands, and each
call that draws must make the view's own context current first and stop when it cannot; else it
draws into whichever view was current. The members that can draw are read from the code, not
listed by hand, so that the next such member cannot be missed:

1. Every source of scene/ and platform/ is read with clang's own parser (libclang, with the flags
   of the build's compile_commands.json), function bodies included. Each function's calls are its
   edges: a call, a reference to a function and a `delete` (the deleted class's destructor); a
   call of a virtual member reaches every override of it in the classes derived from its class.
   A lambda's calls count for the function that writes it.
2. A function reaches GL when it calls a function declared in GL/gl.h or GL/glu.h, or calls one
   that reaches GL.
3. A function reads the active camera when it calls a function named GetActiveCamera or names
   the field ActiveCamera (the viewport's), or calls one that does: a view whose cameras the host
   deleted has none, and each such member must answer as a view without one.
4. The views are KytScene and every class derived from it, and the scene list KytScenes. Each
   public member of one of them that reaches GL or the active camera (a view's constructors
   aside, for the camera: a view being made has none a host could have deleted) must be called
   in the table of paths (the function Paths) of tests/scene/view/DeadViewPathsTest.cpp: the
   member itself, or (for an override) the member it overrides, with the test also making a
   view of the overriding class.

Prints each member that reaches GL or the camera and that the test never asks, as
"file:line: Class::member", and fails when there is one. --list prints every public member of the
views that reaches either, with one chain of calls that leads it there.

Usage: check_gl_paths.py [--list] BUILD_DIR   (BUILD_DIR holds compile_commands.json)
"""
import json
import multiprocessing
import os
import shlex
import sys
from collections import defaultdict, deque

import clang.cindex as ci

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DIRS = tuple(os.path.join(ROOT, d) + os.sep for d in ("scene", "platform"))
TEST = os.path.join(ROOT, "tests", "scene", "view", "DeadViewPathsTest.cpp")
GL_HEADERS = ("/GL/gl.h", "/GL/glu.h", "/GL/glext.h")
# What reads the active camera: a call of a function of this name, or a use of this field.
CAMERA_GETTER = "GetActiveCamera"
CAMERA_FIELD = "ActiveCamera"
# The one node every use of the field leads to.
CAMERA = "field:" + CAMERA_FIELD
VIEW_ROOTS = ("KytScene",)
LISTS = ("KytScenes",)
FUNCTIONS = {ci.CursorKind.CXX_METHOD, ci.CursorKind.CONSTRUCTOR, ci.CursorKind.DESTRUCTOR,
             ci.CursorKind.FUNCTION_DECL, ci.CursorKind.FUNCTION_TEMPLATE,
             ci.CursorKind.CONVERSION_FUNCTION}
CLASSES = {ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL, ci.CursorKind.CLASS_TEMPLATE}
REFERENCES = {ci.CursorKind.CALL_EXPR, ci.CursorKind.MEMBER_REF_EXPR, ci.CursorKind.DECL_REF_EXPR}


def ours(path):
    return path is not None and path.startswith(DIRS)


def qualified(decl):
    parts = []
    while decl is not None and kind_of(decl) != ci.CursorKind.TRANSLATION_UNIT:
        parts.append(decl.spelling or "(anonymous)")
        decl = decl.semantic_parent
    return "::".join(reversed(parts))


def parse_args(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out, skip = [], 0
    for i, a in enumerate(args[1:], 1):
        if skip:
            skip -= 1
        elif a in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = 1
        elif a == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include-pch", "-include"):
            # The test program's precompiled header: the parser reads the headers themselves.
            skip = 3
        elif a == entry["file"] or a.startswith(("-fsanitize", "-fprofile", "-fcoverage", "-Winvalid-pch")):
            continue
        else:
            out.append(a)
    return out


def kind_of(cursor):
    """The cursor's kind, or None for a kind these bindings are older than."""
    try:
        return cursor.kind
    except ValueError:
        return None


def file_of(cursor):
    f = cursor.location.file
    return os.path.realpath(f.name) if f is not None else None


def read(task):
    """Parses one file: its functions, classes and edges, and what it references at all."""
    path, args, directory = task
    index = ci.Index.create()
    cwd = os.getcwd()
    os.chdir(directory)
    try:
        tu = index.parse(path, args=args, options=ci.TranslationUnit.PARSE_INCOMPLETE)
    finally:
        os.chdir(cwd)
    errors = [f"{d.location.file}:{d.location.line}: {d.spelling}" for d in tu.diagnostics
              if d.severity >= ci.Diagnostic.Error]
    functions = {}   # usr -> (qualified, class usr, access, virtual, display name, file, line)
    classes = {}     # usr -> (qualified, [base usrs], destructor usr)
    edges = defaultdict(set)
    gl = {}          # usr -> name of a GL function
    camera = set()   # usrs of the functions named CAMERA_GETTER
    referenced = set()

    def target(ref):
        """The usr of a function a reference names, noting GL functions."""
        if ref is None or kind_of(ref) not in FUNCTIONS:
            return None
        usr = ref.get_usr()
        f = file_of(ref)
        if f and f.endswith(GL_HEADERS):
            gl[usr] = ref.spelling
        if ref.spelling == CAMERA_GETTER and ours(f):
            camera.add(usr)
        return usr

    def field(ref):
        """CAMERA for a use of the camera field, else None."""
        if ref is not None and kind_of(ref) == ci.CursorKind.FIELD_DECL and \
                ref.spelling == CAMERA_FIELD and ours(file_of(ref)):
            return CAMERA
        return None

    def destructor_of(t):
        decl = t.get_canonical().get_pointee().get_declaration()
        for c in decl.get_children():
            if kind_of(c) == ci.CursorKind.DESTRUCTOR:
                return c.get_usr()
        return None

    def body(fn_usr, cursor):
        for c in cursor.walk_preorder():
            k = kind_of(c)
            if k in REFERENCES:
                usr = target(c.referenced) or field(c.referenced)
                if usr:
                    edges[fn_usr].add(usr)
                    referenced.add(usr)
            elif k == ci.CursorKind.CXX_DELETE_EXPR:
                for operand in c.get_children():
                    usr = destructor_of(operand.type)
                    if usr:
                        edges[fn_usr].add(usr)
                        referenced.add(usr)

    def note_function(c):
        parent = c.semantic_parent
        cls = parent.get_usr() if parent is not None and kind_of(parent) in CLASSES else None
        usr = c.get_usr()
        if usr not in functions or c.is_definition():
            functions[usr] = (qualified(c), cls, c.access_specifier.name, c.is_virtual_method(),
                              c.displayname, file_of(c), c.location.line)
        if c.is_definition():
            body(usr, c)

    def walk(cursor):
        for c in cursor.get_children():
            f = file_of(c)
            if not ours(f):
                continue
            if kind_of(c) in FUNCTIONS:
                note_function(c)
            elif kind_of(c) in CLASSES and c.is_definition():
                bases = [b.type.get_canonical().get_declaration().get_usr() for b in c.get_children()
                         if kind_of(b) == ci.CursorKind.CXX_BASE_SPECIFIER]
                classes[c.get_usr()] = (qualified(c), bases)
                walk(c)
            elif kind_of(c) in (ci.CursorKind.NAMESPACE, ci.CursorKind.LINKAGE_SPEC,
                            ci.CursorKind.UNEXPOSED_DECL):
                walk(c)

    if path == TEST:
        # The test: what its table of paths (the function Paths) calls is asked of a dead view;
        # the views it makes anywhere are the kinds asked.
        made = set()
        own = []

        def top(cursor):
            for c in cursor.get_children():
                if file_of(c) != TEST:
                    continue
                if kind_of(c) == ci.CursorKind.NAMESPACE:
                    top(c)
                else:
                    own.append(c)

        top(tu.cursor)
        everything = [d for c in own for d in c.walk_preorder()]
        for c in everything:
            if kind_of(c) == ci.CursorKind.CALL_EXPR:
                ref = c.referenced
                if ref is not None and kind_of(ref) == ci.CursorKind.CONSTRUCTOR:
                    made.add(ref.semantic_parent.get_usr())
        tables = [c for c in own if kind_of(c) == ci.CursorKind.FUNCTION_DECL
                  and c.spelling == "Paths" and c.is_definition()]
        if not tables:
            errors.append(TEST + ": no function Paths() holds the table of paths")
        for c in (d for t in tables for d in t.walk_preorder()):
            if kind_of(c) in REFERENCES:
                usr = target(c.referenced)
                if usr:
                    referenced.add(usr)
            elif kind_of(c) == ci.CursorKind.CXX_DELETE_EXPR:
                for operand in c.get_children():
                    usr = destructor_of(operand.type)
                    if usr:
                        referenced.add(usr)
        return path, {}, made, {}, {}, set(), referenced, errors
    walk(tu.cursor)
    return path, functions, classes, dict(edges), gl, camera, referenced, errors


def main():
    argv = sys.argv[1:]
    listing = "--list" in argv
    argv = [a for a in argv if a != "--list"]
    if len(argv) != 1:
        sys.exit(__doc__.split("\n\n")[-1].strip())
    with open(os.path.join(argv[0], "compile_commands.json")) as f:
        entries = json.load(f)
    tasks, test_task = [], None
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if path == TEST:
            test_task = (path, parse_args(e), e["directory"])
        elif ours(path) and path.endswith(".cpp"):
            tasks.append((path, parse_args(e), e["directory"]))
    if not tasks or test_task is None:
        sys.exit("gl paths: scene/ or the dead-view test is missing from " + argv[0] +
                 "/compile_commands.json")
    functions, classes, edges, gl, camera, errors = {}, {}, defaultdict(set), {}, {CAMERA}, []
    tested, made = set(), set()
    with multiprocessing.Pool(max(1, os.cpu_count() or 1)) as pool:
        for path, fns, cls, eds, g, cam, refs, errs in pool.imap_unordered(read, tasks + [test_task]):
            for usr, info in fns.items():
                if usr not in functions or info[5] is not None:
                    functions.setdefault(usr, info)
            if path == TEST:
                made = cls
            else:
                classes.update(cls)
            for usr, callees in eds.items():
                edges[usr] |= callees
            gl.update(g)
            camera |= cam
            errors.extend(errs)
            if path == TEST:
                tested |= refs
    if errors:
        print("gl paths: the parser failed on:\n  " + "\n  ".join(sorted(set(errors))[:20]))
        sys.exit(1)

    # Derived classes, and the overrides of each virtual member.
    derived = defaultdict(set)
    for usr, (_, bases) in classes.items():
        for b in bases:
            derived[b].add(usr)

    def below(cls):
        out, todo = set(), [cls]
        while todo:
            for d in derived[todo.pop()]:
                if d not in out:
                    out.add(d)
                    todo.append(d)
        return out

    members_of = defaultdict(list)
    for usr, info in functions.items():
        if info[1]:
            members_of[info[1]].append(usr)
    overrides = defaultdict(set)   # a virtual member -> its overrides
    overridden = defaultdict(set)  # an override -> the members it overrides
    for usr, info in functions.items():
        if not info[3] or not info[1]:
            continue
        for d in below(info[1]):
            for m in members_of[d]:
                if functions[m][4] == info[4] and functions[m][0].split("::")[-1] == info[0].split("::")[-1]:
                    overrides[usr].add(m)
                    overridden[m].add(usr)
    for usr, more in overrides.items():
        edges[usr] |= more

    # Every function that reaches a sink (GL, the camera), with the next step on its way there.
    callers = defaultdict(set)
    for usr, callees in edges.items():
        for c in callees:
            callers[c].add(usr)

    def reaching(sinks):
        step = {usr: None for usr in sinks}
        todo = deque(sinks)
        while todo:
            usr = todo.popleft()
            for caller in callers[usr]:
                if caller not in step:
                    step[caller] = usr
                    todo.append(caller)
        return step

    def name(usr):
        return functions[usr][0] if usr in functions else gl.get(usr, usr)

    def chain(usr, step):
        out = []
        while usr is not None and len(out) < 12:
            out.append(name(usr))
            usr = step[usr]
        return " -> ".join(out)

    by_name = {info[0]: usr for usr, info in classes.items()}
    views = set()
    for root in VIEW_ROOTS:
        if root in by_name:
            views |= {by_name[root]} | below(by_name[root])
    lists = {by_name[n] for n in LISTS if n in by_name}
    if len(views) < 2 or not lists:
        sys.exit("gl paths: the view classes were not found")

    def covered(usr):
        if usr in tested:
            return True
        # An override runs when the test asks the member it overrides of a view of its class.
        cls = functions[usr][1]
        if cls not in made:
            return False
        todo, seen = list(overridden[usr]), set()
        while todo:
            u = todo.pop()
            if u in tested:
                return True
            if u not in seen:
                seen.add(u)
                todo.extend(overridden[u])
        return False

    failed = False
    for sinks, what, does, asked, makers in (
            (gl, "reach GL", "reaches GL", "a dead view", True),
            (camera, "read the active camera", "reads the active camera", "a view without a camera", False)):
        step = reaching(sinks)
        rows, missing = [], []
        for usr, info in sorted(functions.items(), key=lambda kv: kv[1][0]):
            qname, cls, access, _, display, path, line = info
            if cls not in views and cls not in lists:
                continue
            if access != "PUBLIC" or usr not in step:
                continue
            if not makers and len(qname.split("::")) > 1 and qname.split("::")[-1] == qname.split("::")[-2]:
                continue
            rel = os.path.relpath(path, ROOT) if path else "?"
            ok = covered(usr)
            rows.append(f"{'asked ' if ok else 'NEVER '} {rel}:{line}: {qname} ({display}): {chain(usr, step)}")
            if not ok:
                missing.append(f"{rel}:{line}: {qname} ({display}) {does}: {chain(usr, step)}")
        if listing:
            print(f"-- public members of the views that {what}:")
            print("\n".join(rows))
        if missing:
            print("\n".join(missing))
            print(f"gl paths: {len(missing)} of {len(rows)} public members of the views that {what} are "
                  f"never asked of {asked} in {os.path.relpath(TEST, ROOT)}.")
            failed = True
        else:
            print(f"gl paths: each of the {len(rows)} public members of the views that {what} is asked of "
                  f"{asked} ({len(tasks)} sources read)")
    if failed:
        sys.exit(1)

if __name__ == "__main__":
    main()
