#!/usr/bin/env bash
# Runs the Library page benchmark in a real window under a virtual display.
# Usage: bench/library_window_bench.sh [build dir] [runs] [counts...]
set -euo pipefail
build=${1:-build}
shift || true
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/folvendrix_library_window_bench" "$@"
