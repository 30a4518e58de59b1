#!/usr/bin/env bash
# Makes the Debian package (cpack -G DEB, dependencies by dpkg-shlibdeps).
#
#   bash scripts/package.sh                      the release package, built in build-package/
#   bash scripts/package.sh BUILD_DIR [OUT_DIR]  the package of a tree already built, as it was
#                                                configured (into OUT_DIR, else BUILD_DIR)
#
# A release is built with the publisher's keys and nothing of a test's: the update key
# (FOLVENDRIX_UPDATE_PUBKEY, the base64 of a minisign public-key file), the translator key
# (FOLVENDRIX_TRANSLATOR_PUBLIC_KEY) and the bundle signed with it (FOLVENDRIX_TRANSLATOR_BUNDLE),
# all from the environment; the shipped bundle is checked against its key before it is packed.
# FOLVENDRIX_PACKAGE_NAME, _VERSION and _MAINTAINER, when set, replace the package's fields.
set -euo pipefail
cd "$(dirname "$0")/.."

package_fields=()
for field in NAME VERSION MAINTAINER RELEASE_DATE; do
  name=FOLVENDRIX_PACKAGE_$field
  [ -z "${!name:-}" ] || package_fields+=("-D$name=${!name}")
done

pack() { # build dir, out dir
  cpack --config "$1/CPackConfig.cmake" -B "$2" >"$2/cpack.log" 2>&1 ||
    { cat "$2/cpack.log" >&2; echo "package.sh: cpack failed" >&2; exit 1; }
  rm -rf "$2/_CPack_Packages"
  ls "$2"/*.deb
}

if (($#)); then
  build=$1 out=${2:-$1}
  [ -f "$build/CPackConfig.cmake" ] ||
    { echo "package.sh: $build is no configured build tree that makes a package" >&2; exit 1; }
  mkdir -p "$out"
  pack "$build" "$out"
  exit 0
fi

missing=()
for name in FOLVENDRIX_UPDATE_PUBKEY FOLVENDRIX_TRANSLATOR_PUBLIC_KEY FOLVENDRIX_TRANSLATOR_BUNDLE; do
  [ -n "${!name:-}" ] || missing+=("$name")
done
if ((${#missing[@]})); then
  echo "package.sh: a release package needs the publisher's keys and signed translator bundle;" \
    "not set: ${missing[*]}. To try the package of a development build: bash scripts/package.sh build" >&2
  exit 1
fi

bash scripts/setup.sh
build=build-package
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFOLVENDRIX_BUILD_BENCH=OFF \
  -DFOLVENDRIX_LOCAL_SERVICES=OFF -DFOLVENDRIX_DEVELOPMENT=OFF \
  -DFOLVENDRIX_TRANSLATOR_TEST_BUNDLE=OFF \
  -DFOLVENDRIX_TRANSLATOR_PUBLIC_KEY="$FOLVENDRIX_TRANSLATOR_PUBLIC_KEY" \
  -DFOLVENDRIX_TRANSLATOR_BUNDLE="$(realpath "$FOLVENDRIX_TRANSLATOR_BUNDLE")" \
  -DFOLVENDRIX_UPDATE_PUBKEY="$FOLVENDRIX_UPDATE_PUBKEY" -DFOLVENDRIX_UPDATE_INSTALLER_KIND=deb \
  -DFOLVENDRIX_STRIPE_PUBLISHABLE_KEY="${STRIPE_PUBLISHABLE_KEY:-}" "${package_fields[@]}"
cmake --build "$build" --target folvendrix_desktop folvendrix-browser-host folvendrix_icons translator_shipped_test
# The program's own check of the bundle it will ship, against the key it is built with.
"$build/tests/translator_silo/translator_shipped_test" --gtest_brief=1 ||
  { echo "package.sh: the translator bundle does not verify under FOLVENDRIX_TRANSLATOR_PUBLIC_KEY" >&2; exit 1; }
pack "$build" "$build"
