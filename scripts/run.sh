#!/usr/bin/env bash
# Builds the desktop program against the local stand-ins of standin/ and opens it with the
# stand-ins running beside it, so it works with no internet. Sign in as the stand-in's user.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# "Check for updates" asks the update stand-in on 8002, trusting its CA (written at each start)
# and its test key; shipped builds keep the real feeds and key.
update_ca="$PWD/build-local/update-standin-ca.pem"
update_key=$(base64 -w0 standin/test-material/update-standin.pub)
# STRIPE_PUBLISHABLE_KEY in the environment goes to the web build (empty: the embedded payment
# step says it is not set, as the provider's script cannot load offline anyway).
cmake -S . -B build-local -G Ninja -DFOLVENDRIX_LOCAL_SERVICES=ON -DFOLVENDRIX_BUILD_TESTS=OFF \
  -DFOLVENDRIX_STRIPE_PUBLISHABLE_KEY="${STRIPE_PUBLISHABLE_KEY:-}" \
  -DFOLVENDRIX_BUILD_BENCH=OFF -DFOLVENDRIX_UPDATE_PUBKEY="$update_key" -DFOLVENDRIX_UPDATE_CA_FILE="$update_ca" \
  -DFOLVENDRIX_UPDATE_ENDPOINT_RELEASE=https://127.0.0.1:8002/releases/latest/download/latest.json \
  -DFOLVENDRIX_UPDATE_ENDPOINT_WEB=https://127.0.0.1:8002/desktop/update.json
cmake --build build-local --target folvendrix_desktop

node standin/start.mjs >/dev/null &
standins=$!
node standin/updates.mjs --port 8002 --ca-out "$update_ca" --offer 9.0.0 \
  --notes "A release offered by the local update stand-in." >/dev/null &
update_standin=$!
trap 'kill "$standins" "$update_standin" 2>/dev/null || true' EXIT
# The program signs in against them: wait until all listen.
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/8000 && exec 3<>/dev/tcp/127.0.0.1/8001 && exec 3<>/dev/tcp/127.0.0.1/8002) 2>/dev/null && break
  kill -0 "$standins" 2>/dev/null || { echo "the stand-ins did not start" >&2; exit 1; }
  kill -0 "$update_standin" 2>/dev/null || { echo "the update stand-in did not start" >&2; exit 1; }
  sleep 0.1
done
build-local/src/lib/folvendrix_desktop
