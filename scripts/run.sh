#!/usr/bin/env bash
# Builds the desktop program against the local stand-ins of standin/ and opens it with the
# stand-ins running beside it, so it works with no internet. Sign in as the stand-in's user.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-local -G Ninja -DFOLVENDRIX_LOCAL_SERVICES=ON -DFOLVENDRIX_BUILD_TESTS=OFF \
  -DFOLVENDRIX_BUILD_BENCH=OFF
cmake --build build-local --target folvendrix_desktop

node standin/start.mjs >/dev/null &
standins=$!
trap 'kill "$standins" 2>/dev/null || true' EXIT
# The program signs in against them: wait until both listen.
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/8000 && exec 3<>/dev/tcp/127.0.0.1/8001) 2>/dev/null && break
  kill -0 "$standins" 2>/dev/null || { echo "the stand-ins did not start" >&2; exit 1; }
  sleep 0.1
done
build-local/src/lib/folvendrix_desktop
