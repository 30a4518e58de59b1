#!/usr/bin/env bash
# Builds everything and runs every test: C++ (GoogleTest), window tests under Xvfb and the
# web application's tests, all through CTest; beside them, at a lower priority, the unit tests
# of the rooms that read outside input under AddressSanitizer and UndefinedBehaviorSanitizer,
# then every fuzz target for a short while, so a new crash fails the run.
# Other builds may share the machine: tests run as many at once as the free memory holds (a GiB
# each) as well as the cores, their limits grow with the load as the run starts
# (FOLVENDRIX_TEST_SCALE, 1 to 4), and a failed run says how busy the machine was.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh
# Read before our own build adds to the load; the configure step and the tests take it.
FOLVENDRIX_TEST_SCALE=$(test_scale)
export FOLVENDRIX_TEST_SCALE

# The load and the free memory every few seconds until the run ends, for its last line.
samples=$(mktemp)
while :; do
  printf '%s %s\n' "$(cut -d' ' -f1 /proc/loadavg)" "$(free_mib)" >>"$samples"
  sleep 5
done &
sampler=$!
trap 'kill "$sampler" 2>/dev/null; rm -f "$samples"' EXIT

# Says how busy the machine was while the suite ran; a failure on a busy one may come from that.
machine_note() {
  awk -v cores="$(nproc)" '
    NR == 1 || $1 > load { load = $1 }
    NR == 1 || $2 < free { free = $2 }
    END {
      if (NR == 0) exit
      busy = load > 2 * cores || free < 2048
      printf "The machine was %s while the suite ran (load up to %.0f on %d cores, this suite included; %.1f GiB of memory free at the least)%s\n",
        busy ? "busy" : "not busy", load, cores, free / 1024, busy ? ": failures above may come from that." : "."
    }' "$samples" >&2
}

if ! bash scripts/build.sh; then
  machine_note
  exit 1
fi
# The browser and web cases leave most cores idle for long stretches; the sanitizer and fuzz
# builds use them, niced so the timed parts of the suite come first. They share the memory
# with the suite: half of what they would take alone, unless told.
checks_log=build/sanitized-and-fuzz.log
# A failure there is said when it happens, not only once the suite is over.
{
  export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(jobs_for_memory 3072)}
  export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(jobs_for_memory 2048)}
  if ! (nice -n 19 bash scripts/test_sanitized.sh && nice -n 19 bash scripts/fuzz.sh all "${FUZZ_SECONDS:-20}") >"$checks_log" 2>&1; then
    echo "The sanitizer tests or the fuzz targets failed; the suite goes on, and their log ($checks_log) follows at its end." >&2
    exit 1
  fi
} &
checks=$!
failed=0
ctest --test-dir build --output-on-failure --timeout "$((300 * FOLVENDRIX_TEST_SCALE))" \
  -j "${CTEST_PARALLEL_LEVEL:-$(jobs_for_memory 1024)}" || failed=1
if wait "$checks"; then
  tail -n 20 "$checks_log"
else
  cat "$checks_log"
  echo "The sanitizer tests or the fuzz targets failed (above; the log is $checks_log)." >&2
  failed=1
fi
[ "$failed" -eq 0 ] || machine_note
exit $failed
