#!/usr/bin/env bash
# The real program, started as a user would, opens its main window showing the embedded
# application: the right title and size, its minimum size hint, the window class its menu entry
# names, and the page painted; and its
# browser connector answers on 127.0.0.1:23130. When another program already holds that port (a
# copy of this one run by hand, say), this one cannot have it: then it must run on without its
# connector, and what its connector would answer cannot be asked.
set -u
program=$1
out=$2
entry=$3
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.log

"$program" >"$out/stdout.log" 2>"$out/stderr.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT

# Who listens on port 23130 (0x5A5A): "ours" (the program started here), "other" or "none".
listener() {
  local inodes inode
  inodes=$(awk 'FNR > 1 && $4 == "0A" && $2 ~ /:5A5A$/ {print $10}' /proc/net/tcp /proc/net/tcp6 2>/dev/null)
  [ -n "$inodes" ] || { echo none; return; }
  for inode in $inodes; do
    if ls -l /proc/"$pid"/fd 2>/dev/null | grep -q "socket:\[$inode\]"; then echo ours; return; fi
  done
  echo other
}

fail() {
  echo "FAIL: $*"
  echo "--- program stderr"; cat "$out/stderr.log" || true
  exit 1
}

id=""
for _ in $(seq 1 300); do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Folvendrix"/ {print $1; exit}')
  [ -n "$id" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before showing its window"
  sleep 0.1
done
[ -n "$id" ] || fail "no window titled Folvendrix"

# The window may still be settling right after it appears: ask again for a moment.
size=""
for _ in $(seq 1 50); do
  size=$(xwininfo -id "$id" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = "1280x850" ] && break
  sleep 0.1
done
[ "$size" = "1280x850" ] || fail "the main window is $size, not 1280x850"
xprop -id "$id" WM_NORMAL_HINTS 2>/dev/null | grep -q "minimum size: 960 by 640" || fail "no 960x640 minimum size hint"
class=$(sed -n 's/^StartupWMClass=//p' "$entry")
wm_class=$(xprop -id "$id" WM_CLASS 2>/dev/null)
[ -n "$class" ] && [ "$wm_class" = "WM_CLASS(STRING) = \"$class\", \"$class\"" ] ||
  fail "the window's $wm_class is not the menu entry's StartupWMClass ${class:-(none)}"

# The Library page, once rendered, paints its primary buttons in the theme's primary colour.
band=0
for _ in $(seq 1 150); do
  import -window "$id" "$out/main-window.png" 2>/dev/null || true
  if [ -s "$out/main-window.png" ]; then
    band=$(convert "$out/main-window.png" -fill black +opaque "#1a33b6" -fill white -opaque "#1a33b6" \
      -format "%[fx:round(mean*w*h)]" info: 2>/dev/null || echo 0)
    [ "$band" -ge 3000 ] 2>/dev/null && break
  fi
  sleep 0.2
done
[ "$band" -ge 3000 ] || fail "the screenshot shows no rendered application page ($band primary-colour pixels)"

# Something besides the buttons was drawn: the page is not one flat colour.
colours=$(convert "$out/main-window.png" -format "%k" info: 2>/dev/null || echo 0)
[ "$colours" -ge 3 ] || fail "the screenshot has only $colours colours"
echo "main window: $size, $band primary-colour pixels, $colours colours; screenshot $out/main-window.png"

owner=none
for _ in $(seq 1 50); do
  owner=$(listener)
  [ "$owner" = none ] || break
  sleep 0.1
done
case "$owner" in
  none) fail "nothing listens on 127.0.0.1:23130" ;;
  other)
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "the program ended when its connector port was taken"
    echo "connector: 127.0.0.1:23130 is held by another program; this one runs on without it (its answer not checked)"
    exit 0
    ;;
esac

# The connector started with the library: an unsigned request is refused as from no paired
# browser, which only the request checks behind the listener can say.
reply=""
for _ in $(seq 1 50); do
  if { exec 3<>/dev/tcp/127.0.0.1/23130; } 2>/dev/null; then
    printf 'GET /connector/ping HTTP/1.1\r\nHost: 127.0.0.1:23130\r\nX-Zotero-Connector-API-Version: 3\r\n\r\n' >&3
    reply=$(timeout 5 cat <&3)
    exec 3<&-
    break
  fi
  sleep 0.1
done
case "$reply" in
  "HTTP/1.1 401"*'{"error":"Connect this browser in Folvendrix Library"}'*) ;;
  *) fail "the connector did not answer as expected: ${reply:-nothing}" ;;
esac
echo "connector: unsigned request refused with 401"
