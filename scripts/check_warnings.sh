#!/usr/bin/env bash
# A user's gcc build with warnings as errors compiles every file; the gcc builds of ./test.sh
# compile only the thread tests and world with its tests. This compiles the files they leave out
# (the scene library, the stand-ins it stands on, the platform and scene tests, the demos) with
# the flags of a configured gcc tree, for gcc's warnings alone: a file a user's build would stop
# at stops this check. Library and demo files are compiled whole (the optimiser finds warnings
# of its own in them) into nothing; test files, whose parse is most of their cost, for their
# syntax only.
# Usage: scripts/check_warnings.sh GCC_TREE [BUILT_TREE...]: the files of GCC_TREE's compile
# database whose objects no given tree has built.
set -euo pipefail
source "$(dirname "$0")/common.sh"
built=()
for t in "$@"; do
  built+=("$(cd "$t" && pwd)")
done
tree=${built[0]}

# Each entry's command without its launcher and dependency file, writing no object.
left=()
while IFS= read -r output && IFS= read -r command; do
  # A test file the thread-test build compiled is there under its program's name.
  for t in "${built[@]}"; do
    [ -e "$t/$output" ] || [ -e "$t/${output/_tests.dir\//_thread_tests.dir/}" ] && continue 2
  done
  left+=("$command")
done < <(jq -r '.[] | (.command | capture(" -o (?<o>[^ ]+)").o),
    (.command | sub("^[^ ]*ccache "; "") | sub(" -MD -MT [^ ]+ -MF [^ ]+"; "")
     | if test(" -c [^ ]*/tests/[^ ]*$") then sub(" -o [^ ]+"; "") | sub(" -c "; " -fsyntax-only ")
       else sub(" -o [^ ]+"; " -o /dev/null") end)' "$tree/compile_commands.json")

echo "gcc warnings: ${#left[@]} files no gcc build compiles"
# Sources that include what the build writes (the views' random host vocabulary) need it written.
cmake --build "$tree" --target scene_vocabulary_sources >/dev/null
[ ${#left[@]} -eq 0 ] && exit 0
# Each command runs from the tree, as the build would run it.
cd "$tree"
if ! printf '%s\0' "${left[@]}" | xargs -0 -n 1 -P "$(jobs)" sh -c 'eval "$1"' sh; then
  echo "gcc warnings: the files above stop a gcc build with warnings as errors"
  exit 1
fi
