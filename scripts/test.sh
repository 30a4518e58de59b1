#!/usr/bin/env bash
# Builds everything and runs every test: C++ (GoogleTest), window tests under Xvfb and the
# web application's tests, all through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build --output-on-failure --timeout 300 -j "$(nproc)"
