#!/usr/bin/env bash
# Scrolling in the PDF reader of the real program, under a virtual display, on a fresh profile.
# Usage: bench/pdf_scroll_bench.sh [build dir]   (FOLVENDRIX_GPU_POLICY=always|on-demand|never)
set -euo pipefail
build=${1:-build}
export NO_AT_BRIDGE=1
xvfb-run -a -s "-screen 0 1920x1080x24" "$build/bench/folvendrix_pdf_scroll_bench"
