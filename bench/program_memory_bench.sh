#!/usr/bin/env bash
# Runs the real program's memory-given-back benchmark under a virtual display.
# Usage: bench/program_memory_bench.sh [build dir, default build-rel] [--minutes=N] [--rounds=N] [--inspect]
set -euo pipefail
build=${1:-build-rel}
shift || true
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/folvendrix_program_memory_bench" "$@"
