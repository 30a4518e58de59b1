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
# Translators: the shipped bundle (version 1) is signed at configure time with the build tree's
# test key; the translator stand-in on 8003 offers version 2 signed with the same key, which the
# daily update installs 45 s after start.
translator_ca="$PWD/build-local/translator-standin-ca.pem"
# Full-text uploads: the service stand-in's storage on 8004 (https, with a CA and certificate
# written at each start). The library's PDFs go there through the program, trusting that CA;
# other files through the page, whose web view accepts that certificate from 127.0.0.1.
storage_ca="$PWD/build-local/storage-standin-ca.pem"
storage_cert="$PWD/build-local/storage-standin-cert.pem"
# STRIPE_PUBLISHABLE_KEY in the environment goes to the web build (empty: the embedded payment
# step says it is not set, as the provider's script cannot load offline anyway).
cmake -S . -B build-local -G Ninja -DFOLVENDRIX_LOCAL_SERVICES=ON -DFOLVENDRIX_BUILD_TESTS=OFF \
  -DFOLVENDRIX_STRIPE_PUBLISHABLE_KEY="${STRIPE_PUBLISHABLE_KEY:-}" \
  -DFOLVENDRIX_BUILD_BENCH=OFF -DFOLVENDRIX_UPDATE_PUBKEY="$update_key" -DFOLVENDRIX_UPDATE_CA_FILE="$update_ca" \
  -DFOLVENDRIX_UPDATE_ENDPOINT_RELEASE=https://127.0.0.1:8002/releases/latest/download/latest.json \
  -DFOLVENDRIX_UPDATE_ENDPOINT_WEB=https://127.0.0.1:8002/desktop/update.json \
  -DFOLVENDRIX_TRANSLATOR_DOWNLOAD_BASE=https://127.0.0.1:8003/desktop/translators/ \
  -DFOLVENDRIX_TRANSLATOR_CA_FILE="$translator_ca" \
  -DFOLVENDRIX_STANDIN_STORAGE=https://127.0.0.1:8004 \
  -DFOLVENDRIX_STORAGE_CA_FILE="$storage_ca" -DFOLVENDRIX_STORAGE_CERT_FILE="$storage_cert"
cmake --build build-local --target folvendrix_desktop
translator_download="$PWD/build-local/translator-download"
bash scripts/sign_translator_bundle.sh resources/translators "$translator_download/2" \
  build-local/translator-test-key.TEST-ONLY.pem 2 >/dev/null
printf '{"version": 2}\n' > "$translator_download/latest.json"

# What the stand-ins print is for running them on their own (which web build to make, Ctrl+C):
# here it goes to a log, and this script says what is true for the program it opens.
log="$PWD/build-local/standins.log"
: >"$log"
node standin/start.mjs --storage-port 8004 --storage-ca-out "$storage_ca" --storage-cert-out "$storage_cert" >/dev/null 2>>"$log" &
standins=$!
node standin/updates.mjs --port 8002 --ca-out "$update_ca" --offer 9.0.0 \
  --notes "A release offered by the local update stand-in." >/dev/null 2>>"$log" &
update_standin=$!
node standin/translators.mjs --port 8003 --ca-out "$translator_ca" --dir "$translator_download" >/dev/null 2>>"$log" &
translator_standin=$!
trap 'kill "$standins" "$update_standin" "$translator_standin" 2>/dev/null || true' EXIT
not_started() { cat "$log" >&2; echo "$1 did not start (above)" >&2; exit 1; }
# The program signs in against them: wait until all listen.
for _ in $(seq 1 100); do
  (exec 3<>/dev/tcp/127.0.0.1/8000 && exec 3<>/dev/tcp/127.0.0.1/8001 && exec 3<>/dev/tcp/127.0.0.1/8002 && exec 3<>/dev/tcp/127.0.0.1/8003 && exec 3<>/dev/tcp/127.0.0.1/8004) 2>/dev/null && break
  kill -0 "$standins" 2>/dev/null || not_started "the service stand-in"
  kill -0 "$update_standin" 2>/dev/null || not_started "the update stand-in"
  kill -0 "$translator_standin" 2>/dev/null || not_started "the translator stand-in"
  sleep 0.1
done
echo "Stand-ins on 127.0.0.1: service 8000, identity provider 8001, updates 8002, translators 8003," \
  "storage 8004 (their log: build-local/standins.log). \"Sign in\" signs in as their test user;" \
  "closing the window stops them."
build-local/src/lib/folvendrix_desktop
