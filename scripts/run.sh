#!/usr/bin/env bash
# Builds the desktop program and opens it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/src/lib/folvendrix_desktop
