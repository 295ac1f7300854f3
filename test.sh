#!/usr/bin/env bash
# Builds everything with clang, AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's
# coverage, runs every test program in a few shards, installs the libraries and builds two
# hosts outside the tree against them, and gives each fuzz target a smoke run of a fixed length;
# builds the tests that start threads, with the libraries they reach, again with gcc under
# ThreadSanitizer and runs them; builds world and its tests optimised with gcc (release flags,
# strict aliasing) and runs them, and compiles every file neither gcc build compiles for gcc's
# warnings alone. Prints the wall and CPU time of each stage at the end.
# QUOR_BUILD_ROOT moves the build directories (default build/, anywhere works), FUZZ_RUNS the
# mutations each fuzz target tries in its smoke run (default 5000).
cd "$(dirname "$0")"
source scripts/common.sh
trap 'print_stage_times $?' EXIT

stage "packages"
ensure_packages "${QUOR_BUILD_PACKAGES[@]}" "${QUOR_TEST_PACKAGES[@]}" "${QUOR_FUZZ_PACKAGES[@]}"
root=${QUOR_BUILD_ROOT:-build}
# Object files of another checkout of the project are reused from the cache.
export CCACHE_BASEDIR=$PWD
# Line tables (-g1) are all a sanitizer report needs; full debug information costs half the
# compile. The test programs themselves build at -O0 (tests/CMakeLists.txt).
config=(-G Ninja -DCMAKE_BUILD_TYPE=Debug -DWERROR=ON -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1")

# Includes in world/ go down its floors only (core, mesh, skeleton, fx, scene).
stage "layers"
scripts/check_layers.sh

# Every member of world/ and scene/ that points at something names its guard where it is
# declared, as clang's parser reads the classes (scripts/check_guards.py).
stage "guards"
scripts/check_guards.sh "$root/guards"

# Every public member of a view that can reach GL, or read the active camera, is asked of a view
# whose context is gone and of one whose cameras went, in the dead-view test, as clang's parser
# reads the calls (scripts/check_gl_paths.py).
stage "gl paths"
scripts/check_gl_paths.sh "$root/guards"

# One clang build serves the tests, the outside hosts and the fuzz targets: the libraries carry
# libFuzzer's coverage, which the test programs never read. clang's sanitizers see what gcc's
# miss (a local used after its scope, float-to-integer overflow); gcc builds the thread tests
# and the optimised tests below. The fuzz targets write their seed corpora themselves
# (fuzz/CMakeLists.txt).
stage "build (clang ASan+UBSan, fuzz)"
build=$root/clang
CC=clang CXX=clang++ cmake -S . -B "$build" "${config[@]}" -DSANITIZE=ON -DFUZZ=ON >/dev/null
cmake --build "$build" -j "$(jobs)" --target all fuzz_all

stage "tests (clang ASan+UBSan)"
# The fuzz targets' own default records no allocation stacks and fills no new block (for
# campaign speed); here, where a run is short and a report must be read, both come back.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:malloc_context_size=30:max_malloc_fill_size=4096
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
ctest --test-dir "$build" --output-on-failure -j "$(jobs)"

# The sanitizer tree's libraries installed into a temporary prefix, and two hosts built outside
# the tree against that prefix alone, with the tree's compiler (tests/hosts/run.sh).
stage "install and outside hosts (clang ASan+UBSan)"
tests/hosts/run.sh "$build"

stage "fuzz smoke runs"
# Each target replays its seeds and then tries a fixed number of mutations (FUZZ_RUNS) from a
# fixed random seed, so that a run finds what the one before it found, and so the
# stage costs the same on any machine; FUZZ_SECONDS caps a target that has become slow. Each
# run starts from a copy of the seeds the build wrote, so the seeds stay as written.
smoke() {
  local bin=$1 name work
  name=$(basename "$bin")
  work="$build/runs/${name%_fuzz}"
  rm -rf "$work" && mkdir -p "$work"
  [ -d "$build/corpus/${name%_fuzz}" ] && cp -r "$build/corpus/${name%_fuzz}/." "$work/"
  if "$bin" -seed=1 -runs="${FUZZ_RUNS:-5000}" -max_total_time="${FUZZ_SECONDS:-60}" -rss_limit_mb=2048 \
      -artifact_prefix="$build/$name-" "$work" >"$build/$name.log" 2>&1; then
    echo "fuzz smoke: $name: $(grep -E '^Done [0-9]+ runs' "$build/$name.log" || tail -1 "$build/$name.log")"
  else
    echo "fuzz smoke: $name FAILED"
    tail -50 "$build/$name.log"
    return 1
  fi
}
export -f smoke
export build
targets=("$build"/fuzz/*_fuzz)
[ -x "${targets[0]}" ] || { echo "no fuzz target was built"; exit 1; }
printf '%s\0' "${targets[@]}" | xargs -0 -n 1 -P "$(jobs)" bash -c 'smoke "$0"'
stage "seed replay (world host)"
# The world host's seeds, replayed, reach every slot of the installed faces with a live handle of
# each kind it takes; a slot no seed reaches is named.
/usr/bin/python3 scripts/host_vocabulary.py replay "$build/host_vocabulary" "$build/fuzz/worldhost_fuzz" \
  "$build/corpus/worldhost"

# The views' random host replays its seed corpus as written, and every member of its generated
# table is called by some seed with a live object of its class and of each object it takes
# (scripts/scene_vocabulary.py names any member no seed reaches).
stage "seed replay (scene)"
/usr/bin/python3 scripts/scene_vocabulary.py --seeds "$build/fuzz/scenehost_fuzz" "$build/corpus/scenehost"

# Tests that start threads carry "Thread" in their names (the test programs fail any that
# does not); the TSan build makes programs of the files that hold them (tests/CMakeLists.txt).
stage "build (TSan)"
tbuild=$root/tsan
cmake -S . -B "$tbuild" "${config[@]}" -DTSAN=ON >/dev/null
cmake --build "$tbuild" -j "$(jobs)" --target thread_tests

stage "tests (TSan)"
# Mesa's software rasteriser runs its own uninstrumented worker threads, whose locking
# ThreadSanitizer misreads; with LP_NUM_THREADS=0 it draws on the calling thread. Two locks taken
# in both orders fail the run as a race does (detect_deadlocks, named here because the lock order
# of world relies on it).
LP_NUM_THREADS=0 TSAN_OPTIONS=halt_on_error=1:detect_deadlocks=1:second_deadlock_stack=1 \
  ctest --test-dir "$tbuild" --output-on-failure -j "$(jobs)"

# What an optimiser can break is the library's arithmetic and its aliasing: world and its
# tests built as a user builds them (release flags), without -fno-strict-aliasing.
stage "build (optimised)"
# A folder of its own: the demo's release build (build/release) leaves the tests out.
obuild=$root/optimised
cmake -S . -B "$obuild" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWERROR=ON -DSTRICT_ALIASING=ON -DBUILD_TESTS=ON >/dev/null
cmake --build "$obuild" -j "$(jobs)" --target world_tests

# A user's gcc build with warnings as errors compiles every file; the two gcc builds above only
# what they need. The rest is compiled here for gcc's warnings alone.
stage "warnings (gcc, files no gcc build compiles)"
scripts/check_warnings.sh "$obuild" "$tbuild"

stage "tests (optimised)"
ctest --test-dir "$obuild" --output-on-failure -j "$(jobs)" -R '^world_tests/'
