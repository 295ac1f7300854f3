#!/usr/bin/env bash
# Checks with clang's parser that every public member of a view (KytScene and the classes
# derived from it, and the scene list) that can reach GL or read the active camera is asked, of a
# view without a live context and of one without a camera, in
# tests/scene/view/DeadViewPathsTest.cpp (how the members are found: the header of
# scripts/check_gl_paths.py). BUILD_DIR is configured with clang when it holds no
# compile_commands.json yet (configured only: nothing is built). --list prints every such member
# with one chain of calls that reaches GL or the camera.
# Usage: scripts/check_gl_paths.sh [--list] [BUILD_DIR]   (default build/guards)
set -euo pipefail
cd "$(dirname "$0")/.."
list=()
[ "${1:-}" = "--list" ] && { list=(--list); shift; }
dir=${1:-build/guards}
if [ ! -f "$dir/compile_commands.json" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
# The system's python: the parser's bindings are its package (python3-clang-14).
exec /usr/bin/python3 scripts/check_gl_paths.py "${list[@]}" "$dir"
