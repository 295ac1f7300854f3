#!/usr/bin/env bash
# A user's gcc build with warnings as errors compiles every file; the gcc builds of ./test.sh
# compile only the thread tests and world with its tests. This compiles the files they leave out
# (the scene library, the platform and scene tests, the demos) for gcc's warnings alone, with the
# flags of a configured gcc tree: a file a user's build would stop at stops this check. Syntax
# only (the parse is most of a test file's cost, the code generation is saved); the optimiser's
# own warnings are the built trees' to find.
# Usage: scripts/check_warnings.sh GCC_TREE [BUILT_TREE...]: the files of GCC_TREE's compile
# database whose objects no given tree has built.
set -euo pipefail
source "$(dirname "$0")/common.sh"
built=()
for t in "$@"; do
  built+=("$(cd "$t" && pwd)")
done
tree=${built[0]}

# Each entry's command without its launcher, object and dependency file, compiling for
# warnings only.
left=()
while IFS= read -r output && IFS= read -r command; do
  for t in "${built[@]}"; do
    [ -e "$t/$output" ] && continue 2
  done
  left+=("$command")
done < <(jq -r '.[] | (.command | capture(" -o (?<o>[^ ]+)").o), (.command
    | sub("^[^ ]*ccache "; "") | sub(" -o [^ ]+"; "") | sub(" -MD -MT [^ ]+ -MF [^ ]+"; "")
    | sub(" -c "; " -fsyntax-only "))' "$tree/compile_commands.json")

echo "gcc warnings: ${#left[@]} files no gcc build compiles"
[ ${#left[@]} -eq 0 ] && exit 0
# Each command runs from the tree, as the build would run it.
cd "$tree"
if ! printf '%s\0' "${left[@]}" | xargs -0 -n 1 -P "$(jobs)" sh -c 'eval "$1"' sh; then
  echo "gcc warnings: the files above stop a gcc build with warnings as errors"
  exit 1
fi
