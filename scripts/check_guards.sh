#!/usr/bin/env bash
# Checks with clang's parser that every member of a class of world/ or scene/ that points at
# something names its guard where it is declared (the words and how to write them: the header
# of scripts/check_guards.py). BUILD_DIR is configured with clang when it holds no
# compile_commands.json yet (configured only: nothing is built). --table prints every such
# member with its guard.
# Usage: scripts/check_guards.sh [--table] [BUILD_DIR]   (default build/guards)
set -euo pipefail
cd "$(dirname "$0")/.."
table=()
[ "${1:-}" = "--table" ] && { table=(--table); shift; }
dir=${1:-build/guards}
if [ ! -f "$dir/compile_commands.json" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
# The system's python: the parser's bindings are its package (python3-clang-14).
exec /usr/bin/python3 scripts/check_guards.py "${table[@]}" "$dir"
