#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12, then the web packages.
# Safe to run again: apt skips what is present, npm ci reinstalls from the lock file.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  # toolchain, and the C++ layout check
  build-essential cmake ninja-build pkg-config git clang-format
  # desktop frame: windows and the system web view
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # async runtime, HTTP server, JSON, logging facade
  libboost-dev nlohmann-json3-dev libspdlog-dev
  # storage, crypto, compression, ids, URL hosts
  libsqlite3-dev libssl-dev libsodium-dev libbrotli-dev uuid-dev libcurl4-openssl-dev libicu-dev
  # tests and benchmarks (libtasn1-doc ships a real PDF the library's import tests read;
  # poppler-utils' pdfinfo and pdftotext say what the web PDF helpers must find in it)
  libgtest-dev libgmock-dev libbenchmark-dev sqlite3 libtasn1-doc poppler-utils
  # real minisign keys and signatures for the update tests
  minisign
  # signs the shipped translator bundle at configure time; real Ed25519 signatures in tests
  openssl
  # the startup benchmark's paint probe reads the program's window through X11 and its damage reports
  libx11-dev libxdamage-dev
  # the program memory benchmark's look into the running program's heap (malloc_stats, malloc_trim)
  gdb
  # real windows under a virtual display, screenshots
  xvfb xauth imagemagick x11-utils xdotool dbus-x11 fonts-dejavu-core
  # headless browser of the end-to-end tests
  chromium
  # the citation tests turn a BibTeX file into RIS with these tools
  bibutils
  # real PDFs for the full-text upload tests (the format document shared-mime-info ships) and the
  # ZIP of them the tests make
  shared-mime-info zip
  # the flow-diagram tests check the written SVG: well-formed XML, and renderable at its size
  libxml2-utils librsvg2-bin
  # the Debian package: dpkg-shlibdeps for its dependencies, the checks of its menu entry and
  # metainfo (imagemagick, above, makes the icon's sizes)
  dpkg-dev desktop-file-utils appstream
  # CPack's Debian generator asks `file` what each packed file is (not in a minimal Debian)
  file
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes it links
  clang libclang-rt-dev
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

# The citation tests read real BibTeX files from Debian's TeX Live (xampl.bib from texlive-base,
# biblatex-examples.bib from texlive-bibtex-extra) and a RIS file made from xampl.bib by bibutils.
# TeX Live itself is far too large to install for two files: fetch the two packages once and
# take only the .bib files out of them.
citation_files=${FOLVENDRIX_CITATION_FILES:-${XDG_CACHE_HOME:-$HOME/.cache}/folvendrix/citation-files}
if [ ! -s "$citation_files/xampl.bib" ] || [ ! -s "$citation_files/biblatex-examples.bib" ] ||
   [ ! -s "$citation_files/xampl.ris" ]; then
  debs="$(dirname "$citation_files")/debs"
  apt_sudo=()
  [ "$(id -u)" -eq 0 ] || apt_sudo=(sudo)
  mkdir -p "$debs" "$citation_files"
  take_bib() { # package, file name
    local deb
    deb=$(ls "$debs"/"$1"_*.deb 2>/dev/null | head -n 1 || true)
    if [ -z "$deb" ]; then
      # Package lists may be missing when nothing above needed installing.
      (cd "$debs" && apt-get download "$1") ||
        { "${apt_sudo[@]}" apt-get update && (cd "$debs" && apt-get download "$1"); }
      deb=$(ls "$debs"/"$1"_*.deb | head -n 1)
    fi
    dpkg-deb --fsys-tarfile "$deb" |
      tar -x -O --wildcards "*/bibtex/bib/*/$2" > "$citation_files/$2.part"
    [ -s "$citation_files/$2.part" ] && mv "$citation_files/$2.part" "$citation_files/$2"
  }
  make_ris() {
    bib2xml "$citation_files/xampl.bib" 2>/dev/null | xml2ris 2>/dev/null > "$citation_files/xampl.ris.part"
    [ -s "$citation_files/xampl.ris.part" ] && mv "$citation_files/xampl.ris.part" "$citation_files/xampl.ris"
  }
  # Without them the build still works; the citation tests fail and say what is missing.
  { take_bib texlive-base xampl.bib && take_bib texlive-bibtex-extra biblatex-examples.bib && make_ris; } ||
    echo "setup: could not prepare the citation test files in $citation_files" >&2
fi
