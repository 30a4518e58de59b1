#!/usr/bin/env bash
# Runs the command-bridge benchmark in a real window under a virtual display.
# Usage: bench/ipc_bench.sh [build dir]
set -euo pipefail
build=${1:-build}
export LOCALAPPDATA=$(mktemp -d) HOME=${HOME:-/tmp} NO_AT_BRIDGE=1
trap 'rm -rf "$LOCALAPPDATA"' EXIT
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/folvendrix_ipc_bench"
