#!/usr/bin/env bash
# Installs what is missing, then configures and builds both programs (web build included).
# Compile jobs are bounded by the free memory (a GiB each; the largest files take most of one)
# as well as by the cores; CMAKE_BUILD_PARALLEL_LEVEL sets their number instead.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/jobs.sh
bash scripts/setup.sh
cmake -S . -B build -G Ninja "$@"
cmake --build build -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(jobs_for_memory 1024)}"
