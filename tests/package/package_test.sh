#!/usr/bin/env bash
# The Debian package of this build tree, made by scripts/package.sh, installed with apt on this
# machine and started as its menu entry starts it: the package's files and fields, both
# validators on what it installed, the window, the connector on a port of its own, the browser
# manifests naming the installed host; then apt removes it, leaving nothing of ours.
# It installs as root only. Two suites on one machine take turns through a lock, and a package
# already installed by someone else is left alone (the test is skipped).
# Usage: package_test.sh <source dir> <build dir> <out dir> <package name> <version> <maintainer>
#          <command folder> <program folder> <command link's target>
set -u
src=$1 build=$2 out=$3 name=$4 version=$5 maintainer=$6 bin_dir=$7 program_dir=$8 link=$9
app_id=com.folvendrix.desktop
skip=77
# Waits grow with the load, as the suite's other limits do (FOLVENDRIX_TEST_SCALE, 1 to 4).
source "$src/scripts/lib/jobs.sh"
scale=$(test_scale)

fail() {
  echo "FAIL: $*"
  [ -s "$out/stderr.log" ] && { echo "--- program stderr"; tail -n 20 "$out/stderr.log"; }
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "SKIP: installing the package needs root or sudo without a password"; exit $skip; }
  as_root=(sudo -n)
fi
apt_get() { DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=300 "$@"; }
installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null | grep -q '^.i'; }

rm -rf "$out"
mkdir -p "$out"
home=$(mktemp -d /tmp/fvpkg.XXXXXX)
pid=""
ours=0
lock_dir=/run/lock
[ -d "$lock_dir" ] && [ -w "$lock_dir" ] || lock_dir=/tmp
# While this exists, the package on the machine is this test's: a run killed before it could
# remove it leaves it behind, and the next run removes it.
marker=$lock_dir/folvendrix-package-test.installed
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  if ((ours)); then
    installed && apt_get remove -y "$name" >>"$out/apt.log" 2>&1
    installed || "${as_root[@]}" rm -f "$marker"
  fi
  rm -rf "$home"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

exec 9>>"$lock_dir/folvendrix-package-test.lock"
flock -w $((420 * scale)) 9 || fail "another run of this test held its lock for $((7 * scale)) minutes"
if [ -e "$marker" ]; then
  echo "removing the package a killed run of this test left installed"
  if installed; then apt_get remove -y "$name" >"$out/apt.log" 2>&1 || fail "apt could not remove the package left installed"; fi
  "${as_root[@]}" rm -f "$marker"
elif installed; then
  echo "SKIP: $name is installed on this machine already; this test would replace it"
  exit $skip
fi

# Packed from this tree as it was built.
started=$(date +%s%N)
bash "$src/scripts/package.sh" "$build" "$out" >"$out/package.log" 2>&1 || { cat "$out/package.log"; fail "package.sh failed"; }
deb=$(ls "$out"/*.deb 2>/dev/null)
[ "$(printf '%s\n' "$deb" | wc -l)" = 1 ] && [ -f "$deb" ] || fail "package.sh made no single package: ${deb:-none}"
[ "$(basename "$deb")" = "${name}_${version}_$(dpkg --print-architecture).deb" ] || fail "package file $(basename "$deb")"
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB, in $((($(date +%s%N) - started) / 1000000)) ms"

# Its fields, its dependencies as dpkg-shlibdeps found them, and its files.
[ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libgtk-3-0 libwebkit2gtk-4.1-0 libsqlite3-0 libssl3 libcurl4 libsodium23 libc6; do
  grep -q "\(^\|, \)$library\( \|,\|$\)" <<<"$depends" || fail "Depends has no $library: $depends"
done
dpkg-deb -c "$deb" | awk '{print $6 ($7 ? " " $7 " " $8 : "")}' | sed 's|^\./|/|; s|/$||' | grep . >"$out/contents"
expected=(
  "$bin_dir/folvendrix_desktop -> $link"
  "$program_dir/folvendrix_desktop" "$program_dir/folvendrix-browser-host" "$program_dir/translators/manifest.json"
  "$program_dir/translators/manifest.sig" "/usr/share/applications/$app_id.desktop" "/usr/share/metainfo/$app_id.metainfo.xml"
)
for size in 16 22 24 32 48 64 128 256 512; do expected+=("/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"); done
for path in "${expected[@]}"; do grep -qxF "$path" "$out/contents" || fail "the package does not hold $path"; done
! grep -qiE 'TEST-ONLY|\.pem$|/usr/local|/build' "$out/contents" || fail "the package holds build-tree files: $(grep -iE 'TEST-ONLY|\.pem$|/usr/local|/build' "$out/contents")"

# Which of its folders the machine has without it: those stay after the removal.
while read -r path; do
  [ -e "$path" ] || [ -L "$path" ] && echo "$path"
done < <(sed 's/ -> .*//' "$out/contents") >"$out/present-before"

"${as_root[@]}" touch "$marker"
ours=1
# Its dependencies are on this machine already, as the build needed them.
apt_get install -y --no-install-recommends "$deb" >"$out/apt.log" 2>&1 || { cat "$out/apt.log"; fail "apt could not install the package"; }
installed || fail "apt installed no $name"

entry=/usr/share/applications/$app_id.desktop
desktop-file-validate "$entry" >"$out/validate.log" 2>&1 || { cat "$out/validate.log"; fail "desktop-file-validate refused $entry"; }
grep -v ': hint: ' "$out/validate.log" | grep . && fail "desktop-file-validate warned about $entry"
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >>"$out/validate.log" 2>&1 ||
  { cat "$out/validate.log"; fail "appstreamcli refused the metainfo"; }
entry_value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(entry_value Name)" = Folvendrix ] || fail "the menu entry's Name is $(entry_value Name)"
[ "$(entry_value GenericName)" = "Reference library" ] || fail "GenericName: $(entry_value GenericName)"
[ "$(entry_value Categories)" = "Office;Science;Education;" ] || fail "Categories: $(entry_value Categories)"
icon=/usr/share/icons/hicolor/48x48/apps/$(entry_value Icon).png
[ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = 48x48 ] || fail "no 48 x 48 icon named by the entry at $icon"

# Started as the menu starts it, with a home, data and runtime folders of its own and its
# connector on a free port, so a program the user runs here is left alone.
port=$(node "$src/tests/window/pick_ports.mjs" 1) || fail "no free port for the connector"
mkdir -p "$home/local" "$home/tmp"
mkdir -m 700 "$home/run"
read -r -a entry_command <<<"$(entry_value Exec)"
env HOME="$home" LOCALAPPDATA="$home/local" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" NO_AT_BRIDGE=1 \
  FOLVENDRIX_CONNECTOR_PORT="$port" "${entry_command[@]}" >"$out/stdout.log" 2>"$out/stderr.log" &
pid=$!

id=""
for _ in $(seq 1 $((600 * scale))); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Folvendrix"/ {print $1; exit}')
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the installed program ended before showing its window"
  sleep 0.1
done
[ -n "$id" ] || fail "no window titled Folvendrix"
[ "$(readlink "/proc/$pid/exe")" = "$program_dir/folvendrix_desktop" ] ||
  fail "the entry's command ${entry_command[*]} runs $(readlink "/proc/$pid/exe"), not the installed program"
wm_class=$(xprop -id "$id" WM_CLASS 2>/dev/null)
[ "$wm_class" = "WM_CLASS(STRING) = \"$(entry_value StartupWMClass)\", \"$(entry_value StartupWMClass)\"" ] ||
  fail "the window's $wm_class does not match the entry's StartupWMClass $(entry_value StartupWMClass)"
echo "window: $id, $wm_class"

reply=""
for _ in $(seq 1 $((100 * scale))); do
  if { exec 3<>"/dev/tcp/127.0.0.1/$port"; } 2>/dev/null; then
    printf 'GET /connector/ping HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nX-Zotero-Connector-API-Version: 3\r\n\r\n' "$port" >&3
    reply=$(timeout 5 cat <&3)
    exec 3<&-
    break
  fi
  sleep 0.1
done
case "$reply" in
  "HTTP/1.1 401"*'{"error":"Connect this browser in Folvendrix Library"}'*) ;;
  *) fail "the connector on port $port did not answer as expected: ${reply:-nothing}" ;;
esac
echo "connector: port $port refuses an unsigned request with 401"

# Once its port is bound the program registers the browser host: the one installed beside it.
host=$program_dir/folvendrix-browser-host
for manifest in "$home/.config/google-chrome/NativeMessagingHosts/$app_id.json" \
  "$home/.config/microsoft-edge/NativeMessagingHosts/$app_id.json" "$home/.mozilla/native-messaging-hosts/$app_id.json"; do
  for _ in $(seq 1 $((100 * scale))); do
    [ -s "$manifest" ] && break
    sleep 0.1
  done
  grep -qF "\"path\":\"$host\"" "$manifest" 2>/dev/null || fail "$manifest does not name $host: $(cat "$manifest" 2>/dev/null)"
done
# Started as a browser starts it, with no message: the host runs and answers in a frame.
origin=$(sed -n 's/.*"allowed_origins":\["\([^"]*\)".*/\1/p' "$home/.config/google-chrome/NativeMessagingHosts/$app_id.json")
answer=$(env HOME="$home" LOCALAPPDATA="$home/local" XDG_RUNTIME_DIR="$home/run" "$host" "$origin" </dev/null | tail -c +5)
[ "$answer" = '{"error":"Missing browser message"}' ] || fail "the installed host answered ${answer:-nothing} to $origin"
echo "browser manifests: $host, which answers $answer"

kill "$pid"
wait "$pid" 2>/dev/null
pid=""

apt_get remove -y "$name" >>"$out/apt.log" 2>&1 || { cat "$out/apt.log"; fail "apt could not remove the package"; }
! installed || fail "$name is still installed"
dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null | grep -q '^rc' && fail "$name left configuration files"
left=()
while read -r path; do
  grep -qxF "$path" "$out/present-before" && continue
  [ -e "$path" ] || [ -L "$path" ] && left+=("$path")
done < <(sed 's/ -> .*//' "$out/contents")
((${#left[@]} == 0)) || fail "removing the package left ${left[*]}"
"${as_root[@]}" rm -f "$marker"
ours=0
echo "removed: nothing of the package is left; the user's data stays in their home"
