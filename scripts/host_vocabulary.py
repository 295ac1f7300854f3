#!/usr/bin/python3
"""The world random host's vocabulary, read from the headers a host installs.

Reads world/WorldHost.h with clang's parser (libclang, python3-clang-14, as check_guards.py
does) and lists every virtual slot of every installed face of the module (the classes of
world/core/ with virtual members), and of the renderer's faces the module makes for the host
(EXTRA_FACES: a name text). Each slot is either called by the generated vocabulary or
left out with a reason from the short list below, named in the exclusion table
(tests/support/world/scene/HostVocabularyExclusions.txt, one "Face::Slot  reason" a line).

    generate OUT_DIR   writes one C++ file per face (HostVocabulary_<Face>.cpp: a function that
                       calls any of the face's slots with arguments drawn by type) and the table
                       of faces (HostVocabularyTable.cpp)
    check GEN_DIR      reads the slots the generated files call (their "// slot:" lines) and
                       fails, naming each, on a header slot that is neither called nor left out,
                       on a left-out slot no header has, and on a reason outside the list
    self-check GEN_DIR the check fails, naming the slot, when a called slot goes missing; and the
                       seed check below fails, naming the slot, when a slot goes missing from
                       what the seeds reach
    replay GEN_DIR TARGET CORPUS_DIR
                       runs the fuzz target once on each input of the corpus (the seeds the fuzz
                       build wrote) and fails naming each called slot that no input reaches: called
                       with a live handle of each kind it takes (of the kinds some slot hands out)
    table              prints per face the slots called and the slots left out with their reasons

Arguments by type: numbers and flags from the input, strings from a small dictionary (the
test files' names and names objects were given), output pointers to the caller's locals (sized
buffers), handles from the vocabulary's pool of live handles of that face. Returned handles go
into the pool (tests/support/world/scene/HostVocabulary.h).
"""
import os
import re
import sys

import clang.cindex as ci

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
EXCLUSIONS = os.path.join(ROOT, "tests/support/world/scene/HostVocabularyExclusions.txt")
REASONS = (
    "ends the process",
    "blocks by design",
    "frees the module",
    "the host implements it",
    "the module deletes it",
    "no installed slot hands one out",
)

# Faces whose objects are the host's to delete (their makers say so): the destructor is a slot
# the vocabulary calls (delete), and the vocabulary deletes what is left at its end.
# The generated callers are spread over this many files (the build lists them).
SHARDS = 6

HOST_OWNED = {"IPlaneFog", "IBlaze", "IElectricity", "IAreaData"}

# Headers of the renderer's faces whose objects the module makes and hands the host, which the
# host then drives through their slots (the name texts IWorld::CreateNameText makes).
EXTRA_FACES = ("platform/host/IUpperText.h",)

# The pool kinds: a face pointer type (canonical spelling) -> the kind and how a pooled handle
# becomes that type.
KINDS = {
    "quor::world::IWorld": "World",
    "quor::world::IScene": "Scene",
    "quor::world::IModel": "Model",
    "quor::world::IFxBase": "Fx",
    "quor::world::ISpaceObject": "Space",
    "quor::world::IVisibleObject": "Visible",
    "quor::world::IPicture": "Picture",
    "quor::world::ITrack": "Track",
    "quor::world::ICamera": "Camera",
    "quor::world::ILight": "Light",
    "quor::world::ILodGroup": "Lod",
    "quor::world::IPrimObject": "Prim",
    "quor::world::ISpaceLines": "Lines",
    "quor::world::IBSPTree": "Bsp",
    "quor::IAreaData": "Area",
    "quor::world::IPlaneFog": "PlaneFog",
    "quor::world::IWaterBlock": "Water",
    "quor::world::ISpeaker": "Speaker",
    "quor::world::ISkyObject": "Sky",
    "quor::world::IBlaze": "Blaze",
    "quor::world::IElectricity": "Electricity",
    "quor::world::IAreaReverb": "Reverb",
    "quor::world::IExtVisibleHost": "ExtHost",
}
# The module's classes a host holds as handles of a face (the Host*.h headers: the class derives
# from the face first, so the addresses are the same).
OPAQUE = {
    "quor::world::SpaceObject": ("Space", "quor::world::ISpaceObject"),
    "quor::world::VisibleObject": ("Space", "quor::world::ISpaceObject"),
    "quor::world::Camera": ("Camera", "quor::world::ICamera"),
    "quor::world::Light": ("Light", "quor::world::ILight"),
    "quor::world::PrimObject": ("Prim", "quor::world::IPrimObject"),
    "quor::world::TrackSampled": ("Track", "quor::world::ITrack"),
}
# The renderer's and host's objects the module hands out and takes back.
HOST_OBJECTS = {
    "quor::render::ITexture": "Texture",
    "quor::render::IMaterial": "Material",
    "quor::render::IMaterialGroup": "MaterialGroup",
    "quor::render::IUpperText": "UpperText",
    "quor::render::IEffect": "Effect",
}
NUMBERS = {"bool", "int", "unsigned int", "long", "unsigned long", "unsigned char", "unsigned short", "short",
           "signed char", "char", "long long", "unsigned long long"}
FLOATS = {"float", "double"}
# Plain values filled from the input (every one is floats and small integers).
VALUES = {"quor::Vec3", "quor::Vec4", "quor::Matrix", "quor::Ray", "quor::world::PicPoint", "quor::world::FogRecord",
          "quor::world::LightDesc", "quor::RenderModeDesc"}

# Arguments whose meaning the type does not tell: (face, slot, argument) -> expression.
OVERRIDES = {
    ("IScene", "CreateTrack", "kind"): "v.TrackKind()",
    ("IScene", "CreateTrack", "templateRecord"): "v.TrackTemplate(a0)",
    ("IWorld", "CreateSoundData", "result"): "v.SoundSlot()",
    ("ITrack", "InitFrom", "record"): "v.TrackTemplate(-1)",
    ("IScene", "AddDecal", "description"): "v.DecalDescription()",
    ("IScene", "RemoveDecal", "decal"): "v.Handle<void>(Kind::Decal)",
    ("IScene", "AddModelDecal", "decal"): "v.Handle<void>(Kind::Decal)",
    ("IScene", "RemoveModelDecals", "decal"): "v.Handle<void>(Kind::Decal)",
    ("IScene", "CreateCrossTexture", "crossCount"): "v.Below(5)",
    ("IScene", "CreateCrossTexture", "count"): "v.Below(4)",
    ("IScene", "PickModelsAt", "room"): "v.Below(kRoom + 1)",
    ("IScene", "GetLineCells", "x0"): "v.Below(64)",
    ("IScene", "GetLineCells", "y0"): "v.Below(64)",
    ("IScene", "GetLineCells", "x1"): "v.Below(64)",
    ("IScene", "GetLineCells", "y1"): "v.Below(64)",
    # The walking questions of a map: points across the town's path grid, so that searches
    # run between open cells, round the houses, through the gate and off blocked ground.
    ("IScene", "FindPathFree", "sx"): "v.MapPixel()",
    ("IScene", "FindPathFree", "sy"): "v.MapPixel()",
    ("IScene", "FindPathFree", "gx"): "v.MapPixel()",
    ("IScene", "FindPathFree", "gy"): "v.MapPixel()",
    ("IScene", "FindPathAvoid2", "sx"): "v.MapPixel()",
    ("IScene", "FindPathAvoid2", "sy"): "v.MapPixel()",
    ("IScene", "FindPathAvoid2", "gx"): "v.MapPixel()",
    ("IScene", "FindPathAvoid2", "gy"): "v.MapPixel()",
    ("IScene", "FindNearestFreeCell", "x"): "v.MapPixel()",
    ("IScene", "FindNearestFreeCell", "y"): "v.MapPixel()",
    ("IScene", "IsCellFree", "x"): "float(v.MapPixel())",
    ("IScene", "IsCellFree", "y"): "float(v.MapPixel())",
    ("IScene", "IsCellNot2", "x"): "float(v.MapPixel())",
    ("IScene", "IsCellNot2", "y"): "float(v.MapPixel())",
    ("IScene", "IsWalkable", "x"): "float(v.MapPixel())",
    ("IScene", "IsWalkable", "y"): "float(v.MapPixel())",
    ("IScene", "IsGroundOpaqueAt", "x"): "float(v.MapPixel())",
    ("IScene", "IsGroundOpaqueAt", "y"): "float(v.MapPixel())",
    # The model takes over the reference of the group it is handed; the pool holds borrowed
    # groups only (what models answer), so it hands none.
    ("IModel", "SetMaterialSet", "set"): "nullptr",
}
# How long a host keeps each kind of handle: the calls after which the headers say it is gone
# (tests/support/world/scene/HostLifetimes.txt). Slots that let go of a handle they are handed
# (a way out written with its argument) take it out of the pool before the call; the vocabulary
# checks every other handle against the module's records after each step.
LIFETIMES = os.path.join(ROOT, "tests/support/world/scene/HostLifetimes.txt")
# The calls that run a frame (the way out "frame").
FRAME_SLOTS = ("frame", "IWorld::Update", "IWorld::Render", "IWorld::RenderPost", "IScene::Update",
               "IScene::Render", "IScene::PrepareFrame")
LIFETIME_WORDS = ("borrowed", "host", "shutdown", "none")


def read_lifetimes():
    """{kind: (words, [(slot, argument or None)...])} from the table; exits naming a bad line."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import lifetime_table

    def calls_of(item):
        if item == "frame":
            return [(slot, None) for slot in FRAME_SLOTS]
        m = re.fullmatch(r"(\w+::~?\w+)(?:\((\w+)\))?", item)
        return [(m.group(1), m.group(2))] if m else None

    return lifetime_table.read(LIFETIMES, LIFETIME_WORDS, calls_of,
                               "Face::Slot, Face::Slot(argument), @group or one of frame, " + ", ".join(LIFETIME_WORDS))


def pooled_kinds():
    return set(KINDS.values()) | {k for k, _ in OPAQUE.values()} | set(HOST_OBJECTS.values()) | {"Decal"}


def lets_go(lifetimes):
    """(face, slot) -> the argument the slot lets go of, from the ways out."""
    out = {}
    for kind, (words, calls) in lifetimes.items():
        for slot, arg in calls:
            if arg:
                face, name = slot.split("::")
                out[(face, name)] = arg
    return out


def lifetime_table(lifetimes):
    """The C++ table: each kind's ways out, as the vocabulary reads them after every call."""
    missing = sorted(pooled_kinds() - set(lifetimes))
    if missing:
        sys.exit(f"host_vocabulary: {LIFETIMES} says nothing of how long a host keeps " + ", ".join(missing))
    unknown = sorted(set(lifetimes) - pooled_kinds())
    if unknown:
        sys.exit(f"host_vocabulary: {LIFETIMES} names kinds the vocabulary does not pool: " + ", ".join(unknown))
    out = ["// Generated by scripts/host_vocabulary.py from HostLifetimes.txt: do not edit.",
           '#include "tests/support/world/scene/HostVocabulary.h"', "", "#include <cstring>", "#include <tuple>", "#include <utility>", "",
           "namespace quor::test::vocabulary {", "",
           "const Lifetime& LifetimeOf(Kind kind) {", "    switch (kind) {"]
    for kind in sorted(lifetimes):
        words, calls = lifetimes[kind]
        slots = ", ".join(f'"{s}"' for s in sorted({s for s, _ in calls}))
        flags = ", ".join("true" if w in words else "false" for w in LIFETIME_WORDS)
        out.append(f"        case Kind::{kind}: {{")
        out.append(f"            static const char* const slots[] = {{{slots + ', ' if slots else ''}nullptr}};")
        out.append(f"            static const Lifetime lifetime{{slots, {flags}}};")
        out.append("            return lifetime;")
        out.append("        }")
    out += ["        default: {", "            static const char* const none[] = {nullptr};",
            "            static const Lifetime lifetime{none, false, false, false, false};", "            return lifetime;",
            "        }", "    }", "}"]
    out.append(twin_table(read_twins()))
    out += ["}  // namespace quor::test::vocabulary", ""]
    return "\n".join(out)


TWINS = os.path.join(ROOT, "tests/support/world/scene/HostTwins.txt")
# What the twins compare, in the order of the vocabulary's mask bits (HostVocabulary.h: Compared).
COMPARED = ("pose", "clock", "loop", "lower", "placement", "sound", "bound", "drawn", "text")


# The kinds of twin, each a section "[kind]" of the table, in the order of the vocabulary's
# TwinKind.
TWIN_KINDS = ("figure", "keyframed", "speaker", "effect", "nametext")


def read_twins():
    """{kind: {Face::Slot: [what it leaves alone]}} from the twin table; exits naming a bad line."""
    table = {kind: {} for kind in TWIN_KINDS}
    section = None
    with open(TWINS, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            heading = re.fullmatch(r"\[(\w+)\]", line)
            if heading:
                section = heading.group(1)
                if section not in TWIN_KINDS:
                    sys.exit(f"{TWINS}:{number}: '{section}' is not a kind of twin (of " + ", ".join(TWIN_KINDS) + ")")
                continue
            slot, *left = line.split()
            bad = [w for w in left if w not in COMPARED]
            if section is None or not re.fullmatch(r"\w+::\w+", slot) or not left or bad:
                sys.exit(f"{TWINS}:{number}: not 'Face::Slot  what it leaves alone' (of " + ", ".join(COMPARED) +
                         ") under a '[kind]' heading")
            table[section][slot] = left
    return table


def twin_table(twins):
    out = ["", "unsigned TwinLeaves(TwinKind kind, const char* slot) {",
           "    static const std::tuple<int, const char*, unsigned> table[] = {"]
    for index, kind in enumerate(TWIN_KINDS):
        for slot, left in sorted(twins[kind].items()):
            mask = sum(1 << COMPARED.index(w) for w in left)
            out.append(f'        {{{index}, "{slot}", {mask}u}},')
    out += ["    };", "    for (const auto& [of, name, mask] : table)",
            "        if (of == int(kind) && std::strcmp(name, slot) == 0) return mask;",
            "    return 0;", "}", ""]
    return "\n".join(out)


LETS_GO = {}


def faces():
    """[(face, header, [slot cursor...])] in header order."""
    index = ci.Index.create()
    tu = index.parse("vocabulary_headers.cpp", args=["-x", "c++", "-std=c++20", "-I" + ROOT],
                     unsaved_files=[("vocabulary_headers.cpp", '#include "world/WorldHost.h"\n' +
                                    "".join(f'#include "{h}"\n' for h in EXTRA_FACES))],
                     options=ci.TranslationUnit.PARSE_SKIP_FUNCTION_BODIES)
    errors = [d for d in tu.diagnostics if d.severity >= ci.Diagnostic.Error]
    if errors:
        sys.exit("host_vocabulary: the headers do not parse: " + "; ".join(str(e) for e in errors))
    found = []

    def walk(cursor):
        for c in cursor.get_children():
            if c.kind == ci.CursorKind.NAMESPACE:
                walk(c)
            elif c.kind in (ci.CursorKind.CLASS_DECL, ci.CursorKind.STRUCT_DECL) and c.is_definition():
                f = c.location.file and os.path.realpath(c.location.file.name)
                extra = f and os.path.relpath(f, ROOT) in EXTRA_FACES
                if not f or not (f.startswith(os.path.join(ROOT, "world") + os.sep) or extra):
                    continue
                slots = [m for m in c.get_children()
                         if m.kind in (ci.CursorKind.CXX_METHOD, ci.CursorKind.DESTRUCTOR) and m.is_virtual_method()]
                # An interface: a class a host reaches only through its slots.
                if any(m.is_pure_virtual_method() for m in slots):
                    found.append((c.spelling, os.path.relpath(f, ROOT), c, slots))

    walk(tu.cursor)
    return found


def slot_names(slots):
    """Names of the slots, overloads numbered after the first."""
    names, seen = [], {}
    for m in slots:
        n = "~" if m.kind == ci.CursorKind.DESTRUCTOR else m.spelling
        seen[n] = seen.get(n, 0) + 1
        names.append(n if seen[n] == 1 else f"{n}#{seen[n]}")
    return names


def read_exclusions():
    table = {}
    with open(EXCLUSIONS, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].rstrip() if not line.lstrip().startswith("#") else ""
            if not line.strip():
                continue
            m = re.match(r"\s*(\S+::\S+)\s+(.+)$", line)
            if not m:
                sys.exit(f"{EXCLUSIONS}:{number}: not 'Face::Slot  reason'")
            table[m.group(1)] = (m.group(2).strip(), number)
    return table


def canonical(t):
    return t.get_canonical().spelling


def strip(s):
    return re.sub(r"^const ", "", s).strip()


class Unknown(Exception):
    pass


def argument(face, slot, i, a, pre, post):
    """The expression for argument i (declarations go to pre, harvests to post)."""
    key = (face, slot, a.spelling)
    if key in OVERRIDES:
        return OVERRIDES[key]
    t = a.type
    c = canonical(t)
    name = f"a{i}"
    if c in NUMBERS:
        return f"v.Number<{c}>()" if c != "bool" else "v.Flag()"
    if c in FLOATS:
        return "v.Float()"
    if c == "const char *":
        return "v.Name()"
    if c in ("std::basic_string<char>", "const std::basic_string<char> &"):
        return "std::string(v.Name())"
    if c == "std::basic_string<char> &":
        pre.append(f"std::string {name};")
        return name
    if c == "std::vector<std::basic_string<char>> &":
        pre.append(f"std::vector<std::string> {name};")
        return name
    m = re.match(r"std::vector<(.+) \*> &$", c)
    if m and m.group(1) in KINDS:
        pre.append(f"std::vector<{m.group(1)}*> {name};")
        post.append(f"for ({m.group(1)}* h : {name}) v.Took(h);")
        return name
    if t.get_canonical().kind == ci.TypeKind.POINTER and t.get_canonical().get_pointee().kind in (
            ci.TypeKind.FUNCTIONPROTO, ci.TypeKind.FUNCTIONNOPROTO):
        return "&Vocabulary::NoPick"
    m = re.match(r"(.+?) \*\*$", c)
    if m and m.group(1) in KINDS:
        pre.append(f"{m.group(1)}* {name}[kRoom] = {{}};")
        post.append(f"for ({m.group(1)}* h : {name}) v.Took(h);")
        return name
    if m and m.group(1) == "quor::AsyncData":
        pre.append(f"quor::AsyncData* {name}r = nullptr;")
        post.append(f"v.Request({name}r);")
        return f"(v.Flag() ? &{name}r : nullptr)"
    m = re.match(r"(const )?(.+?) \*$", c)
    if m:
        inner, const = m.group(2), bool(m.group(1))
        if inner in KINDS:
            return f"v.Handle<{inner}>(Kind::{KINDS[inner]})"
        if inner in OPAQUE:
            kind, face_type = OPAQUE[inner]
            return f"reinterpret_cast<{inner}*>(v.Handle<{face_type}>(Kind::{kind}))"
        if inner in HOST_OBJECTS:
            return f"v.Handle<{inner}>(Kind::{HOST_OBJECTS[inner]})"
        if inner == "quor::render::ITickObject":
            return "v.Tick()"
        if inner in ("quor::common::IXmlNode", "quor::GeoObject", "quor::render::ICollisionOwner",
                     "quor::client::IInterfaceRegistry", "quor::IFrameTimeControl", "quor::AsyncData"):
            return "nullptr"
        if inner == "char" and not const:
            pre.append(f"char {name}[kRoom * 16] = {{}};")
            return name
        if inner in NUMBERS | FLOATS or inner in VALUES:
            pre.append(f"{inner} {name}[kRoom]{{}};")
            if const or inner in VALUES:
                pre.append(f"v.Fill({name}, kRoom);")
            return name
        if inner == "void":
            pre.append(f"alignas(16) float {name}[kRoom]{{}};")
            pre.append(f"v.Fill({name}, kRoom);")
            return name
        raise Unknown(c)
    m = re.match(r"(const )?(.+?) &$", c)
    if m and (m.group(2) in VALUES or m.group(2) in NUMBERS | FLOATS):
        pre.append(f"{m.group(2)} {name}[2]{{}};")
        pre.append(f"v.Fill({name}, 2);")
        return f"{name}[0]"
    if c in VALUES:
        pre.append(f"{c} {name}[1]{{}};")
        pre.append(f"v.Fill({name}, 1);")
        return f"{name}[0]"
    raise Unknown(c)


def result_use(face, slot, m):
    r = canonical(m.result_type)
    mm = re.match(r"(.+?) \*$", r)
    if mm:
        inner = mm.group(1)
        if inner in KINDS:
            return "v.Took({})"
        if inner in OPAQUE:
            return f"v.Took(reinterpret_cast<{OPAQUE[inner][1]}*>({{}}))"
        if inner in HOST_OBJECTS:
            return f"v.TookHost(Kind::{HOST_OBJECTS[inner]}, {{}})"
        if inner == "const char":
            return "v.Read({})"
        if inner == "quor::AsyncData":
            return "v.Request({})"
        if inner == "void" and (face, slot) in (("IScene", "AddDecal"),):
            return "v.TookHost(Kind::Decal, {})"
    return "(void){}"


def generate_face(face, slots, names):
    out = [
           f"// Calls slot `slot` of the face on `o` with arguments drawn from the input; false when the",
           f"// slot is left out (HostVocabularyExclusions.txt).",
           f"bool Call{face}(Vocabulary& v, void* handle, int slot) {{",
           f"    [[maybe_unused]] auto* o = static_cast<{KIND_TYPES[face]}*>(handle);",
           "    switch (slot) {"]
    called = []
    for index, (m, n) in enumerate(zip(slots, names)):
        if f"{face}::{n}" in EXCLUDED:
            continue
        pre, post, args = [], [], []
        if m.kind == ci.CursorKind.DESTRUCTOR:
            if face not in HOST_OWNED:
                raise Unknown("destructor of a face the module deletes")
            body = ["v.Deleting(o);", "delete o;"]
        else:
            for i, a in enumerate(m.get_arguments()):
                args.append(argument(face, m.spelling, i, a, pre, post))
            # Arguments are drawn in order, one statement each: a replay draws the same, and a
            # later argument may read an earlier one (a0).
            used = []
            for i, e in enumerate(args):
                if re.fullmatch(rf"a{i}(\[0\])?", e):
                    used.append(e)
                else:
                    pre.append(f"auto a{i} = {e};")
                    used.append(f"a{i}")
            call = f"o->{m.spelling}({', '.join(used)})"
            lets_go = LETS_GO.get((face, m.spelling))
            body = []
            if lets_go:
                i = [a.spelling for a in m.get_arguments()].index(lets_go)
                body.append(f"v.LetGo(a{i});")
            use = result_use(face, m.spelling, m)
            made = set(re.findall(r"v\.Took(?:Host)?\(Kind::(\w+)", use))
            mm = re.match(r"(.+?) \*$", canonical(m.result_type))
            if use.startswith("v.Took(") and mm:
                made.add(KINDS.get(mm.group(1)) or OPAQUE[mm.group(1)][0])
            for line in post:
                mm = re.match(r"for \((.+?)\* h", line)
                if mm and "v.Took(h)" in line:
                    made.add(KINDS[mm.group(1)])
            HANDED.update(made)
            for kind in made:
                MAKERS.add((kind, f"{face}::{n}"))
            # A call reaches its slot when every handle it takes of a kind some slot hands out
            # is a live one (the pool holds live handles only).
            needed = [f"a{i} != nullptr" for i, e in enumerate(args)
                      if (k := re.search(r"v\.Handle<[^>]*>\(Kind::(\w+)\)", e)) and k.group(1) in HANDED]
            if needed:
                body.append(f"v.Handed({' && '.join(needed)});")
            for e in args:
                k = re.search(r"v\.Handle<[^>]*>\(Kind::(\w+)\)", e)
                if k and k.group(1) in HANDED:
                    NEEDS.add((f"{face}::{n}", k.group(1)))
            body.append(use.replace("{}", call) + ";")
            body += post
        out.append(f"        case {index}: {{  // slot: {face}::{n}")
        out.append(f'            if (!v.Calling("{face}::{n}")) return true;')
        out += ["            " + line for line in pre + body]
        out.append("            return true;")
        out.append("        }")
        called.append(n)
    out += ["        default:", "            return false;", "    }", "}", ""]
    names_called = [f'"{face}::{n}"' if n in called else "nullptr" for n in names]
    out += [f"// The slots by index (null: left out).",
            f"extern const char* const kSlots{face}[];",
            f"const char* const kSlots{face}[] = {{{', '.join(names_called)}}};", ""]
    return "\n".join(out), called


KIND_TYPES = {}
EXCLUDED = {}
# The pool kinds some slot hands out (the first pass of generate fills it).
HANDED = {"World", "ExtHost"}
# (kind, Face::Slot) for each slot that hands out a handle of a kind, and (Face::Slot, kind) for
# each handle a slot takes of a kind some slot hands out.
MAKERS = set()
NEEDS = set()


def load():
    global EXCLUDED
    EXCLUDED = read_exclusions()
    LETS_GO.update(lets_go(read_lifetimes()))
    found = faces()
    for face, header, cursor, slots in found:
        KIND_TYPES[face] = cursor.type.get_canonical().spelling
    return found


def generate(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    found = load()
    table = ['// Generated by scripts/host_vocabulary.py from the installed headers: do not edit.',
             '#include "tests/support/world/scene/HostVocabulary.h"', "", "namespace quor::test::vocabulary {", ""]
    rows = []
    problems = []
    shards = [[0, []] for _ in range(SHARDS)]
    texts = []
    # A first pass learns which kinds some slot hands out.
    for face, header, cursor, slots in found:
        try:
            generate_face(face, slots, slot_names(slots))
        except Unknown:
            pass
    for face, header, cursor, slots in found:
        names = slot_names(slots)
        try:
            text, called = generate_face(face, slots, names)
        except Unknown as e:
            problems.append(f"{face}: {e}")
            continue
        # Faces spread over a few files of about equal size: no one file takes minutes to build.
        texts.append((len(called), text))
        table.append(f"bool Call{face}(Vocabulary& v, void* handle, int slot);")
        table.append(f"extern const char* const kSlots{face}[];")
        kind = KINDS.get(KIND_TYPES[face]) or HOST_OBJECTS.get(KIND_TYPES[face])
        if kind is None:
            problems.append(f"{face}: no pool kind")
            continue
        rows.append(f'    {{"{face}", Kind::{kind}, {len(slots)}, &Call{face}, kSlots{face}}},')
    for weight, text in sorted(texts, key=lambda t: -t[0]):
        lightest = min(shards, key=lambda shard: shard[0])
        lightest[0] += weight
        lightest[1].append(text)
    for number, (weight, texts) in enumerate(shards):
        head = ["// Generated by scripts/host_vocabulary.py from the installed headers: do not edit.",
                '#include "tests/support/world/scene/HostVocabulary.h"'] + \
               [f'#include "{h}"' for h in EXTRA_FACES] + ["", "namespace quor::test::vocabulary {", ""]
        write(os.path.join(out_dir, f"HostVocabulary_{number}.cpp"),
              "\n".join(head) + "\n" + "\n".join(texts) + "\n}  // namespace quor::test::vocabulary\n")
    if problems:
        sys.exit("host_vocabulary: " + "\n".join(problems))
    if os.environ.get("QUOR_VOCABULARY_VERBOSE"):
        print("kinds handed out:", " ".join(sorted(HANDED)))
    table += ["", "const std::vector<Face>& Faces() {", "    static const std::vector<Face> faces = {"] + rows + \
             ["    };", "    return faces;", "}", ""]
    table += ["const std::vector<std::pair<Kind, const char*>>& Makers() {",
              "    static const std::vector<std::pair<Kind, const char*>> makers = {"] + \
             [f'        {{Kind::{kind}, "{slot}"}},' for kind, slot in sorted(MAKERS)] + \
             ["    };", "    return makers;", "}", ""]
    table += ["const std::vector<std::pair<const char*, Kind>>& Needs() {",
              "    static const std::vector<std::pair<const char*, Kind>> needs = {"] + \
             [f'        {{"{slot}", Kind::{kind}}},' for slot, kind in sorted(NEEDS)] + \
             ["    };", "    return needs;", "}", "", "}  // namespace quor::test::vocabulary", ""]
    write(os.path.join(out_dir, "HostVocabularyTable.cpp"), "\n".join(table))
    write(os.path.join(out_dir, "HostLifetimesTable.cpp"), lifetime_table(read_lifetimes()))


def write(path, text):
    # Unchanged files keep their time: nothing recompiles when the headers' slots did not move.
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def called_in(gen_dir):
    called = set()
    for name in os.listdir(gen_dir):
        if name.startswith("HostVocabulary_") and name.endswith(".cpp"):
            with open(os.path.join(gen_dir, name), encoding="utf-8") as f:
                called |= set(re.findall(r"// slot: (\S+)", f.read()))
    return called


def check(gen_dir, drop=None):
    """0 when every slot is called or left out; drop: a slot to read as not called."""
    found = load()
    called = called_in(gen_dir) - ({drop} if drop else set())
    failures = []
    every = set()
    for face, header, cursor, slots in found:
        for n in slot_names(slots):
            full = f"{face}::{n}"
            every.add(full)
            if full not in called and full not in EXCLUDED:
                failures.append(f"{header}: {full} is neither in the vocabulary nor left out with a reason")
            if full in called and full in EXCLUDED:
                failures.append(f"{full} is both in the vocabulary and left out")
    for kind, (words, calls) in sorted(read_lifetimes().items()):
        for slot, arg in calls:
            if slot not in every and slot not in FRAME_SLOTS:
                failures.append(f"{LIFETIMES}: {kind}: {slot} is in no installed header")
    for slot in sorted({slot for kind in read_twins().values() for slot in kind}):
        if slot not in every:
            failures.append(f"{TWINS}: {slot} is in no installed header")
    for full, (reason, number) in sorted(EXCLUDED.items()):
        if full not in every:
            failures.append(f"{EXCLUSIONS}:{number}: {full} is in no installed header")
        if reason not in REASONS:
            failures.append(f"{EXCLUSIONS}:{number}: {full}: '{reason}' is not one of the reasons: " +
                            "; ".join(REASONS))
    for f in failures:
        print(f)
    if failures:
        return 1
    print(f"host vocabulary: {len(called)} slots called, {len(EXCLUDED)} left out, of {len(every)}")
    return 0


def self_check(gen_dir):
    """The check itself: with any one called slot read as missing, it fails and names that slot."""
    import contextlib
    import io
    called = sorted(called_in(gen_dir))
    if not called:
        print("host vocabulary: no slot is called")
        return 1
    # A few slots spread over the faces: the first, the last and some between.
    for slot in sorted({called[0], called[-1], called[len(called) // 2], called[len(called) // 3]}):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = check(gen_dir, drop=slot)
        if code == 0 or f" {slot} is neither" not in out.getvalue():
            print(f"host vocabulary: the check does not catch {slot} missing")
            return 1
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = seed_check(gen_dir, called, drop=slot, gaps={})
        if code == 0 or f" {slot} is reached by no seed" not in out.getvalue():
            print(f"host vocabulary: the seed check does not catch {slot} unreached")
            return 1
    print("host vocabulary: the checks name a missing slot")
    return 0


# Slots the seeds do not reach yet, each with what it waits for: named on every run (and named
# again once a run reaches it, to be taken out); the check fails on any other slot missed.
SEED_GAPS = {}


def seed_check(gen_dir, reached, drop=None, gaps=None):
    """0 when every called slot is in `reached` (drop: a slot to read as not reached)."""
    gaps = SEED_GAPS if gaps is None else gaps
    called = called_in(gen_dir)
    missing = sorted(called - (set(reached) - ({drop} if drop else set())))
    for slot in sorted(set(missing) & set(gaps)):
        print(f"host vocabulary: {slot} is not reached yet (listed: {gaps[slot]})")
    for slot in sorted(set(gaps) - set(missing)):
        print(f"host vocabulary: {slot} is reached now: take it out of SEED_GAPS")
    missing = [slot for slot in missing if slot not in gaps]
    for slot in missing:
        print(f"host vocabulary: {slot} is reached by no seed (no input of the corpus calls it with a live handle "
              f"of each kind it takes)")
    if missing:
        return 1
    print(f"host vocabulary: the seeds reach {len(called) - len(gaps)} of the {len(called)} called slots "
          f"({len(gaps)} listed)")
    return 0


def replay(gen_dir, target, corpus):
    import subprocess
    import tempfile
    inputs = sorted(os.path.join(corpus, n) for n in os.listdir(corpus))
    if not inputs:
        print(f"host vocabulary: no seed in {corpus}")
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "reached")
        env = dict(os.environ, QUOR_VOCABULARY_REACHED=out)
        run = subprocess.run([target] + inputs, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             errors="replace")
        if run.returncode != 0:
            print(run.stdout[-6000:])
            print(f"host vocabulary: {os.path.basename(target)} fails on its seeds")
            return 1
        reached = set()
        if os.path.exists(out):
            with open(out, encoding="utf-8") as f:
                reached = {line.strip() for line in f if line.strip()}
    return seed_check(gen_dir, reached)


def table():
    found = load()
    print(f"{'face':<16} {'slots':>5} {'called':>6} {'left out':>8}  reasons")
    total = [0, 0, 0]
    for face, header, cursor, slots in found:
        names = slot_names(slots)
        out = [n for n in names if f"{face}::{n}" in EXCLUDED]
        reasons = {}
        for n in out:
            reasons.setdefault(EXCLUDED[f"{face}::{n}"][0], []).append(n)
        text = "; ".join(f"{r}: {', '.join(ns)}" for r, ns in reasons.items())
        print(f"{face:<16} {len(names):>5} {len(names) - len(out):>6} {len(out):>8}  {text}")
        total[0] += len(names)
        total[1] += len(names) - len(out)
        total[2] += len(out)
    print(f"{'all':<16} {total[0]:>5} {total[1]:>6} {total[2]:>8}")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "generate":
        generate(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        sys.exit(check(sys.argv[2]))
    elif len(sys.argv) == 3 and sys.argv[1] == "self-check":
        sys.exit(self_check(sys.argv[2]))
    elif len(sys.argv) == 5 and sys.argv[1] == "replay":
        sys.exit(replay(sys.argv[2], sys.argv[3], sys.argv[4]))
    elif len(sys.argv) == 2 and sys.argv[1] == "table":
        table()
    else:
        sys.exit(__doc__)
