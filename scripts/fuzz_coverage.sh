#!/usr/bin/env bash
# How much of each library the random hosts run: builds their fuzz targets in a build folder of
# its own with clang's source-based coverage (on top of the sanitizers every fuzz build has),
# optionally runs a campaign first, replays a corpus and prints line coverage per library
# folder (world/core, mesh, skeleton, fx, scene; scene/view, scene/annotation).
#
#   scripts/fuzz_coverage.sh [CORPUS_DIR]
#
# CORPUS_DIR: the inputs to replay (default: the target's seed corpus, as the coverage build
# writes it). With one target only; with several, each replays its own seeds.
# COVERAGE_TARGETS: the hosts to measure (default "worldhost scenehost").
# COVERAGE_SECONDS: a campaign of that many seconds, alone on one core (COVERAGE_CORE, default
# the last), from a copy of the corpus before the replay; the replay then reads the corpus the
# campaign grew (default 0: no campaign). COVERAGE_FUZZ_FLAGS: more libFuzzer flags for the
# campaign ("-fork=1 -ignore_crashes=1" goes on past a report; each report still fails the run).
# COVERAGE_NO_BUILD=1 uses the build as it is; QUOR_BUILD_ROOT moves the build directory
# (default build/; the coverage build is <root>/coverage). COVERAGE_JOBS: build jobs (default 3).
cd "$(dirname "$0")/.."
source scripts/common.sh

root=$PWD
cbuild=${QUOR_BUILD_ROOT:-build}/coverage
read -r -a targets <<<"${COVERAGE_TARGETS:-worldhost scenehost}"
seconds=${COVERAGE_SECONDS:-0}
core=${COVERAGE_CORE:-$(($(jobs) - 1))}
corpus_arg=${1:-}
if [ -n "$corpus_arg" ] && [ ${#targets[@]} -ne 1 ]; then
  echo "a corpus folder goes with one target (COVERAGE_TARGETS)" >&2
  exit 2
fi
[ -z "$corpus_arg" ] || corpus_arg=$(realpath "$corpus_arg")

profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata || true)
llvmcov=$(command -v llvm-cov-14 || command -v llvm-cov || true)
if [ "${COVERAGE_NO_BUILD:-0}" != 1 ]; then
  ensure_packages "${QUOR_BUILD_PACKAGES[@]}" "${QUOR_FUZZ_PACKAGES[@]}"
  profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
  llvmcov=$(command -v llvm-cov-14 || command -v llvm-cov)
  export CCACHE_BASEDIR=$root
  flags="-O1 -gline-tables-only -fprofile-instr-generate -fcoverage-mapping"
  CC=clang CXX=clang++ cmake -S . -B "$cbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
    -DBUILD_TESTS=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" -DCMAKE_SHARED_LINKER_FLAGS="-fprofile-instr-generate" \
    >/dev/null
  build_targets=()
  for t in "${targets[@]}"; do build_targets+=("${t}_fuzz" "${t}_corpus"); done
  # The seeds programs are instrumented too: what they write about themselves goes to a
  # throw-away file.
  LLVM_PROFILE_FILE=/dev/null cmake --build "$cbuild" -j "${COVERAGE_JOBS:-3}" --target "${build_targets[@]}"
fi
[ -n "$profdata" ] && [ -n "$llvmcov" ] || { echo "llvm-profdata/llvm-cov missing (package llvm-14)" >&2; exit 1; }

runs=$cbuild/runs
mkdir -p "$runs"
status=0
for t in "${targets[@]}"; do
  bin=$cbuild/fuzz/${t}_fuzz
  [ -x "$bin" ] || { echo "$bin was not built" >&2; exit 1; }
  corpus=${corpus_arg:-$cbuild/corpus/$t}
  [ -d "$corpus" ] || { echo "no corpus folder $corpus" >&2; exit 1; }
  if [ "$seconds" -gt 0 ]; then
    grown=$runs/$t-campaign
    rm -rf "$grown" && mkdir -p "$grown"
    cp -r "$corpus/." "$grown/"
    echo "$t: a campaign of $seconds s on core $core from $(find "$corpus" -type f | wc -l) inputs"
    read -r -a extra <<<"${COVERAGE_FUZZ_FLAGS:-}"
    LLVM_PROFILE_FILE=/dev/null taskset -c "$core" "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -artifact_prefix="$runs/$t-" "${extra[@]}" "$grown" >"$runs/$t-campaign.log" 2>&1 ||
      { echo "$t: the campaign stopped on a report (see $runs/$t-campaign.log)"; status=1; }
    corpus=$grown
  fi
  # Every input of the folder runs once; each process writes a profile of its own.
  rm -rf "$runs/$t-profiles" && mkdir -p "$runs/$t-profiles"
  echo "$t: replaying $(find "$corpus" -type f | wc -l) inputs of $corpus"
  LLVM_PROFILE_FILE="$runs/$t-profiles/%p.profraw" "$bin" -runs=0 -rss_limit_mb=2048 \
    -artifact_prefix="$runs/$t-replay-" "$corpus" >"$runs/$t-replay.log" 2>&1 ||
    { echo "$t: the replay stopped on a report (see $runs/$t-replay.log)"; status=1; }
  "$profdata" merge -sparse "$runs/$t-profiles"/*.profraw -o "$runs/$t.profdata"
  "$llvmcov" export -summary-only -instr-profile="$runs/$t.profdata" "$bin" >"$runs/$t.json"
  # Lines of the library folders only: the host, the stand-ins and the tests' writers are not
  # what is measured.
  python3 - "$runs/$t.json" "$root" "$t" <<'EOF'
import json, os, sys
data = json.load(open(sys.argv[1]))
root = sys.argv[2].rstrip('/') + '/'
folders = ['world/core', 'world/mesh', 'world/skeleton', 'world/fx', 'world/scene',
           'scene/view', 'scene/annotation']
sums = {f: [0, 0] for f in folders}
for export in data['data']:
    for f in export['files']:
        # The compiler cache makes the paths relative to the build folder.
        name = os.path.normpath(f['filename'])
        if not name.startswith(root):
            continue
        rel = name[len(root):]
        for folder in folders:
            if rel.startswith(folder + '/'):
                lines = f['summary']['lines']
                sums[folder][0] += lines['covered']
                sums[folder][1] += lines['count']
print(f"{sys.argv[3]}: line coverage per library folder")
libs = {}
for folder in folders:
    covered, count = sums[folder]
    if count == 0:
        continue
    lib = folder.split('/')[0]
    libs.setdefault(lib, [0, 0])
    libs[lib][0] += covered
    libs[lib][1] += count
    print(f"  {folder:<18} {100.0 * covered / count:6.1f}%  {covered:>6} of {count:>6} lines")
for lib, (covered, count) in libs.items():
    print(f"  {lib + ' (all)':<18} {100.0 * covered / count:6.1f}%  {covered:>6} of {count:>6} lines")
EOF
done
exit $status
