#!/usr/bin/env bash
# Writes a program that names every function, constructor, destructor and variable the installed
# host headers of libworld.so declare for a host (public members included), so that linking it
# proves each one links from the package. The list comes from the compiler's own reading of the
# headers (clang's syntax tree of a file that includes them), not from a hand list, so a new
# declaration is probed the day it is installed. Templates are left out: a host instantiates
# them from their definitions in the headers. Nothing of the program ever runs.
# Usage: link_probe.sh INCLUDE_DIR OUTPUT.cpp HEADER...
set -euo pipefail
include=$1
out=$2
shift 2
clang=${CLANG:-clang++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for header in "$@"; do echo "#include \"$header\""; done >"$work/headers.cpp"
"$clang" -std=c++20 -fsyntax-only -I"$include" -Xclang -ast-dump=json -Xclang -ast-dump-filter=quor \
  "$work/headers.cpp" >"$work/ast.json"

# Each declaration becomes one line: a probe function in the declaration's namespace whose
# parameters have the declaration's parameter types, and whose body calls or names it.
jq -r '
  def skipped: .isImplicit or .explicitlyDeleted or .explicitlyDefaulted or .pure;
  def params: [(.inner // [])[] | select(.kind == "ParmVarDecl") | .type.qualType];
  def decl($ps): [$ps | to_entries[] | "std::type_identity_t<\(.value)> a\(.key)"] | join(", ");
  def args($ps): [$ps | to_entries[] | "static_cast<std::type_identity_t<\(.value)>&&>(a\(.key))"] | join(", ");
  def probe($ns; $head; $body): "NS \($ns)\t\($head)\t\($body)";
  # $ns: the namespace; $c: the class path inside it ("" at namespace scope); $abstract: whether
  # that class is abstract (no constructor of it can be called); $access: the access of the
  # declaration, which the syntax tree gives by the access labels before it.
  def walk($ns; $c; $abstract; $access):
    if .kind == "NamespaceDecl" then
      (if $ns == "" then .name else "\($ns)::\(.name)" end) as $inner
      | (.inner // [])[] | walk($inner; ""; false; "public")
    elif .kind == "FriendDecl" then
      (.inner // [])[] | select(.kind == "FunctionDecl") | walk($ns; ""; false; "public")
    elif $access != "public" or skipped then empty
    elif .kind == "CXXRecordDecl" then
      select(.completeDefinition)
      | (if $c == "" then .name else "\($c)::\(.name)" end) as $inner
      | (.definitionData.isAbstract // false) as $isAbstract
      | foreach (.inner // [])[] as $d ({access: (if .tagUsed == "class" then "private" else "public" end)};
          .item = $d | if $d.kind == "AccessSpecDecl" then .access = $d.access else . end)
      | .access as $a | .item | walk($ns; $inner; $isAbstract; $a)
    elif .kind == "VarDecl" then
      probe($ns; ""; "(void)&\(if $c == "" then "" else "\($c)::" end)\(.name);")
    elif .kind == "FunctionDecl" then
      params as $ps | probe($ns; decl($ps); "(void)\(.name)(\(args($ps)));")
    elif .kind == "CXXMethodDecl" then
      params as $ps
      | if .storageClass == "static" then probe($ns; decl($ps); "(void)\($c)::\(.name)(\(args($ps)));")
        else (if (.type.qualType | test("\\) const( |$)")) then "const " else "" end) as $q
          | probe($ns; "\($q)\($c)* self" + (if ($ps | length) > 0 then ", " + decl($ps) else "" end);
                  "(void)self->\($c)::\(.name)(\(args($ps)));")
        end
    elif .kind == "CXXConstructorDecl" and ($abstract | not) then
      params as $ps
      | probe($ns; "void* at" + (if ($ps | length) > 0 then ", " + decl($ps) else "" end);
              "::new (at) \($c)(\(args($ps)));")
    elif .kind == "CXXDestructorDecl" then
      probe($ns; "\($c)* self"; "self->\($c)::\(.name)();")
    else empty end;
  walk(""; ""; false; "public")
' "$work/ast.json" >"$work/probes.txt"

count=$(wc -l <"$work/probes.txt")
[ "$count" -gt 0 ] || { echo "link_probe.sh: no declaration found in $*" >&2; exit 1; }
{
  echo "// Written by link_probe.sh: $count declarations of the installed host headers."
  for header in "$@"; do echo "#include \"$header\""; done
  echo "#include <new>"
  echo "#include <type_traits>"
  echo "// Vector types such as __m128 lose their alignment attribute as template arguments, harmlessly here."
  echo "#pragma GCC diagnostic ignored \"-Wignored-attributes\""
  awk -F '\t' '{ sub(/^NS /, "", $1); printf "namespace %s { void LinkProbe%d(%s) { %s } }\n", $1, NR, $2, $3 }' "$work/probes.txt"
  # The probes are never called: defined with external linkage, each is compiled and its
  # references must resolve when the program links.
  echo "int main() { return 0; }"
} >"$out"
