#!/usr/bin/env bash
# Builds everything and runs every test: C++ (GoogleTest), window tests under Xvfb and the
# web application's tests, all through CTest; then the unit tests of the rooms that read
# outside input under AddressSanitizer and UndefinedBehaviorSanitizer, and every fuzz target
# for a short while, so a new crash fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
bash scripts/test_sanitized.sh
bash scripts/fuzz.sh all "${FUZZ_SECONDS:-20}"
