#!/usr/bin/env bash
# Builds the libFuzzer targets (the clang build ./test.sh makes) and runs each one alone on a
# core of its own for FUZZ_SPEED_SECONDS (default 30; a campaign's length is 300) from a copy
# of its seed corpus. Prints one line per target: its inputs per second over the whole run, per
# CPU-second, the rate it must hold (1,000 for a whole-scene target, 10,000 for a reader; the
# targets that drive a library's random host have floors of their own, below),
# libFuzzer's coverage at the end ("cov") and "ok" or "MISS"; exits non-zero when a target
# misses. Over five minutes the corpus grows into the costly inputs a 30-second run never
# reaches, so the long run is the one that tells whether a target keeps its speed.
# FUZZ_SPEED_CORES lists the cores to run on ("5 6 7": three targets at a time; default the
# last core alone), FUZZ_SPEED_TARGETS limits the run to the named targets ("ini scene2d"),
# FUZZ_SPEED_NICE runs the targets at that niceness (default 0), FUZZ_SPEED_NO_BUILD=1 uses the
# build as it is, QUOR_BUILD_ROOT moves the build directory (default build/).
# The verdict goes by wall time; on a busy machine, where the core is shared, the column of
# inputs per CPU-second (user plus system) shows what the target itself costs.
cd "$(dirname "$0")/.."
source scripts/common.sh

# Targets that load a whole scene, with its renderer and frames; every other target reads one
# kind of file (or text) and must be ten times faster.
whole_scene=" scene2d scenefile scenebin "
# The targets that drive each library's random host run a sequence of host operations an input
# (the world's: scenes, models, effects and frames; the views': GL contexts made and drawn).
# The views' input is bound by the software GL under the sanitizer: the driver's shader
# compiles and the leak check libFuzzer runs after an input whose driver caches grew. The
# world's input runs three worlds: the generated calls over every kind of content the module
# reads (scenes with collision trees, maps, skinned figures, every effect node kind), then a
# script of host calls on objects loaded at once and again on objects asked for asynchronously
# (35 inputs a second from the seeds, alone on a quiet core of this machine; 107 when an input
# loaded one small scene).
declare -A host_floor=([worldhost]=25 [scenehost]=20)

fbuild=${QUOR_BUILD_ROOT:-build}/fuzz
if [ "${FUZZ_SPEED_NO_BUILD:-0}" != 1 ]; then
  ensure_packages "${QUOR_BUILD_PACKAGES[@]}" "${QUOR_FUZZ_PACKAGES[@]}"
  export CCACHE_BASEDIR=$PWD
  CC=clang CXX=clang++ cmake -S . -B "$fbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFUZZ=ON \
    -DBUILD_TESTS=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" >/dev/null
  cmake --build "$fbuild" -j "$(jobs)" --target fuzz_all >/dev/null
fi

seconds=${FUZZ_SPEED_SECONDS:-30}
read -r -a cores <<<"${FUZZ_SPEED_CORES:-$(($(jobs) - 1))}"
only=" ${FUZZ_SPEED_TARGETS:-} "
runs=$fbuild/speed
mkdir -p "$runs"

# One target: its run, then its result line into $runs/<name>.result.
run_one() {
  local bin=$1 core=$2 name need work log status times inputs wall user sys rate cpurate cov verdict
  name=$(basename "$bin" _fuzz)
  need=10000
  [[ "$whole_scene" == *" $name "* ]] && need=1000
  [ -n "${host_floor[$name]:-}" ] && need=${host_floor[$name]}
  work="$runs/$name"
  rm -rf "$work" && mkdir -p "$work"
  [ -d "$fbuild/corpus/$name" ] && cp -r "$fbuild/corpus/$name/." "$work/"
  log="$runs/$name.log"
  status=0
  # Wall, user and system seconds of the run, from the shell's own timer.
  times=$( { TIMEFORMAT='%R %U %S'; time nice -n "${FUZZ_SPEED_NICE:-0}" taskset -c "$core" "$bin" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$runs/$name-" \
    "$work" >"$log" 2>&1; } 2>&1 ) || status=$?
  inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  read -r wall user sys <<<"$(tail -1 <<<"$times")"
  rate=$(awk -v n="${inputs:-0}" -v t="$wall" 'BEGIN { printf "%d", (t > 0 ? n / t : 0) }')
  cpurate=$(awk -v n="${inputs:-0}" -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s > 0 ? n / (u + s) : 0) }')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  verdict=ok
  if [ "$status" -ne 0 ]; then
    verdict="FAILED (see $log)"
  elif [ "$rate" -lt "$need" ]; then
    verdict=MISS
  fi
  printf '  %-12s %10s %10s %10s %8s  %s\n' "$name" "$rate" "$cpurate" "$need" "${cov:-?}" "$verdict" \
    >"$runs/$name.result"
}

echo "fuzz speed: each target alone on one of cores ${cores[*]} for $seconds s"
printf '  %-12s %10s %10s %10s %8s\n' target "inputs/s" "per CPU-s" needs cov
names=()
declare -A busy=()
for bin in "$fbuild"/fuzz/*_fuzz; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin" _fuzz)
  [ "$only" = "  " ] || [[ "$only" == *" $name "* ]] || continue
  names+=("$name")
  rm -f "$runs/$name.result"
  # A free core: one whose run has ended.
  core=""
  while [ -z "$core" ]; do
    for c in "${cores[@]}"; do
      if [ -z "${busy[$c]:-}" ] || ! kill -0 "${busy[$c]}" 2>/dev/null; then
        core=$c
        break
      fi
    done
    [ -n "$core" ] || wait -n || true
  done
  run_one "$bin" "$core" &
  busy[$core]=$!
done
wait
missed=0
for name in "${names[@]}"; do
  cat "$runs/$name.result"
  grep -q ' ok$' "$runs/$name.result" || missed=1
done
exit $missed
