#!/usr/bin/env bash
# Runs a fuzz target of fuzz/ for a number of seconds: scripts/fuzz.sh TARGET SECONDS, or
# scripts/fuzz.sh all SECONDS for every target, FUZZ_JOBS of them at once (default: half the
# cores, fewer when the free memory holds less than 2 GiB for each). Builds them first with
# clang into build-fuzz/. Each run starts from the seed corpus in fuzz/corpus/TARGET/ and the
# inputs earlier runs kept in build-fuzz/corpus/TARGET/; a crash, a broken invariant, a leak or
# an input slower than 10 s fails the run and leaves the input in build-fuzz/artifacts/TARGET/.
# Reproduce one with: build-fuzz/fuzz/fuzz_TARGET INPUT
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh
if [ $# -ne 2 ]; then
  echo "usage: $0 TARGET|all SECONDS" >&2
  exit 2
fi
target=$1 seconds=$2
build=${FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DFOLVENDRIX_FUZZ=ON -DFOLVENDRIX_BUILD_TESTS=OFF \
    -DFOLVENDRIX_BUILD_BENCH=OFF >/dev/null
fi

all=$(sed -n 's/^folvendrix_fuzzer(\([a-z_]*\).*/\1/p' fuzz/CMakeLists.txt)
if [ "$target" = all ]; then
  cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(jobs_for_memory 1536)}" --target fuzzers
  jobs=${FUZZ_JOBS:-}
  if [ -z "$jobs" ]; then
    # Each run may grow to its -rss_limit_mb.
    jobs=$((($(nproc) + 1) / 2)) fit=$(jobs_for_memory 2048)
    [ "$jobs" -le "$fit" ] || jobs=$fit
  fi
  logs="$build/fuzz-logs"
  mkdir -p "$logs"
  # Each target on its own, its output kept; the names of the failed ones at the end.
  failed=$(printf '%s\n' $all | xargs -P "$jobs" -I{} bash -c \
    'FUZZ_BUILD_DIR="$1" bash scripts/fuzz.sh "$2" "$3" >"$4/$2.log" 2>&1 || echo "$2"' _ "$build" {} "$seconds" "$logs")
  for t in $all; do
    printf '%-22s %s\n' "$t" "$(grep -E '^(Done|stat::number_of_executed_units)' "$logs/$t.log" | tail -n 1)"
  done
  for t in $failed; do
    echo "=== fuzz_$t failed:"
    grep -vE '^#[0-9]+|^INFO:' "$logs/$t.log" | tail -n 40
  done
  total=$(wc -w <<<"$all") bad=$(wc -w <<<"$failed")
  echo "fuzz: $((total - bad)) passed, $bad failed"
  [ "$bad" -eq 0 ]
  exit
fi

grep -qx "$target" <<<"$all" || { echo "no fuzz target $target; there are: $(echo $all)" >&2; exit 2; }
cmake --build "$build" --target "fuzz_$target" >/dev/null
work="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$work" "$artifacts"
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
         -artifact_prefix="$artifacts/")
[ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
# Leaks count; the first report ends the run.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/fuzz/fuzz_$target" "${options[@]}" "$work" "fuzz/corpus/$target"
