#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, then the web packages.
# Safe to run again: apt skips what is present, npm ci reinstalls from the lock file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # desktop frame: windows and the system web view
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # async runtime, HTTP server, JSON, logging facade
  libboost-dev nlohmann-json3-dev libspdlog-dev
  # storage, crypto, compression, ids, URL hosts
  libsqlite3-dev libssl-dev libsodium-dev libbrotli-dev uuid-dev libidn2-dev libcurl4-openssl-dev libicu-dev
  # tests and benchmarks (libtasn1-doc ships a real PDF the library's import tests read)
  libgtest-dev libgmock-dev libbenchmark-dev sqlite3 libtasn1-doc
  # real windows under a virtual display, screenshots
  xvfb xauth imagemagick x11-utils xdotool dbus-x11 fonts-dejavu-core
  # headless browser of the end-to-end tests
  chromium
)
# Node 20 or newer comes with its own npm; Debian's older nodejs is used only when none is present.
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -d "$here/web/node_modules" ] || [ "$here/web/package-lock.json" -nt "$here/web/node_modules/.package-lock.json" ]; then
  (cd "$here/web" && npm ci --no-audit --no-fund)
fi
for dir in standin tests/e2e; do
  if [ ! -d "$here/$dir/node_modules" ] || [ "$here/$dir/package-lock.json" -nt "$here/$dir/node_modules/.package-lock.json" ]; then
    (cd "$here/$dir" && npm ci --no-audit --no-fund)
  fi
done
