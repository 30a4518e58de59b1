#!/usr/bin/env bash
# Installs what is missing, then configures and builds both programs (web build included).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja "$@"
cmake --build build
