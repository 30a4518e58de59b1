#!/usr/bin/env bash
# Builds everything and runs every test: C++ (GoogleTest), window tests under Xvfb and the
# web application's tests, all through CTest; beside them, at a lower priority, the unit tests
# of the rooms that read outside input under AddressSanitizer and UndefinedBehaviorSanitizer,
# then every fuzz target for a short while, so a new crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# The browser and web cases leave most cores idle for long stretches; the sanitizer and fuzz
# builds use them, niced so the timed parts of the suite come first.
checks_log=build/sanitized-and-fuzz.log
# A failure there is said when it happens, not only once the suite is over.
{
  if ! (nice -n 19 bash scripts/test_sanitized.sh && nice -n 19 bash scripts/fuzz.sh all "${FUZZ_SECONDS:-20}") >"$checks_log" 2>&1; then
    echo "The sanitizer tests or the fuzz targets failed; the suite goes on, and their log ($checks_log) follows at its end." >&2
    exit 1
  fi
} &
checks=$!
failed=0
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)" || failed=1
if wait "$checks"; then
  tail -n 20 "$checks_log"
else
  cat "$checks_log"
  echo "The sanitizer tests or the fuzz targets failed (above; the log is $checks_log)." >&2
  failed=1
fi
exit $failed
